#!/bin/sh
# Starts Kastru.exe under Wine on Linux:
#   sh kastru.sh [PROGRAM]   PROGRAM (else Kastru.exe beside this script) in the Wine prefix
#                            WINEPREFIX (else ~/.wine), with the Wine WINE (else wine)
#   sh kastru.sh --font-step only the font step (below) in that prefix
# It stops, and says why, where Wine would do harm or show nothing:
# - The prefix was set up by another Wine build (Wine writes the time of its wine.inf into the
#   prefix's .update-timestamp): this Wine would first update the whole prefix to itself, which a
#   game's own prefix (Lutris, Proton) should not undergo. It names the Wine that set the prefix up,
#   when it finds it, and the command with it. KASTRU_ANY_WINE=1 starts it anyway.
# - There is no X display: Wine draws its windows through X, also on a Wayland desktop (XWayland).
# The font step: the dialog's font is "MS Sans Serif", a bitmap font that Wine brings, and some Wines
# do not find their own fonts (Debian 12's Wine 8 among them): in a new prefix the font falls back to
# a wider one in which texts are cut. Where this Wine finds no "MS Sans Serif" (its font trace says
# which files it loads), the name is pointed at this Wine's bitmap font with one registry value of
# our own. Wine rewrites the value "MS Sans Serif" whenever the display's scale changes, so ours
# carries the sizes in its name, as on Windows. A value of ours that points at a file since gone (a
# Lutris runner updated or removed) is pointed anew. The bitmap font has no size above that of
# 144 DPI, so at a larger scale the dialog stays as small. From 180 DPI on "MS Sans Serif" is pointed
# at Wine's Tahoma, which scales. Below that Tahoma's widths, rounded to the dialog's units, cut a
# line of the dialog's longest text, so from 168 DPI on it is pointed at a scalable face of the
# system whose widths round up: Liberation Sans (which Debian's Wine recommends), else DejaVu Sans
# up to the scale where it too cuts that line. Each step prints the command that undoes it, for this
# prefix and this Wine.
set -eu

WINE=${WINE:-wine}
WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
# Wine's own diagnostics are not the program's; WINEDEBUG, when set, still has its say.
WINEDEBUG=${WINEDEBUG--all}
export WINE WINEPREFIX WINEDEBUG

say() {
    printf 'kastru.sh: %s\n' "$1" >&2
    shift
    for line in "$@"; do
        printf '%s\n' "$line" >&2
    done
}

# A word for the shell, quoted where it needs to be.
quoted() {
    case $1 in
    *[!A-Za-z0-9_./:=,+-]* | '') printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")" ;;
    *) printf '%s' "$1" ;;
    esac
}

# The data folder of a Wine (wine.inf, fonts/): share/wine beside the folder of its wine, or of the
# file that wine links to.
data_folder() {
    wine=$(command -v "$1" 2>/dev/null) || return 1
    for bin in "$wine" "$(readlink -f "$wine")"; do
        folder=$(dirname "$bin")/../share/wine
        if [ -f "$folder/wine.inf" ]; then
            (cd "$folder" && pwd)
            return 0
        fi
    done
    return 1
}

