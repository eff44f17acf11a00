#!/usr/bin/env python3
"""scripts/run on a desktop that has only Wayland, on a machine without the tests' packages: it
installs nothing, builds the program without the tests (which need googletest), and says plainly
that it needs an X display, and how XWayland gives one, instead of ending without a word.

    run_test.py FOLDER

dpkg is asked through a stand-in that reports googletest, which only the tests need, as missing;
the program is built in FOLDER, which is emptied first."""

import os
import pathlib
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
