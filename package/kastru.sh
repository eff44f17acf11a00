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
# - The prefix is a 64-bit one and the Wine runs 32-bit programs only: its server refuses such a
#   prefix, so not even KASTRU_ANY_WINE=1 helps; it names the Wine that set the prefix up, if found.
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
# It speaks German where the locale for messages is German (LC_ALL, else LC_MESSAGES, else LANG, as
# the C library takes them), English otherwise; the commands it prints are the same in both.
# shellcheck disable=SC1111 # the German texts quote with „“
set -eu

WINE=${WINE:-wine}
WINEPREFIX=${WINEPREFIX:-$HOME/.wine}
# Wine's own diagnostics are not the program's; WINEDEBUG, when set, still has its say.
WINEDEBUG=${WINEDEBUG--all}
export WINE WINEPREFIX WINEDEBUG

case ${LC_ALL:-${LC_MESSAGES:-${LANG:-}}} in
de*) german=1 ;;
*) german= ;;
esac

# A message: its text as one line, for the terminal to wrap, then each further line as it stands (a
# blank one, a command).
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

# Whether a Wine that is here runs 32-bit programs only: no wine64 beside its wine (as Debian's,
# Lutris's and Proton's have where they run 64-bit ones), and its wine not itself a 64-bit program
# (as a build for the new WoW64 is).
runs_32_bit_only() {
    wine=$(command -v "$1" 2>/dev/null) || return 1
    for bin in "$wine" "$(readlink -f "$wine")"; do
        folder=$(dirname "$bin")
        if [ -x "$folder/wine64" ] || [ -x "$folder/../lib/wine/wine64" ] ||
            [ "$(head -c 5 "$bin" | od -An -c | tr -d ' ')" = '177ELF002' ]; then
            return 1
        fi
    done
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

# A 32-bit Wine's server refuses a 64-bit prefix outright, updated or not: there only another Wine
# can start Kastru, and KASTRU_ANY_WINE=1 would not help.
wrong_bits() {
    [ -f "$WINEPREFIX/system.reg" ] && grep -q '^#arch=win64' "$WINEPREFIX/system.reg" && runs_32_bit_only "$WINE"
}

say_wrong_bits() {
    if [ -n "$german" ]; then
        say "Das Wine-Präfix $WINEPREFIX ist ein 64-Bit-Präfix, und das Wine $WINE führt nur 32-Bit-Programme aus: Es kann Kastru dort weder starten noch das Präfix aktualisieren, daher hilft auch KASTRU_ANY_WINE=1 nicht. Starten Sie Kastru mit einem Wine, das auch 64-Bit-Programme ausführt: mit dem Wine, mit dem das Spiel dieses Präfixes läuft (WINE=.../bin/wine), oder unter Debian mit dem Wine des Systems, sobald neben wine32 auch das Paket wine64 installiert ist. Spiele, die in diesem Präfix liefen, brauchen ebenfalls ein solches Wine."
    else
        say "the Wine prefix $WINEPREFIX is a 64-bit one, and the Wine $WINE runs 32-bit programs only: it can neither start Kastru there nor update the prefix, so KASTRU_ANY_WINE=1 does not help either. Start Kastru with a Wine that runs 64-bit programs as well: the Wine the prefix's game runs with (WINE=.../bin/wine), or on Debian the system's Wine once the package wine64 is installed beside wine32. Games that ran in this prefix need such a Wine too."
    fi
}

# The Wine that set the prefix up is gone, as after a system upgrade replaced it: this one is the
# way on.
say_gone() {
    command="  KASTRU_ANY_WINE=1 $(command_with "$WINE")"
    if [ -n "$german" ]; then
        case $stamp in
        *[!0-9]* | '') made="einer anderen Wine-Version" ;;
        *) made="einer Wine-Version vom $(date -u -d "@$stamp" +%d.%m.%Y 2>/dev/null || printf 'einem anderen Tag')" ;;
        esac
        say "Das Wine-Präfix $WINEPREFIX wurde von $made eingerichtet, die es hier nicht mehr gibt (ein Upgrade des Systems ersetzt dessen Wine; ein Lutris-Runner oder Proton wurde vielleicht erneuert oder entfernt). Wird Kastru mit $WINE gestartet, bringt dieses Wine zuerst das ganze Präfix auf seinen Stand, wie es jedes Programm unter diesem Wine täte. Gehört das Präfix zu einem Spiel, starten Sie Kastru mit dem Wine, mit dem das Spiel jetzt läuft (WINE=.../bin/wine); sonst lassen Sie $WINE das Präfix aktualisieren:" "" "$command"
    else
        case $stamp in
        *[!0-9]* | '') made="another Wine build" ;;
        *) made="a Wine build of $(date -u -d "@$stamp" +%Y-%m-%d 2>/dev/null || printf 'another date')" ;;
        esac
        say "the Wine prefix $WINEPREFIX was set up by $made, which is not here any more (a system upgrade replaces the system's Wine; a Lutris runner or Proton may have been updated or removed). Starting Kastru with $WINE updates the whole prefix to that Wine first, as any program of this Wine would. Where the prefix belongs to a game, start Kastru with the Wine the game runs with now (WINE=.../bin/wine); otherwise let $WINE update it:" "" "$command"
    fi
}

