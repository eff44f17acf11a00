#!/usr/bin/env python3
"""scripts/run on a desktop that has only Wayland, on a machine without the tests' packages: it
installs nothing, builds the program without the tests (which need googletest), and says plainly
that it needs an X display, and how XWayland gives one, instead of ending without a word. And the
command that scripts/deps prints for a user who is not root installs what root's own path installs.

    run_test.py FOLDER

dpkg is asked through a stand-in that reports googletest, which only the tests need, as missing;
the program is built in FOLDER, which is emptied first."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent
FOLDER = pathlib.Path(sys.argv.pop(1))

# What dpkg-query -W -f='${Status}' answers, but for googletest.
STAND_IN_DPKG_QUERY = """#!/bin/sh
for word in "$@"; do package=$word; done
[ "$package" = googletest ] && exit 1
exec /usr/bin/dpkg-query "$@"
"""


# Stand-ins for a machine where every package is missing and i386 is not yet an architecture: each
# change to the system is noted in the file KASTRU_CALLS instead of made, and sudo just runs the
# command, so that root's path and the printed command can be compared call by call.
INSTALL_STAND_INS = {
    "id": '[ "$1" = -u ] && exec echo "$KASTRU_UID"; exec /usr/bin/id "$@"',
    "dpkg-query": "exit 1",
    "dpkg": '[ "$1" = --print-foreign-architectures ] && exit 0; echo "dpkg $*" >>"$KASTRU_CALLS"',
    "apt-get": 'echo "apt-get $*" >>"$KASTRU_CALLS"',
    "sudo": 'exec "$@"',
}


def install(purpose, uid, folder):
    """kastru_install_deps PURPOSE as the user UID on the stand-in machine: what it printed, and
    the calls that changed the system."""
    calls = folder / f"calls-{purpose}-{uid}"
    environment = dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}", KASTRU_UID=str(uid), KASTRU_CALLS=str(calls))
    done = subprocess.run(["bash", "-c", 'source "$0" && kastru_install_deps "$1"', ROOT / "scripts" / "deps", purpose],
                          env=environment, capture_output=True, text=True, timeout=60)
    return done, calls.read_text().splitlines() if calls.exists() else []


class InstallCommand(unittest.TestCase):
    def test_the_command_printed_for_a_user_installs_what_root_installs(self):
        folder = FOLDER / "install"
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        for name, body in INSTALL_STAND_INS.items():
            (folder / name).write_text(f"#!/bin/sh\n{body}\n")
            (folder / name).chmod(0o755)
        for purpose in ("run", "test"):
            with self.subTest(purpose):
                by_root, roots_calls = install(purpose, 0, folder)
                self.assertEqual(by_root.returncode, 0, by_root.stderr)
                printed, calls = install(purpose, 1000, folder)
                self.assertEqual(printed.returncode, 1, printed.stderr)
                self.assertEqual(calls, [], "a user's run changed the system")
                command = re.search(r"^  (sudo .*)$", printed.stderr, re.MULTILINE).group(1)
                typed = subprocess.run(["sh", "-c", command], capture_output=True, text=True, timeout=60,
                                       env=dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}",
                                                KASTRU_CALLS=str(folder / f"typed-{purpose}")))
                self.assertEqual(typed.returncode, 0, typed.stderr)
                self.assertEqual((folder / f"typed-{purpose}").read_text().splitlines(), roots_calls)
                self.assertIn("--no-install-recommends", roots_calls[-1])


class Run(unittest.TestCase):
    def test_without_the_tests_packages_and_with_wayland_only_it_builds_and_asks_for_an_x_display(self):
        shutil.rmtree(FOLDER, ignore_errors=True)
        stand_ins = FOLDER / "bin"
        stand_ins.mkdir(parents=True)
        (stand_ins / "dpkg-query").write_text(STAND_IN_DPKG_QUERY)
        (stand_ins / "dpkg-query").chmod(0o755)
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINE", "SOURCE_DATE_EPOCH")}
        environment.update(
            PATH=f"{stand_ins}:{os.environ['PATH']}",
            WAYLAND_DISPLAY="wayland-0",
            KASTRU_BUILD_DIR=str(FOLDER / "build"),
            WINEPREFIX=str(FOLDER / "prefix"),
        )
        done = subprocess.run(
            [ROOT / "scripts" / "run"], env=environment, capture_output=True, text=True, timeout=600
        )
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertNotIn("Missing Debian packages", done.stderr)
        self.assertTrue((FOLDER / "build" / "Kastru.exe").is_file(), done.stdout + done.stderr)
        cache = (FOLDER / "build" / "CMakeCache.txt").read_text()
        self.assertIn("BUILD_TESTING:BOOL=OFF", cache)
        self.assertNotIn("googletest", cache)
        for words in ("needs an X display", "Wayland only", "XWayland"):
            self.assertIn(words, done.stderr)
        self.assertFalse((FOLDER / "prefix").exists(), "Wine ran")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"])
