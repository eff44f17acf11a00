"""The package as a player on Linux meets it: unpacked, and started as its text says, in a Wine prefix
that is as new as Wine makes it (the session has no font step of its own). Where such a prefix cuts
the dialog's texts (Debian 12's Wine 8 finds no font of its own), the text's command takes the font
step, and its printed undo, typed as printed, takes it back and leaves the prefix as it was; where
none is cut (Debian 13's Wine 10), the command takes no step. After the command no text is cut."""

import os
import pathlib
import re
import subprocess
import tempfile
import unittest

import desktop
import e2e_test
from e2e_test import CAPTION, IDC_VERSION_TEXT, IDOK

ROOT = pathlib.Path(__file__).resolve().parents[2]
FONTS_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts"
STEP_VALUE = "MS Sans Serif 8,10,12,14,18,24"


def linux_command(text):
    """The command a text gives to start the program on Linux: the first indented line of its
    section "Under Wine" ("Unter Wine")."""
    content = text.read_bytes().decode("cp1252").replace("\r\n", "\n")
    section = re.search(r"^Un(?:der|ter) Wine\n-+\n(.*?)(?:\n\n[^\n]+\n-+\n|\Z)", content, re.MULTILINE | re.DOTALL)
    command = re.search(r"^  (\S.*)$", section.group(1), re.MULTILINE) if section else None
    if not command:
        raise AssertionError(f"{text.name}: no command in a section on Wine")
    return command.group(1)


class PlayersPackage(e2e_test.KastruTest):
    def text_fit(self):
        """Runs the test that no text of the dialog is cut in this session's prefix, and returns
        whether it passed, and what it printed."""
        with tempfile.TemporaryFile() as output:
            done = subprocess.run(
                [self.session.script, "exec", self.session.directory, os.environ["KASTRU_TEXT_FIT_EXE"]],
                stdin=subprocess.DEVNULL,
                stdout=output,
                stderr=subprocess.STDOUT,
                env={**os.environ, "KASTRU_DPI": "96"},
                timeout=120,
            )
            output.seek(0)
            return done.returncode == 0, output.read().decode("utf-8", "replace")

    def has_step_value(self):
        done = subprocess.run(
            [self.session.script, "exec", self.session.directory, "reg", "query", FONTS_KEY, "/v", STEP_VALUE],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=60,
        )
        return done.returncode == 0

    def test_started_as_the_text_says_the_font_step_is_taken_where_texts_are_cut_and_then_none_is(self):
        fits_new, report_new = self.text_fit()
        self.assertFalse(self.has_step_value())

        folder = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        made = subprocess.run(
            [ROOT / "scripts" / "make-zip", self.program, "0", folder], capture_output=True, text=True, check=True
        )
        package = pathlib.Path(made.stdout.split(":", 1)[0])
        subprocess.run(["unzip", "-q", package, "-d", folder / "Downloads"], check=True)
        unpacked = folder / "Downloads" / package.stem
        command = linux_command(unpacked / "README.txt")
        self.assertEqual(linux_command(unpacked / "LIESMICH.txt"), command, "the texts give other commands")

        said = self.enterContext(tempfile.TemporaryFile())
        # kastru.sh in English, whatever this machine's locale.
        english = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        self.process = subprocess.Popen(
            [self.session.script, "run", self.session.directory, "sh", "-c", command],
            cwd=unpacked,
            env={**english, "LANG": "C.UTF-8"},
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=said,
            start_new_session=True,
        )
        # The prefix's first program sets up its fonts and the like: it takes longer than later ones.
        dialog = self.session.wait_for_window(CAPTION, IDC_VERSION_TEXT, timeout=4 * desktop.TIMEOUT)
        self.session.click(dialog, IDOK)
        self.assert_ends()
        self.assertEqual(self.process.returncode, 0)
        said.seek(0)
        said = said.read().decode("utf-8", "replace")

        fits, report = self.text_fit()
        self.assertTrue(fits, report)
        self.assertEqual(self.has_step_value(), not fits_new, f"{said}\nin the new prefix:\n{report_new}")
        undo = re.search(r"Undo it with:\n((?:  .*\n)+)", said)
        self.assertEqual(undo is not None, not fits_new, said)
        if undo:
            stamp = (self.session.drive_c.parent / ".update-timestamp").read_bytes()
            undone = self.session.run("sh", "-c", undo.group(1), capture_output=True, text=True, check=False)
            self.assertEqual(undone.returncode, 0, undone.stderr)
            self.assertFalse(self.has_step_value(), "the undo left the step")
            self.assertEqual((self.session.drive_c.parent / ".update-timestamp").read_bytes(), stamp,
                             "the undo updated the prefix")
            fits, report = self.text_fit()
            self.assertFalse(fits, "after the undo the prefix is no longer as new:\n" + report)


if __name__ == "__main__":
    unittest.main()