# The Wine builds a player may have set a game's prefix up with: Proton's, named in the compatdata
# folder above a Steam game's prefix, and every Proton and Lutris runner in their usual places.
other_wines() {
    if [ -f "$WINEPREFIX/../config_info" ]; then
        fonts=$(sed -n 2p "$WINEPREFIX/../config_info")
        printf '%s\n' "${fonts%/share/fonts/}/bin/wine"
    fi
    data=${XDG_DATA_HOME:-$HOME/.local/share}
    for wine in "$data"/lutris/runners/wine/*/bin/wine \
        "$HOME"/.steam/steam/steamapps/common/*/files/bin/wine \
        "$data"/Steam/steamapps/common/*/files/bin/wine \
        "$HOME"/.steam/root/compatibilitytools.d/*/files/bin/wine \
        "$data"/Steam/compatibilitytools.d/*/files/bin/wine; do
        printf '%s\n' "$wine"
    done
}

# The command this was started with, with another Wine. KASTRU_COMMAND names the command that
# started this one, and so its program, when that was not a player's "sh kastru.sh".
command_with() {
    printf 'WINEPREFIX=%s WINE=%s ' "$(quoted "$WINEPREFIX")" "$(quoted "$1")"
    if [ -n "${KASTRU_COMMAND:-}" ]; then
        printf '%s' "$KASTRU_COMMAND"
    else
        printf 'sh %s' "$(quoted "$0")"
        [ -z "$argument" ] || printf ' %s' "$(quoted "$argument")"
    fi
}

# The first of these Wines whose wine.inf has the time the prefix records.
set_up_by() {
    while IFS= read -r wine; do
        if [ -x "$wine" ] && folder=$(data_folder "$wine") &&
            [ "$1" = "$(stat -c %Y "$folder/wine.inf")" ]; then
            printf '%s' "$wine"
            return 0
        fi
    done
}

check_prefix() {
    # A prefix Wine has not set up yet it sets up with itself; one marked "disable" it never updates.
    # Wine ends the time with CR LF, Proton with nothing.
    stamp=
    if [ -f "$WINEPREFIX/.update-timestamp" ]; then
        stamp=$(head -c 32 "$WINEPREFIX/.update-timestamp" | tr -d ' \r\n')
    elif [ ! -f "$WINEPREFIX/system.reg" ]; then
        return 0
    fi
    case $stamp in disable*) return 0 ;; esac
    [ -n "${KASTRU_ANY_WINE:-}" ] && return 0
    if ! own=$(data_folder "$WINE"); then
        say "cannot find the wine.inf of the Wine $WINE, so cannot tell whether it set up the" \
            "prefix $WINEPREFIX. Start it anyway with KASTRU_ANY_WINE=1 (that Wine then updates the" \
            "prefix to its own build if another set it up)."
        exit 1
    fi
    [ "$stamp" = "$(stat -c %Y "$own/wine.inf")" ] && return 0

    owner=$(other_wines | set_up_by "$stamp")
    if [ -z "$owner" ]; then
        # The Wine that set it up is gone, as after a system upgrade replaced it: this one is the way on.
        case $stamp in
        *[!0-9]* | '') made="another Wine build" ;;
        *) made="a Wine build of $(date -u -d "@$stamp" +%Y-%m-%d 2>/dev/null || printf 'another date')" ;;
        esac
        say "the Wine prefix $WINEPREFIX was set up by $made, which is not here any more (a system" \
            "upgrade replaces the system's Wine; a Lutris runner or Proton may have been updated or removed)." \
            "Starting Kastru with $WINE updates the whole prefix to that Wine first, as any program of this" \
            "Wine would. Where the prefix belongs to a game, start Kastru with the Wine the game runs with now" \
            "(WINE=.../bin/wine); otherwise let $WINE update it:" "" "  KASTRU_ANY_WINE=1 $(command_with "$WINE")"
        exit 1
    fi
    say "the Wine prefix $WINEPREFIX was set up by another Wine build than $WINE." \
        "That one would now update the whole prefix to its own build before Kastru starts, and a" \
        "game's own prefix may then no longer run as before." "It was set up by $owner. Start Kastru with" \
        "that Wine:" "" "  $(command_with "$owner")" "" \
        "Or let $WINE update the prefix: put KASTRU_ANY_WINE=1 in front of the command."
    exit 1
}

fonts_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
substitutes_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
bitmap_value='MS Sans Serif 8,10,12,14,18,24'

# The data of a registry value, or nothing where there is none.
registry_value() {
    "$WINE" reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$(printf '%s' "$2" | sed 's/[].*[\\^$]/\\&/g') *REG_[A-Z_]* *//p"
}

# The command that does $@ with this Wine in this prefix, for a player to type.
wine_command() {
    printf 'WINEPREFIX=%s %s' "$(quoted "$WINEPREFIX")" "$(quoted "$WINE")"
    for word in "$@"; do
        printf ' %s' "$(quoted "$word")"
    done
}

# The display's scale as this prefix sets it; Wine's default is 96 DPI.
display_dpi() {
    dpi=$(registry_value 'HKCU\Control Panel\Desktop' LogPixels)
    case $dpi in
    0x[0-9a-fA-F]*) printf '%d' "$dpi" ;;
    *) printf 96 ;;
    esac
}

# What this Wine's font trace says while it starts a program: each face it loads, with its family and
# its file. Whoever reads it reads it to its end, so that the program is not ended halfway by a closed
# pipe.
font_trace() {
    WINEDEBUG=+font "$WINE" reg query "$fonts_key" /v "$bitmap_value" 2>&1 >/dev/null </dev/null
}

# Whether this Wine finds a font "MS Sans Serif" of its own; a Wine whose trace says nothing is taken
# to find none.
finds_own_font() {
    font_trace | grep 'in family L"MS Sans Serif" from' >/dev/null
}

# The prefix's name (Z:\...) of the file of a family's regular face, whose name is the family's, where
# this Wine finds one.
face_file() {
    font_trace | sed -n 's/.*Adding face L"'"$1"'" in family L"'"$1"'" from L"[\\?]*\(.*\)"$/\1/p' |
        sed -n '1{s/\\\\/\\/g;p}' | grep .
}

