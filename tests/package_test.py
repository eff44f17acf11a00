#!/usr/bin/env python3
"""The package a player gets, unpacked on Linux, and its kastru.sh where a player meets it: a
game's Wine prefix that another Wine build set up (made to look like the ones Lutris and Steam's
Proton make, with stand-ins for their Wines that note each call), and a desktop without an X
display. No Wine runs here: where kastru.sh would start one, a stand-in notes it.

    package_test.py PROGRAM EPOCH_FILE [unittest arguments]"""

import os
import pathlib
import re
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
PROGRAM = pathlib.Path(sys.argv.pop(1))
EPOCH = pathlib.Path(sys.argv.pop(1)).read_text().strip()
CONTENTS = {"Kastru.exe", "README.txt", "LIESMICH.txt", "LIESMICH-Linux.txt", "kastru.sh", "SHA256SUMS"}
# Each text as a player's tools read it: Notepad on every Windows in the ANSI code page 1252 with
# CR LF, Linux in UTF-8, where CR LF is read as well.
TEXTS = {"README.txt": ("ascii", "\r\n"), "LIESMICH.txt": ("cp1252", "\r\n"), "LIESMICH-Linux.txt": ("utf-8", "\n")}


def text_of(path):
    """The text of a player text of the package, read as its tools read it, with LF line ends; a byte
    that the encoding does not hold, or another line end, fails."""
    encoding, line_end = TEXTS[path.name]
    data = path.read_bytes()
    lines = data.split(line_end.encode("ascii"))
    for line in lines:
        if b"\r" in line or b"\n" in line:
            raise AssertionError(f"{path.name}: a line end other than {line_end!r}")
    if lines[-1]:
        raise AssertionError(f"{path.name}: the last line has no line end")
    return data.decode(encoding).replace(line_end, "\n")

# Wine writes the time of its wine.inf into a prefix it sets up, as the prefix's .update-timestamp.
LUTRIS_TIME, PROTON_TIME = 1700000000, 1690000000

# A Wine build: notes how it was called (and, where its folder holds "broken", fails each call as a
# Wine does that cannot run in the prefix), answers the font step's questions as Wine does: a
# registry value from the prefix's file "values" (key TAB name TAB data), where it has one; the font trace
# names an "MS Sans Serif" of its own where the Wine's folder holds "finds-own-font", and the faces of
# the system that its file "faces" holds, as Wine traces them.
STAND_IN_WINE = r"""#!/bin/sh
here=$(dirname "$0")
printf '%s\t%s\n' "$WINEPREFIX" "$*" >>"$here/calls"
if [ -f "$here/broken" ]; then
    echo "wine: '$WINEPREFIX' is a 64-bit installation, it cannot be used with a 32-bit wineserver." >&2
    exit 1
fi
case "$1 $2" in
"reg query")
    case ${WINEDEBUG:-} in *+font*)
        [ -f "$here/finds-own-font" ] &&
            echo 'trace:font:insert_face_in_family_list Adding face in family L"MS Sans Serif" from L"x"' >&2
        [ -f "$here/faces" ] && cat "$here/faces" >&2 ;;
    esac
    data=$(key=$3 name=$5 awk -F '\t' '$1 == ENVIRON["key"] && $2 == ENVIRON["name"] { print $3 }' \
        "$WINEPREFIX/values" 2>/dev/null)
    [ -n "$data" ] || exit 1
    printf '\r\n%s\r\n    %s    REG_SZ    %s\r\n\r\n' "$3" "$5" "$data" ;;
"winepath -w") printf 'Z:%s\n' "$(printf '%s' "$3" | tr / '\\')" ;;
"winepath -u") printf '%s\n' "${3#Z:}" | tr '\\' / ;;
esac
"""

FONTS_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts"
SUBSTITUTES_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
BITMAP_VALUE = "MS Sans Serif 8,10,12,14,18,24"


def make_zip(folder):
    done = subprocess.run(
        [ROOT / "scripts" / "make-zip", PROGRAM, EPOCH, folder], capture_output=True, text=True, check=True
    )
    return pathlib.Path(done.stdout.split(":", 1)[0])


