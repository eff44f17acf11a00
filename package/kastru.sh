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
# The font step: Debian's Wine does not find its own fonts, and in a new prefix the dialog's font,
# "MS Sans Serif", falls back to a wider one in which texts are cut. So "MS Sans Serif" is pointed at
# the bitmap font of the Wine in use (Debian's package fonts-wine) with one registry value, added
# only where the prefix has no value of that name. Wine rewrites the value "MS Sans Serif" whenever
# the display's scale changes, so this one carries the sizes in its name, as on Windows. Undo it with
#   wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v 'MS Sans Serif 8,10,12,14,18,24' /f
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
    if [ -n "$owner" ]; then
        found="It was set up by $owner."
    else
        found="Which one, no Lutris runner or Proton here tells."
        owner=/path/to/that/bin/wine
    fi
    say "the Wine prefix $WINEPREFIX was set up by another Wine build than $WINE." \
        "That one would now update the whole prefix to its own build before Kastru starts, and a" \
        "game's own prefix may then no longer run as before." "$found Start Kastru with that Wine:" \
        "" "  $(command_with "$owner")" "" \
        "Or let $WINE update the prefix: put KASTRU_ANY_WINE=1 in front of the command."
    exit 1
}

font_step() {
    key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
    name='MS Sans Serif 8,10,12,14,18,24'
    if "$WINE" reg query "$key" /v "$name" </dev/null >/dev/null 2>&1; then
        return 0
    fi
    font=$(data_folder "$WINE" || true)/fonts/sserife.fon
    if [ ! -f "$font" ]; then
        say "no $font, so the dialog's texts may be cut; on Debian it comes with the package fonts-wine."
        return 0
    fi
    # The prefix's own name for the file: Z:\... where drive Z: is the root, as in a new prefix.
    path=$("$WINE" winepath -w "$font" </dev/null)
    "$WINE" reg add "$key" /v "$name" /d "$path" /f </dev/null >/dev/null
    say "Wine prefix $WINEPREFIX: \"MS Sans Serif\" is now Wine's own $path (registry value \"$name\")"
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