# The prefix's name of a file of this Wine's fonts: Z:\... where drive Z: is the root, as in a new
# prefix. Nothing where the file is missing.
wine_font() {
    font=$(data_folder "$WINE" || true)/fonts/$1
    [ -f "$font" ] && "$WINE" winepath -w "$font" </dev/null
}

bitmap_font_step() {
    current=$(registry_value "$fonts_key" "$bitmap_value")
    if [ -n "$current" ]; then
        file=$("$WINE" winepath -u "$current" </dev/null 2>/dev/null || true)
        [ -n "$file" ] && [ -f "$file" ] && return 0
    elif finds_own_font; then
        return 0
    fi
    if ! path=$(wine_font sserife.fon); then
        say "no $(data_folder "$WINE" || true)/fonts/sserife.fon, so the dialog's texts may be cut; on" \
            "Debian it comes with the package fonts-wine."
        return 0
    fi
    "$WINE" reg add "$fonts_key" /v "$bitmap_value" /d "$path" /f </dev/null >/dev/null
    if [ -n "$current" ]; then
        say "Wine prefix $WINEPREFIX: \"MS Sans Serif\" pointed at $current, which is gone; now at $path."
    else
        say "Wine prefix $WINEPREFIX: \"MS Sans Serif\" is now Wine's own $path (registry value" \
            "\"$bitmap_value\"). Undo it with" "  $(wine_command reg delete "$fonts_key" /v "$bitmap_value" /f)"
    fi
}

# Points "MS Sans Serif" at a scalable family, at the scale $1: $2 with its file $3.
large_font_step() {
    current=$(registry_value "$fonts_key" 'MS Sans Serif')
    substitute=$(registry_value "$substitutes_key" 'MS Sans Serif')
    bitmap=$(registry_value "$fonts_key" "$bitmap_value")
    [ "$current" = "$3" ] && [ "$substitute" = "$2" ] && [ -z "$bitmap" ] && return 0
    # A bitmap "MS Sans Serif" of the earlier step would be taken before the substitute.
    undo_bitmap=
    if [ -n "$bitmap" ]; then
        "$WINE" reg delete "$fonts_key" /v "$bitmap_value" /f </dev/null >/dev/null
        undo_bitmap="  $(wine_command reg add "$fonts_key" /v "$bitmap_value" /d "$bitmap" /f) &&"
    fi
    "$WINE" reg add "$fonts_key" /v 'MS Sans Serif' /d "$3" /f </dev/null >/dev/null
    "$WINE" reg add "$substitutes_key" /v 'MS Sans Serif' /d "$2" /f </dev/null >/dev/null
    say "Wine prefix $WINEPREFIX, at $1 DPI: \"MS Sans Serif\" is now $2 $3, which grows with" \
        "the scale. Undo it with" ${undo_bitmap:+"$undo_bitmap"} \
        "  $(wine_command reg add "$fonts_key" /v 'MS Sans Serif' /d "${current:-sserife.fon}" /f) &&" \
        "  $(wine_command reg delete "$substitutes_key" /v 'MS Sans Serif' /f)"
}

font_step() {
    dpi=$(display_dpi)
    if [ "$dpi" -ge 180 ]; then
        path=$(wine_font tahoma.ttf) || return 0
        large_font_step "$dpi" Tahoma "$path"
    elif [ "$dpi" -ge 168 ] && path=$(face_file 'Liberation Sans'); then
        large_font_step "$dpi" 'Liberation Sans' "$path"
    elif [ "$dpi" -ge 168 ] && [ "$dpi" -le 175 ] && path=$(face_file 'DejaVu Sans'); then
        large_font_step "$dpi" 'DejaVu Sans' "$path"
    else
        bitmap_font_step
    fi
}

argument=${1:-}
if [ "$argument" = --font-step ]; then
    check_prefix
    font_step
    exit 0
fi

program=${argument:-$(cd "$(dirname "$0")" && pwd)/Kastru.exe}
if [ -z "${DISPLAY:-}" ]; then
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
        say "Kastru needs an X display, and this session has Wayland only (WAYLAND_DISPLAY is set," \
            "DISPLAY is not): Wine draws its windows through X. XWayland gives a Wayland desktop an X" \
            "display: GNOME and KDE Plasma start it by themselves and set DISPLAY for the programs of the" \
            "session; in sway it is 'xwayland enable' in the configuration. Then start this again from a" \
            "terminal of that session."
    else
        say "no display: Kastru is a window program and needs a desktop session (DISPLAY is not set)."
    fi
    exit 1
fi
check_prefix
font_step
say "Settings file: $WINEPREFIX/drive_c/dxerror.ini"
exec "$WINE" "$program"