# Another Wine that is here set the prefix up; letting this one update it is offered only where this
# one can run there ($1 empty where it cannot).
say_set_up_by_owner() {
    command="  $(command_with "$owner")"
    if [ -n "$german" ] && [ -n "$1" ]; then
        say "Das Wine-Präfix $WINEPREFIX wurde von einer anderen Wine-Version eingerichtet als $WINE. Dieses brächte vor dem Start von Kastru das ganze Präfix auf seinen eigenen Stand, und das Spiel des Präfixes liefe danach vielleicht nicht mehr wie zuvor. Eingerichtet hat es $owner. Starten Sie Kastru mit diesem Wine:" \
            "" "$command" "" "Oder lassen Sie $WINE das Präfix aktualisieren: Setzen Sie KASTRU_ANY_WINE=1 vor den Befehl."
    elif [ -n "$german" ]; then
        say "Das Wine-Präfix $WINEPREFIX wurde von einer anderen Wine-Version eingerichtet als $WINE, einer, die auch 64-Bit-Programme ausführt; $WINE führt nur 32-Bit-Programme aus und kann Kastru dort nicht starten. Eingerichtet hat es $owner. Starten Sie Kastru mit diesem Wine:" \
            "" "$command"
    elif [ -n "$1" ]; then
        say "the Wine prefix $WINEPREFIX was set up by another Wine build than $WINE. That one would now update the whole prefix to its own build before Kastru starts, and a game's own prefix may then no longer run as before. It was set up by $owner. Start Kastru with that Wine:" \
            "" "$command" "" "Or let $WINE update the prefix: put KASTRU_ANY_WINE=1 in front of the command."
    else
        say "the Wine prefix $WINEPREFIX was set up by another Wine build than $WINE, one that runs 64-bit programs too; $WINE runs 32-bit programs only and cannot start Kastru there. It was set up by $owner. Start Kastru with that Wine:" \
            "" "$command"
    fi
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
    if wrong_bits; then
        owner=$(other_wines | set_up_by "$stamp")
        if [ -n "$owner" ]; then
            say_set_up_by_owner ""
        else
            say_wrong_bits
        fi
        exit 1
    fi
    case $stamp in disable*) return 0 ;; esac
    [ -n "${KASTRU_ANY_WINE:-}" ] && return 0
    if ! own=$(data_folder "$WINE"); then
        if [ -n "$german" ]; then
            say "Die Datei wine.inf des Wine $WINE ist nicht zu finden, daher lässt sich nicht feststellen, ob dieses Wine das Wine-Präfix $WINEPREFIX eingerichtet hat. Mit KASTRU_ANY_WINE=1 startet Kastru trotzdem (hat ein anderes Wine das Präfix eingerichtet, bringt dieses Wine es dann auf seinen eigenen Stand)."
        else
            say "cannot find the wine.inf of the Wine $WINE, so cannot tell whether it set up the prefix $WINEPREFIX. Start it anyway with KASTRU_ANY_WINE=1 (that Wine then updates the prefix to its own build if another set it up)."
        fi
        exit 1
    fi
    [ "$stamp" = "$(stat -c %Y "$own/wine.inf")" ] && return 0

    owner=$(other_wines | set_up_by "$stamp")
    if [ -n "$owner" ]; then
        say_set_up_by_owner yes
    else
        say_gone
    fi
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
# prefix. Nothing where the file is missing; a Wine that does not run in this prefix at all stops
# this, with its own message, since then the Wine is at fault and not the font.
wine_font() {
    font=$(data_folder "$WINE" || true)/fonts/$1
    [ -f "$font" ] || return 1
    "$WINE" winepath -w "$font" </dev/null || return 2
}

wine_failed() {
    if [ -n "$german" ]; then
        say "Das Wine $WINE ließ sich im Wine-Präfix $WINEPREFIX nicht ausführen (seine Meldung steht, falls es eine gab, darüber); mit ihm kann Kastru dort nicht starten."
    else
        say "the Wine $WINE did not run in the Wine prefix $WINEPREFIX (its message, where it gave one, is above), so Kastru cannot start there with it."
    fi
    exit 1
}