def unpacked(folder):
    """The package made and unpacked as a player on Linux does, with the usual umask, in the
    player's downloads: the one folder it unpacks into, named for the program and its version."""
    package = make_zip(folder / "dist")
    downloads = folder / "Downloads"
    downloads.mkdir()
    (downloads / "other.txt").write_text("a download of the player's\n")
    subprocess.run(["sh", "-c", 'cd "$1" && umask 022 && unzip -q "$0"', package, downloads], check=True)
    made = sorted(path.name for path in downloads.iterdir())
    if made != sorted(["other.txt", package.stem]):
        raise AssertionError(f"the zip unpacked into {made}, not one folder {package.stem}")
    return downloads / package.stem


class Wine:
    """A stand-in Wine build at bin/wine under base, its data (wine.inf, the font) in share/wine; one
    that runs 64-bit programs has a wine64 beside its wine, as Lutris's runners and Proton have."""

    def __init__(self, base, time, bits=64):
        self.path = base / "bin" / "wine"
        data = base / "share" / "wine"
        (data / "fonts").mkdir(parents=True)
        (data / "fonts" / "sserife.fon").write_bytes(b"")
        (data / "fonts" / "tahoma.ttf").write_bytes(b"")
        (data / "wine.inf").write_text("[Version]\n")
        os.utime(data / "wine.inf", (time, time))
        self.path.parent.mkdir(parents=True)
        self.path.write_text(STAND_IN_WINE)
        self.path.chmod(0o755)
        if bits == 64:
            (self.path.parent / "wine64").write_text(STAND_IN_WINE)
            (self.path.parent / "wine64").chmod(0o755)

    def font(self, name):
        """The prefix's name of a font file of this Wine."""
        return "Z:" + str(self.path.parent.parent / "share" / "wine" / "fonts" / name).replace("/", "\\")

    def calls(self):
        """(prefix, arguments) of each call so far."""
        log = self.path.parent / "calls"
        return [tuple(line.split("\t")) for line in log.read_text().splitlines()] if log.exists() else []


def game_prefix(folder, time, line_end=""):
    """A prefix as a Wine build leaves it that set it up, a 64-bit one as Lutris and Proton make:
    Wine ends the time of its .update-timestamp with CR LF, Proton with nothing."""
    folder.mkdir(parents=True)
    (folder / "drive_c").mkdir()
    (folder / "system.reg").write_text("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n")
    (folder / ".update-timestamp").write_bytes(f"{time}{line_end}".encode("ascii"))
    return folder


class Home:
    """A player's home with a game in Lutris (its runner RUNNER) and one in Steam (Proton 8.0,
    the game's number 4711), each in a prefix its own Wine set up, on a system whose wine, first on
    the PATH, runs 32-bit programs only (Debian's wine32 without wine64)."""

    RUNNER, GAME, VERSION, ID = "lutris-GE-Proton8-26-x86_64", "wavrel-game", "8.0", "4711"

    def __init__(self, folder):
        self.path = folder / "home"
        self.system = Wine(folder / "system", 1740000000, bits=32)
        self.lutris = Wine(self.path / ".local/share/lutris/runners/wine" / self.RUNNER, LUTRIS_TIME)
        self.lutris_prefix = game_prefix(self.path / "Games" / self.GAME, LUTRIS_TIME, "\r\n")
        steamapps = self.path / ".steam/steam/steamapps"
        proton_files = steamapps / "common" / f"Proton {self.VERSION}" / "files"
        self.proton = Wine(proton_files, PROTON_TIME)
        (proton_files / "share" / "fonts").mkdir()
        compatdata = steamapps / "compatdata" / self.ID
        self.proton_prefix = game_prefix(compatdata / "pfx", PROTON_TIME)
        # What Proton notes of itself beside the prefix: its version, then its folders.
        (compatdata / "config_info").write_text(f"8.0-105\n{proton_files}/share/fonts/\n{proton_files}/lib/\n")

    def environment(self, **variables):
        """The player's environment, in English unless the variables name another locale."""
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("WINE", "WINEPREFIX", "XDG_DATA_HOME", "LANGUAGE") and not k.startswith("LC_")}
        environment.update(HOME=str(self.path), DISPLAY=":0", LANG="C.UTF-8",
                           PATH=f"{self.system.path.parent}:{os.environ['PATH']}")
        environment.pop("WAYLAND_DISPLAY", None)
        environment.update(variables)
        return {k: v for k, v in environment.items() if v is not None}