bitmap_font_step() {
    current=$(registry_value "$fonts_key" "$bitmap_value")
    if [ -n "$current" ]; then
        file=$("$WINE" winepath -u "$current" </dev/null 2>/dev/null || true)
        [ -n "$file" ] && [ -f "$file" ] && return 0
    elif finds_own_font; then
        return 0
    fi
    found=0
    path=$(wine_font sserife.fon) || found=$?
    if [ $found -eq 2 ]; then
        wine_failed
    elif [ $found -ne 0 ]; then
        font="$(data_folder "$WINE" || true)/fonts/sserife.fon"
        if [ -n "$german" ]; then
            say "$font fehlt, daher werden die Texte des Dialogs vielleicht abgeschnitten; unter Debian bringt das Paket fonts-wine diese Schrift mit."
        else
            say "no $font, so the dialog's texts may be cut; on Debian it comes with the package fonts-wine."
        fi
        return 0
    fi
    "$WINE" reg add "$fonts_key" /v "$bitmap_value" /d "$path" /f </dev/null >/dev/null
    undo="  $(wine_command reg delete "$fonts_key" /v "$bitmap_value" /f)"
    if [ -n "$current" ] && [ -n "$german" ]; then
        say "Wine-Präfix $WINEPREFIX: „MS Sans Serif“ verwies auf $current, das es nicht mehr gibt; jetzt auf $path."
    elif [ -n "$current" ]; then
        say "Wine prefix $WINEPREFIX: \"MS Sans Serif\" pointed at $current, which is gone; now at $path."
    elif [ -n "$german" ]; then
        say "Wine-Präfix $WINEPREFIX: „MS Sans Serif“ ist jetzt die Schrift von Wine selbst, $path (Registrierungswert „$bitmap_value“). Rückgängig machen lässt sich das mit:" "$undo"
    else
        say "Wine prefix $WINEPREFIX: \"MS Sans Serif\" is now Wine's own $path (registry value \"$bitmap_value\"). Undo it with:" "$undo"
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
    if [ -n "$german" ]; then
        said="Wine-Präfix $WINEPREFIX, bei $1 DPI: „MS Sans Serif“ ist jetzt die Schrift $2 ($3), die mit der Skalierung mitwächst. Rückgängig machen lässt sich das mit:"
    else
        said="Wine prefix $WINEPREFIX, at $1 DPI: \"MS Sans Serif\" is now $2 $3, which grows with the scale. Undo it with:"
    fi
    say "$said" ${undo_bitmap:+"$undo_bitmap"} \
        "  $(wine_command reg add "$fonts_key" /v 'MS Sans Serif' /d "${current:-sserife.fon}" /f) &&" \
        "  $(wine_command reg delete "$substitutes_key" /v 'MS Sans Serif' /f)"
}

font_step() {
    dpi=$(display_dpi)
    if [ "$dpi" -ge 180 ]; then
        found=0
        path=$(wine_font tahoma.ttf) || found=$?
        [ $found -ne 2 ] || wine_failed
        [ $found -eq 0 ] || return 0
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
    if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "$german" ]; then
        say "Kastru braucht ein X-Display, und diese Sitzung hat nur Wayland (WAYLAND_DISPLAY ist gesetzt, DISPLAY nicht): Wine zeichnet seine Fenster über X. XWayland gibt einem Wayland-Desktop ein X-Display: GNOME und KDE Plasma starten es selbst und setzen DISPLAY für die Programme der Sitzung; in sway steht dafür „xwayland enable“ in der Konfiguration. Starten Sie dies dann erneut in einem Terminal dieser Sitzung."
    elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
        say "Kastru needs an X display, and this session has Wayland only (WAYLAND_DISPLAY is set, DISPLAY is not): Wine draws its windows through X. XWayland gives a Wayland desktop an X display: GNOME and KDE Plasma start it by themselves and set DISPLAY for the programs of the session; in sway it is 'xwayland enable' in the configuration. Then start this again from a terminal of that session."
    elif [ -n "$german" ]; then
        say "kein Display: Kastru ist ein Fensterprogramm und braucht eine Desktop-Sitzung (DISPLAY ist nicht gesetzt)."
    else
        say "no display: Kastru is a window program and needs a desktop session (DISPLAY is not set)."
    fi
    exit 1
fi
check_prefix
font_step
if [ -n "$german" ]; then
    say "Einstellungsdatei: $WINEPREFIX/drive_c/dxerror.ini"
else
    say "Settings file: $WINEPREFIX/drive_c/dxerror.ini"
fi
exec "$WINE" "$program"