def run(command, folder, environment):
    return subprocess.run(command, cwd=folder, env=environment, capture_output=True, text=True, timeout=60)


def prose_and_commands(said):
    """The lines of what kastru.sh said that are text, and those that are commands (indented)."""
    lines = [line for line in said.splitlines() if line]
    return [line for line in lines if not line.startswith("  ")], [line for line in lines if line.startswith("  ")]


def files_of(folder):
    return {path: path.read_bytes() for path in folder.rglob("*") if path.is_file()}


class Package(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))

    def test_unpacked_on_linux_each_file_is_an_ordinary_one_and_checks_out(self):
        folder = unpacked(self.folder)
        self.assertRegex(folder.name, r"^Kastru-[0-9]+\.[0-9]+$")
        self.assertEqual(stat.filemode(folder.stat().st_mode), "drwxr-xr-x")
        self.assertEqual({path.name for path in folder.iterdir()}, CONTENTS)
        for path in folder.iterdir():
            self.assertEqual(stat.filemode(path.stat().st_mode), "-rw-r--r--", path.name)
        self.assertEqual(run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], folder, os.environ).returncode, 0)
        # A line end of Windows would end each line of the script in a stray character.
        self.assertNotIn(b"\r", (folder / "kastru.sh").read_bytes())
        self.assertEqual(make_zip(self.folder / "again").read_bytes(), make_zip(self.folder / "dist").read_bytes())

    def test_each_text_reads_right_on_windows_and_on_linux_and_the_two_german_ones_agree(self):
        folder = unpacked(self.folder)
        texts = {name: text_of(folder / name) for name in TEXTS}
        self.assertEqual(texts["LIESMICH-Linux.txt"], texts["LIESMICH.txt"])
        # A byte order mark, which Linux tools pass on, would stand before the first line.
        self.assertTrue(texts["LIESMICH-Linux.txt"].startswith("Kastru "))
        for letters in ("ä", "ö", "ü", "ß", "„", "“"):
            self.assertIn(letters, texts["LIESMICH.txt"])

    def test_another_wines_game_prefix_stops_it_and_names_the_command_with_that_wine(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        # The system's wine runs 32-bit programs only, and so cannot run in these 64-bit prefixes even
        # after an update; Lutris's can.
        for name, prefix, owner, given, updatable in (
            ("a Lutris prefix, the system's wine", home.lutris_prefix, home.lutris, None, False),
            ("a Proton prefix, the system's wine", home.proton_prefix, home.proton, None, False),
            ("a Proton prefix, Lutris's wine", home.proton_prefix, home.proton, home.lutris, True),
        ):
            with self.subTest(name):
                before, calls = files_of(prefix), (given or home.system).calls()
                wine = str(given.path) if given else None
                stopped = run(["sh", "kastru.sh"], folder, home.environment(WINEPREFIX=str(prefix), WINE=wine))
                self.assertEqual(stopped.returncode, 1, stopped.stderr)
                self.assertIn("set up by another Wine build", stopped.stderr)
                self.assertIn(f"It was set up by {owner.path}.", stopped.stderr)
                self.assertEqual("KASTRU_ANY_WINE=1 in front" in stopped.stderr, updatable, stopped.stderr)
                self.assertEqual(files_of(prefix), before, "the prefix changed")
                self.assertEqual((given or home.system).calls(), calls, "the given Wine ran")

                command = re.search(r"^  (WINEPREFIX=.*)$", stopped.stderr, re.MULTILINE).group(1)
                started = run(["sh", "-c", command], folder, home.environment())
                self.assertEqual(started.returncode, 0, started.stderr)
                self.assertEqual(owner.calls()[-1], (str(prefix), str(folder / "Kastru.exe")))
                self.assertIn((str(prefix), f"winepath -w {owner.path.parent.parent}/share/wine/fonts/sserife.fon"),
                              owner.calls(), "no font step")

    def test_the_texts_commands_for_a_games_prefix_start_it_there_with_its_wine(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        commands = {text: re.findall(r"^  (WINEPREFIX=.*)$", text_of(folder / text), re.MULTILINE) for text in TEXTS}
        for text in ("LIESMICH.txt", "LIESMICH-Linux.txt"):
            self.assertEqual(commands[text], commands["README.txt"], f"{text} gives other commands")
        self.assertEqual(len(commands["README.txt"]), 2)
        games = {"lutris": (home.lutris_prefix, home.lutris), "steam": (home.proton_prefix, home.proton)}
        for command in commands["README.txt"]:
            game = "lutris" if "lutris" in command else "steam"
            with self.subTest(game):
                prefix, wine = games[game]
                for placeholder in ("RUNNER", "GAME", "VERSION", "ID"):
                    command = command.replace(placeholder, getattr(Home, placeholder))
                started = run(["sh", "-c", command], folder, home.environment())
                self.assertEqual(started.returncode, 0, started.stderr)
                self.assertEqual(wine.calls()[-1], (str(prefix), str(folder / "Kastru.exe")))

    def test_the_texts_command_for_a_larger_scale_sets_the_value_the_font_step_reads(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        commands = {text: re.findall(r"^  (wine reg add .*)$", text_of(folder / text), re.MULTILINE) for text in TEXTS}
        self.assertEqual(len(commands["README.txt"]), 1)
        for text in ("LIESMICH.txt", "LIESMICH-Linux.txt"):
            self.assertEqual(commands[text], commands["README.txt"], f"{text} gives another command")
        typed = run(["sh", "-c", commands["README.txt"][0]], folder, home.environment())
        self.assertEqual(typed.returncode, 0, typed.stderr)
        self.assertEqual([c for p, c in home.system.calls()],
                         [f"reg add {DESKTOP_KEY} /v LogPixels /t REG_DWORD /d 168 /f"])

    def test_it_starts_at_once_where_no_wine_would_be_updated_or_the_player_asks(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        (self.folder / "marked").mkdir()
        game_prefix(self.folder / "marked" / "prefix", LUTRIS_TIME)
        (self.folder / "marked" / "prefix" / ".update-timestamp").write_text("disable\n")
        for name, prefix, extra in (
            ("a prefix Wine has not set up", self.folder / "new", {}),
            ("a prefix marked never to be updated", self.folder / "marked" / "prefix", {}),
            ("another Wine's prefix, with KASTRU_ANY_WINE=1", home.proton_prefix, {"KASTRU_ANY_WINE": "1"}),
        ):
            with self.subTest(name):
                environment = home.environment(WINEPREFIX=str(prefix), WINE=str(home.lutris.path), **extra)
                started = run(["sh", "kastru.sh"], folder, environment)
                self.assertEqual(started.returncode, 0, started.stderr)
                self.assertEqual(home.lutris.calls()[-1], (str(prefix), str(folder / "Kastru.exe")))

    def test_a_prefix_whose_wine_an_upgrade_removed_gets_the_command_that_lets_this_wine_update_it(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        # Made by Debian 12's Wine 8, whose wine.inf the upgrade to Debian 13 replaced.
        prefix = game_prefix(self.folder / "dot-wine", 1676758571, "\r\n")
        system = Wine(self.folder / "usr", 1740000000)
        before = files_of(prefix)
        stopped = run(["sh", "kastru.sh"], folder, home.environment(WINEPREFIX=str(prefix), WINE=str(system.path)))
        self.assertEqual(stopped.returncode, 1, stopped.stderr)
        self.assertIn("a Wine build of 2023-02-18, which is not here any more", stopped.stderr)
        self.assertNotIn("/path/to", stopped.stderr)
        self.assertEqual(files_of(prefix), before, "the prefix changed")
        self.assertEqual(system.calls(), [], "the system's Wine ran")

        command = re.search(r"^  (KASTRU_ANY_WINE=1 WINEPREFIX=.*)$", stopped.stderr, re.MULTILINE).group(1)
        started = run(["sh", "-c", command], folder, home.environment())
        self.assertEqual(started.returncode, 0, started.stderr)
        self.assertEqual(system.calls()[-1], (str(prefix), str(folder / "Kastru.exe")))

    def test_where_the_wine_cannot_run_in_the_prefix_it_says_so_and_blames_neither_the_font_nor_the_player(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        # Debian 12's 64-bit Wine made the prefix; the upgrade left a Wine that runs 32-bit programs only.
        upgraded = game_prefix(self.folder / "dot-wine", 1676758571, "\r\n")
        only_32_bit = home.system
        broken = Wine(self.folder / "broken", 1740000000)
        (broken.path.parent / "broken").touch()
        own = game_prefix(self.folder / "own", 1740000000, "\r\n")
        (own / "system.reg").write_text("WINE REGISTRY Version 2\n\n#arch=win32\n")
        for name, prefix, wine, command, extra, said in (
            ("a 64-bit prefix, a 32-bit Wine", upgraded, only_32_bit, ["sh", "kastru.sh"], {}, "32-bit programs only"),
            ("the same with KASTRU_ANY_WINE=1", upgraded, only_32_bit, ["sh", "kastru.sh"], {"KASTRU_ANY_WINE": "1"},
             "32-bit programs only"),
            ("the same, the font step alone", upgraded, only_32_bit, ["sh", "kastru.sh", "--font-step"], {},
             "32-bit programs only"),
            ("a Wine that fails in its own prefix", own, broken, ["sh", "kastru.sh"], {}, "did not run in the Wine prefix"),
        ):
            with self.subTest(name):
                before, calls = files_of(prefix), len(wine.calls())
                stopped = run(command, folder, home.environment(WINEPREFIX=str(prefix), WINE=str(wine.path), **extra))
                self.assertEqual(stopped.returncode, 1, stopped.stderr)
                self.assertIn(said, stopped.stderr)
                for words in ("sserife.fon", "fonts-wine", "KASTRU_ANY_WINE=1 WINEPREFIX="):
                    self.assertNotIn(words, stopped.stderr)
                self.assertEqual(files_of(prefix), before, "the prefix changed")
                self.assertNotIn(str(folder / "Kastru.exe"), [c for p, c in wine.calls()[calls:]], "Kastru was started")
                if wine is only_32_bit:
                    self.assertEqual(wine.calls()[calls:], [], "the 32-bit Wine ran")

    def test_the_font_step_is_taken_where_wine_needs_it_and_its_printed_undo_works_as_printed(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        wine, prefix = home.lutris, home.lutris_prefix
        substitutes = SUBSTITUTES_KEY
        bitmap, tahoma = wine.font("sserife.fon"), wine.font("tahoma.ttf")
        step = f"reg add {FONTS_KEY} /v {BITMAP_VALUE} /d {bitmap} /f"
        liberation = r"Z:\usr\share\fonts\truetype\liberation\LiberationSans-Regular.ttf"
        dejavu = r"Z:\usr\share\fonts\truetype\dejavu\DejaVuSans.ttf"
        both, dejavu_only = {"Liberation Sans": liberation, "DejaVu Sans": dejavu}, {"DejaVu Sans": dejavu}

        def scalable(dpi, family, path):
            return ({(DESKTOP_KEY, "LogPixels"): hex(dpi), (FONTS_KEY, "MS Sans Serif"): "sseriff.fon"}, True,
                    [f"reg add {FONTS_KEY} /v MS Sans Serif /d {path} /f",
                     f"reg add {substitutes} /v MS Sans Serif /d {family} /f"], f"at {dpi} DPI",
                    [f"reg add {FONTS_KEY} /v MS Sans Serif /d sseriff.fon /f",
                     f"reg delete {substitutes} /v MS Sans Serif /f"])

        for name, values, own_font, steps, said, undone, *faces in (
            ("a Wine that finds no font of its own", {}, False, [step], "is now Wine's own",
             [f"reg delete {FONTS_KEY} /v {BITMAP_VALUE} /f"]),
            ("a Wine that finds its own", {}, True, [], None, None),
            ("the step's font is there", {(FONTS_KEY, BITMAP_VALUE): bitmap}, False, [], None, None),
            ("the step's font is gone with its Lutris runner", {(FONTS_KEY, BITMAP_VALUE): r"Z:\gone\sserife.fon"},
             True, [step], r"pointed at Z:\gone\sserife.fon, which is gone", None),
            ("192 DPI", {(DESKTOP_KEY, "LogPixels"): "0xc0", (FONTS_KEY, "MS Sans Serif"): "sseriff.fon"}, True,
             [f"reg add {FONTS_KEY} /v MS Sans Serif /d {tahoma} /f",
              f"reg add {substitutes} /v MS Sans Serif /d Tahoma /f"], "at 192 DPI",
             [f"reg add {FONTS_KEY} /v MS Sans Serif /d sseriff.fon /f", f"reg delete {substitutes} /v MS Sans Serif /f"]),
            ("192 DPI, after the bitmap step", {(DESKTOP_KEY, "LogPixels"): "0xc0",
                                                 (FONTS_KEY, "MS Sans Serif"): "sseriff.fon",
                                                 (FONTS_KEY, BITMAP_VALUE): bitmap}, False,
             [f"reg delete {FONTS_KEY} /v {BITMAP_VALUE} /f", f"reg add {FONTS_KEY} /v MS Sans Serif /d {tahoma} /f",
              f"reg add {substitutes} /v MS Sans Serif /d Tahoma /f"], "at 192 DPI",
             [step, f"reg add {FONTS_KEY} /v MS Sans Serif /d sseriff.fon /f",
              f"reg delete {substitutes} /v MS Sans Serif /f"]),
            ("192 DPI, the step taken", {(DESKTOP_KEY, "LogPixels"): "0xc0", (FONTS_KEY, "MS Sans Serif"): tahoma,
                                         (SUBSTITUTES_KEY, "MS Sans Serif"): "Tahoma"}, True, [], None, None),
            # Below 180 DPI Tahoma cuts a line; a face of the system whose widths round up does not.
            ("168 DPI, Liberation Sans before DejaVu Sans", *scalable(168, "Liberation Sans", liberation), both),
            ("179 DPI, Liberation Sans", *scalable(179, "Liberation Sans", liberation), both),
            ("168 DPI, DejaVu Sans alone", *scalable(168, "DejaVu Sans", dejavu), dejavu_only),
            ("175 DPI, DejaVu Sans alone", *scalable(175, "DejaVu Sans", dejavu), dejavu_only),
            ("176 DPI, where DejaVu Sans cuts a line too", {(DESKTOP_KEY, "LogPixels"): "0xb0"}, False, [step],
             "is now Wine's own", [f"reg delete {FONTS_KEY} /v {BITMAP_VALUE} /f"], dejavu_only),
            ("168 DPI, no scalable face", {(DESKTOP_KEY, "LogPixels"): "0xa8"}, True, [], None, None),
            ("167 DPI, below the step", {(DESKTOP_KEY, "LogPixels"): "0xa7"}, True, [], None, None, both),
            ("168 DPI, the step taken", {(DESKTOP_KEY, "LogPixels"): "0xa8", (FONTS_KEY, "MS Sans Serif"): liberation,
                                         (SUBSTITUTES_KEY, "MS Sans Serif"): "Liberation Sans"}, True, [], None, None,
             both),
        ):
            faces = faces[0] if faces else {}
            with self.subTest(name):
                (prefix / "values").write_text("".join(f"{k}\t{n}\t{data}\n" for (k, n), data in values.items()))
                (wine.path.parent / "faces").write_text("".join(
                    f'trace:font:insert_face_in_family_list Adding face L"{family}" in family L"{family}" from '
                    f'L"\\\\??\\\\{path.replace(chr(92), chr(92) * 2)}"\n' for family, path in faces.items()))
                (wine.path.parent / "finds-own-font").unlink(missing_ok=True)
                if own_font:
                    (wine.path.parent / "finds-own-font").touch()
                calls = len(wine.calls())
                done = run(["sh", "kastru.sh", "--font-step"], folder,
                           home.environment(WINEPREFIX=str(prefix), WINE=str(wine.path)))
                self.assertEqual(done.returncode, 0, done.stderr)
                changes = [c for p, c in wine.calls()[calls:] if c.startswith(("reg add", "reg delete"))]
                self.assertEqual(changes, steps)
                if said is None:
                    self.assertEqual(done.stderr, "")
                    continue
                self.assertIn(said, done.stderr)
                undo = re.search(r"Undo it with:\n((?:  .*\n)+)", done.stderr)
                self.assertEqual(undo is not None, undone is not None, done.stderr)
                if undone:
                    calls = len(wine.calls())
                    undid = run(["sh", "-c", undo.group(1)], folder, home.environment())
                    self.assertEqual(undid.returncode, 0, undid.stderr)
                    self.assertEqual(wine.calls()[calls:], [(str(prefix), c) for c in undone])

    def test_without_an_x_display_it_says_so_and_starts_no_wine(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        for name, wayland, said in (
            ("Wayland only", "wayland-0", ("needs an X display", "Wayland only", "XWayland")),
            ("no display at all", None, ("no display",)),
        ):
            with self.subTest(name):
                environment = home.environment(
                    DISPLAY=None, WAYLAND_DISPLAY=wayland, WINE=str(home.lutris.path), WINEPREFIX=str(self.folder / "p")
                )
                stopped = run(["sh", "kastru.sh"], folder, environment)
                self.assertEqual(stopped.returncode, 1)
                for words in said:
                    self.assertIn(words, stopped.stderr)
                self.assertEqual(home.lutris.calls(), [])


    def test_it_speaks_german_where_the_locale_for_messages_is_german(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        for locale, german in (
            ({"LANG": "de_DE.UTF-8"}, True),
            ({"LANG": "C.UTF-8", "LC_MESSAGES": "de_AT.UTF-8"}, True),
            ({"LANG": "de_DE.UTF-8", "LC_MESSAGES": "en_GB.UTF-8"}, False),
            ({"LANG": "de_DE.UTF-8", "LC_ALL": "C"}, False),
            ({"LANG": "en_US.UTF-8"}, False),
            ({"LANG": None}, False),
        ):
            with self.subTest(str(locale)):
                stopped = run(["sh", "kastru.sh"], folder, home.environment(DISPLAY=None, **locale))
                self.assertEqual(stopped.returncode, 1)
                self.assertIn("kastru.sh: kein Display:" if german else "kastru.sh: no display:", stopped.stderr)

    def test_each_message_reads_whole_and_gives_the_same_commands_in_german_as_in_english(self):
        home = Home(self.folder)
        folder = unpacked(self.folder)
        upgraded = game_prefix(self.folder / "dot-wine", 1676758571, "\r\n")
        system_64 = Wine(self.folder / "usr", 1740000000)
        fonts = game_prefix(self.folder / "fonts", LUTRIS_TIME, "\r\n")
        at_192 = game_prefix(self.folder / "at-192", LUTRIS_TIME, "\r\n")
        (at_192 / "values").write_text(f"{DESKTOP_KEY}\tLogPixels\t0xc0\n"
                                       f"{FONTS_KEY}\t{BITMAP_VALUE}\t{home.lutris.font('sserife.fon')}\n")
        start, step = ["sh", "kastru.sh"], ["sh", "kastru.sh", "--font-step"]
        for name, command, variables in (
            ("another Wine's prefix", start, {"WINEPREFIX": home.proton_prefix, "WINE": home.lutris.path}),
            ("another Wine's prefix, a 32-bit Wine", start, {"WINEPREFIX": home.lutris_prefix}),
            ("a prefix whose Wine is gone", start, {"WINEPREFIX": upgraded, "WINE": system_64.path}),
            ("a 64-bit prefix, a 32-bit Wine", start, {"WINEPREFIX": upgraded}),
            ("the font step", step, {"WINEPREFIX": fonts, "WINE": home.lutris.path}),
            ("the font step at 192 DPI", step, {"WINEPREFIX": at_192, "WINE": home.lutris.path}),
            ("Wayland only", start, {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-0"}),
            ("no display", start, {"DISPLAY": None}),
        ):
            variables = {k: None if v is None else str(v) for k, v in variables.items()}
            with self.subTest(name):
                said = {}
                for locale in ("C.UTF-8", "de_DE.UTF-8"):
                    done = run(command, folder, home.environment(LANG=locale, **variables))
                    said[locale] = prose_and_commands(done.stderr)
                    self.assertTrue(said[locale][0], done.stderr)
                    for line in said[locale][0]:
                        self.assertRegex(line, r"[.:]$", "a line that breaks off")
                (english, english_commands), (german, german_commands) = said["C.UTF-8"], said["de_DE.UTF-8"]
                self.assertEqual(german_commands, english_commands)
                self.assertFalse(set(german) & set(english), "a line left in English")


if __name__ == "__main__":
    unittest.main()
