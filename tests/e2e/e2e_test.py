"""Kastru.exe as a player meets it: started under Wine, driven with the pointer and the keyboard,
watched through its windows, c:\\dxerror.ini and its process."""

import contextlib
import os
import shutil
import signal
import subprocess
import time
import unittest

import desktop
import program
from desktop import MESSAGE_TEXT

CAPTION = "WavrelConfigTool"
APP_NAME = "Kastru"

SESSION = desktop.session_from_environment()
PROGRAM = os.environ["KASTRU_EXE"]

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
ID = program.resource_ids()
IDC_LANG_GERMAN = ID["IDC_LANG_GERMAN"]
IDC_LANG_ENGLISH = ID["IDC_LANG_ENGLISH"]
IDC_VERSION_TEXT = ID["IDC_VERSION_TEXT"]
IDC_OPT_HIGHSPEED = ID["IDC_OPT_HIGHSPEED"]
IDC_OPT_PAGESYNC = ID["IDC_OPT_PAGESYNC"]
IDC_OPT_NOSOUND = ID["IDC_OPT_NOSOUND"]
IDC_OPT_TRAILBUG = ID["IDC_OPT_TRAILBUG"]
IDC_INFO_TEXT = ID["IDC_INFO_TEXT"]
IDC_INFO_TRAILBUG = ID["IDC_INFO_TRAILBUG"]
IDC_INFO_NOSOUND = ID["IDC_INFO_NOSOUND"]

# The texts as the program's string table holds them; the text table's own test checks them.
TEXT = program.Texts(program.program_texts(SESSION, PROGRAM), ID["IDS_VERSION"])
GERMAN_LANGUAGE, ENGLISH_LANGUAGE = 0, 1


def texts_in(language):
    """What a few controls read in a language."""
    return {
        IDCANCEL: TEXT(ID["IDS_REMOVE_BUTTON"], language),
        IDC_OPT_PAGESYNC: TEXT(ID["IDS_PAGESYNC_LABEL"], language),
        IDC_INFO_TEXT: TEXT(ID["IDS_INFO_PROMPT"], language),
    }


ENGLISH = texts_in(ENGLISH_LANGUAGE)
GERMAN = texts_in(GERMAN_LANGUAGE)
CONFIRM_ENGLISH = TEXT(ID["IDS_REMOVE_CONFIRM"], ENGLISH_LANGUAGE)
CONFIRM_GERMAN = TEXT(ID["IDS_REMOVE_CONFIRM"], GERMAN_LANGUAGE)
WRITE_FAILED_ENGLISH = TEXT(ID["IDS_WRITE_FAILED"], ENGLISH_LANGUAGE)
WRITE_FAILED_GERMAN = TEXT(ID["IDS_WRITE_FAILED"], GERMAN_LANGUAGE)
TRAIL_INFO_ENGLISH = TEXT(ID["IDS_TRAILBUG_INFO"], ENGLISH_LANGUAGE)
TRAIL_INFO_GERMAN = TEXT(ID["IDS_TRAILBUG_INFO"], GERMAN_LANGUAGE)

GERMAN_FILE = b"[DirectX Errors]\r\nlanguage=0\r\nnosound=1\r\n"
GERMAN_ONLY_FILE = b"[DirectX Errors]\r\nlanguage=0\r\n"
ENGLISH_FILE = b"[DirectX Errors]\r\nlanguage=1\r\n"


class KastruTest(unittest.TestCase):
    session = SESSION
    program = PROGRAM

    def setUp(self):
        # The pointer where the last test clicked would light up the control below it, and a
        # radio button lit up looks marked.
        self.session.run("xdotool", "mousemove", "0", "0")
        self.settings_path = self.session.drive_c / "dxerror.ini"
        self._remove_settings()
        self.process = None
        self.holders = []
        self.addCleanup(self._end_program)

    def _remove_settings(self):
        if self.settings_path.is_dir():
            shutil.rmtree(self.settings_path)
        else:
            self.settings_path.unlink(missing_ok=True)

    def _end_program(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        for holder in self.holders:
            holder.stdin.close()
            holder.wait(timeout=desktop.TIMEOUT)
            holder.stdout.close()
        self.holders.clear()
        # A killed program's windows go with it, but not at once; the next test must not find them.
        self.session.wait_for("the last test's windows to go", lambda: not self._program_windows())
        self._remove_settings()

    @contextlib.contextmanager
    def case(self, name):
        """One row of a table of cases: a subtest that ends with the program and the file gone."""
        with self.subTest(name):
            try:
                yield
            finally:
                self._end_program()

    def eventually(self, what, read, expected, timeout=desktop.TIMEOUT):
        """Reads until the expected value shows up; a change on screen or disk takes a moment."""
        deadline = time.monotonic() + timeout
        while (seen := read()) != expected and time.monotonic() < deadline:
            time.sleep(desktop.POLL)
        self.assertEqual(seen, expected, what)

    def _program_windows(self):
        return [w for w in self.session.windows() if w.caption in (CAPTION, APP_NAME)]

    # The settings file

    def write_settings(self, content):
        self.settings_path.write_bytes(content)

    def settings_bytes(self):
        return self.settings_path.read_bytes() if self.settings_path.is_file() else None

    def settings(self):
        """The file's sections and their keys, or None without a file. A line that is neither
        shows up as a key None, so that it never matches what a test expects."""
        content = self.settings_bytes()
        if content is None:
            return None
        sections = {}
        keys = sections.setdefault(None, {})
        for line in content.decode("latin-1").splitlines():
            if line.startswith("[") and line.endswith("]"):
                keys = sections.setdefault(line[1:-1], {})
            elif "=" in line:
                key, value = line.split("=", 1)
                keys[key] = value
            elif line.strip():
                keys[None] = line
        if not sections[None]:
            del sections[None]
        return sections

    def wait_for_settings(self, keys):
        """Waits for the file to hold just these keys in its section "DirectX Errors"."""
        self.eventually("the settings file", self.settings, {"DirectX Errors": keys})

    # The program and its windows

    def open_dialog(self):
        self.process = self.session.start(self.program)
        return self.dialog()

    def dialog(self):
        return self.session.wait_for_window(CAPTION, IDC_VERSION_TEXT)

    def start_once_more(self):
        """Starts the program while it runs, and waits for that start to end."""
        second = self.session.start(self.program)
        try:
            self.assertEqual(second.wait(timeout=desktop.TIMEOUT), 0, "the second start did not end well")
        except subprocess.TimeoutExpired:
            os.killpg(second.pid, signal.SIGKILL)
            self.fail("the second start did not end")

    def message_box(self, caption, button):
        return self.session.wait_for_window(caption, MESSAGE_TEXT, button)

    def answer(self, box, button):
        self.session.click(box, button)
        self.session.wait_until_closed(box)

    def assert_texts(self, texts):
        self.eventually("the dialog's texts", lambda: {i: self.dialog().text(i) for i in texts}, texts)

    def assert_marks(self, dialog, marks):
        """Which check boxes and radio buttons show their mark, as a person sees them."""
        self.eventually("the marks", lambda: {i: self.session.marked(dialog, i) for i in marks}, marks, 2)

    def assert_ends(self):
        try:
            self.process.wait(timeout=desktop.TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("the program still runs")
        self.assertEqual(self._program_windows(), [])

    def assert_runs(self):
        self.assertIsNone(self.process.poll(), "the program has ended")


class StartAndEnd(KastruTest):
    def test_first_run_shows_english_and_the_defaults_makes_no_file_and_ok_ends(self):
        dialog = self.open_dialog()
        self.assertEqual(dialog.text(IDC_VERSION_TEXT), TEXT(ID["IDS_VERSION"]))
        self.assert_texts(ENGLISH)
        self.assert_marks(
            dialog,
            {
                IDC_LANG_GERMAN: False,
                IDC_LANG_ENGLISH: True,
                IDC_OPT_HIGHSPEED: True,
                IDC_OPT_PAGESYNC: False,
                IDC_OPT_NOSOUND: False,
                IDC_OPT_TRAILBUG: False,
            },
        )
        self.assertIsNone(self.settings_bytes(), "opening made a file")
        self.session.click(dialog, IDOK)
        self.assert_ends()
        self.assertIsNone(self.settings_bytes(), "OK made a file")

    def test_a_german_file_opens_in_german_and_enter_ends_leaving_it_byte_for_byte(self):
        # Hand-made: a comment, blanks and another section, none of which the program may touch.
        content = b"; mine\r\n[DirectX Errors]\r\nlanguage = 0\r\nnosound=1\r\n\r\n[Other]\r\nkey=value\r\n"
        self.write_settings(content)
        dialog = self.open_dialog()
        self.assert_texts(GERMAN)
        self.assert_marks(dialog, {IDC_LANG_GERMAN: True, IDC_LANG_ENGLISH: False, IDC_OPT_NOSOUND: True})
        self.session.keys(dialog, "Return")
        self.assert_ends()
        self.assertEqual(self.settings_bytes(), content)

    def test_a_second_start_leaves_the_focus_and_the_default_button_as_they_were(self):
        # From OK by Tab, as in the Options tests: an INFO button is drawn with the default frame
        # while it has the focus, and Enter still means OK.
        for name, tabs, focus, framed in (
            ("on OK", 0, IDOK, {IDOK}),
            ("on an INFO button", 7, IDC_INFO_NOSOUND, {IDC_INFO_NOSOUND}),
            ("on a check box", 8, IDC_OPT_NOSOUND, {IDOK}),
        ):
            with self.case(name):
                dialog = self.open_dialog()
                if tabs:
                    self.session.keys(dialog, *["Tab"] * tabs)
                before = desktop.Keyboard(focus, IDOK, frozenset(framed))
                self.eventually("the keyboard before", lambda: self.session.keyboard(dialog), before)
                self.start_once_more()
                self.eventually("the keyboard after", lambda: self.session.keyboard(dialog), before)
                # The dialog's own activation comes after the second start has ended.
                time.sleep(0.5)
                self.assertEqual(self.session.keyboard(dialog), before, "the keyboard a moment later")


class Language(KastruTest):
    def test_deutsch_then_english_are_stored_at_once_and_relabel_keeping_the_checks(self):
        dialog = self.open_dialog()
        self.session.click_box(dialog, IDC_LANG_GERMAN)
        self.wait_for_settings({"language": "0"})
        self.assert_texts(GERMAN)
        self.assert_marks(dialog, {IDC_LANG_GERMAN: True, IDC_LANG_ENGLISH: False, IDC_OPT_HIGHSPEED: True})

        self.session.click(dialog, IDC_LANG_ENGLISH)
        self.wait_for_settings({"language": "1"})
        self.assert_texts(ENGLISH)
        self.assert_marks(dialog, {IDC_LANG_GERMAN: False, IDC_LANG_ENGLISH: True, IDC_OPT_HIGHSPEED: True})
        self.assert_runs()

    def test_english_while_english_is_shown_makes_the_file(self):
        dialog = self.open_dialog()
        self.session.click_box(dialog, IDC_LANG_ENGLISH)
        self.wait_for_settings({"language": "1"})
        self.assert_runs()

    def test_an_info_text_gives_way_to_the_prompt_of_the_new_language(self):
        dialog = self.open_dialog()
        self.session.click(dialog, IDC_INFO_TRAILBUG)
        self.assert_texts({IDC_INFO_TEXT: TRAIL_INFO_ENGLISH})
        self.assertIsNone(self.settings_bytes(), "INFO wrote the file")
        self.session.click_box(dialog, IDC_LANG_GERMAN)
        self.wait_for_settings({"language": "0"})
        self.assert_texts(GERMAN)
        self.assert_runs()


class Options(KastruTest):
    def test_each_option_goes_on_and_off_again_and_is_written_at_once(self):
        # One program run, so each click must also leave the keys written before it alone.
        dialog = self.open_dialog()
        expected = {}
        for box, key, default in (
            (IDC_OPT_HIGHSPEED, "highspeed", 1),
            (IDC_OPT_PAGESYNC, "pagesync", 0),
            (IDC_OPT_NOSOUND, "nosound", 0),
            (IDC_OPT_TRAILBUG, "trailbug", 0),
        ):
            with self.subTest(key=key):
                for value in (1 - default, default):
                    self.session.click_box(dialog, box)
                    expected[key] = str(value)
                    self.wait_for_settings(expected)
                    self.assert_marks(dialog, {box: value == 1})
        self.assert_runs()

    def test_tab_and_space_switch_an_option_and_enter_ends(self):
        dialog = self.open_dialog()
        # From OK: the remove button, the selected language, then each option's INFO button and
        # check box.
        self.session.keys(dialog, *["Tab"] * 8, "space")
        self.wait_for_settings({"nosound": "1"})
        self.assert_marks(dialog, {IDC_OPT_NOSOUND: True})
        self.session.keys(dialog, "Return")
        self.assert_ends()
        self.assertEqual(self.settings(), {"DirectX Errors": {"nosound": "1"}})

    def test_the_arrows_go_round_the_check_boxes_and_leave_the_language_alone(self):
        dialog = self.open_dialog()
        # To the first check box, then six times Up: round the four boxes to the third one.
        self.session.keys(dialog, *["Tab"] * 4, *["Up"] * 6, "space")
        self.wait_for_settings({"nosound": "1"})
        self.assert_marks(dialog, {IDC_LANG_ENGLISH: True, IDC_OPT_HIGHSPEED: True, IDC_OPT_NOSOUND: True})
        # On the selected language an arrow chooses the other one, and stores it.
        self.session.keys(dialog, *["Tab"] * 5, "Down")
        self.wait_for_settings({"nosound": "1", "language": "0"})
        self.assert_texts(GERMAN)
        self.assert_runs()


class Removal(KastruTest):
    def test_the_question_comes_first_and_no_ends_keeping_the_file(self):
        for name, content, how, question in (
            ("remove button", ENGLISH_FILE, "click", CONFIRM_ENGLISH),
            ("Esc", ENGLISH_FILE, "Escape", CONFIRM_ENGLISH),
            ("remove button in German", GERMAN_FILE, "click", CONFIRM_GERMAN),
        ):
            with self.case(name):
                self.write_settings(content)
                dialog = self.open_dialog()
                if how == "click":
                    self.session.click(dialog, IDCANCEL)
                else:
                    self.session.keys(dialog, how)
                box = self.message_box(CAPTION, IDNO)
                self.assertEqual(box.text(MESSAGE_TEXT), question)
                self.assertIn(IDYES, box.controls)
                self.assertEqual(self.settings_bytes(), content, "the file changed before the answer")
                self.answer(box, IDNO)
                self.assert_ends()
                self.assertEqual(self.settings_bytes(), content)

    def test_enter_answers_no_and_yes_must_be_chosen(self):
        # Closing by habit with Esc and confirming with Enter must not delete the settings.
        for name, answer, left in (
            ("Esc, then Enter", ["Return"], ENGLISH_FILE),
            ("Esc, then Tab to Yes and Enter", ["Tab", "Return"], None),
        ):
            with self.case(name):
                self.write_settings(ENGLISH_FILE)
                dialog = self.open_dialog()
                self.session.keys(dialog, "Escape")
                box = self.message_box(CAPTION, IDNO)
                self.session.keys(box, *answer)
                self.assert_ends()
                self.assertEqual(self.settings_bytes(), left)

    def test_yes_removes_the_file_and_ends(self):
        self.write_settings(GERMAN_FILE)
        dialog = self.open_dialog()
        self.session.click(dialog, IDCANCEL)
        self.answer(self.message_box(CAPTION, IDYES), IDYES)
        self.assert_ends()
        self.assertFalse(self.settings_path.exists())

    def test_yes_without_a_file_is_reported_and_the_dialog_stays_open(self):
        dialog = self.open_dialog()
        self.session.click(dialog, IDCANCEL)
        self.answer(self.message_box(CAPTION, IDYES), IDYES)

        report = self.message_box(APP_NAME, IDOK)
        self.assertEqual(report.text(MESSAGE_TEXT), "an unnamed file was not found.")
        self.answer(report, IDOK)
        self.assert_runs()
        self.assert_texts(ENGLISH)

        # Still the whole dialog: it asks again, and No ends it.
        self.session.click(dialog, IDCANCEL)
        self.answer(self.message_box(CAPTION, IDNO), IDNO)
        self.assert_ends()
        self.assertIsNone(self.settings_bytes())


class FailedWrite(KastruTest):
    def hold_settings(self):
        """Keeps the file open without sharing, in another Windows process, for the rest of the test."""
        holder = self.session.start(
            os.environ["KASTRU_HOLD_FILE_EXE"],
            "c:\\dxerror.ini",
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
        )
        self.holders.append(holder)
        self.assertEqual(holder.stdout.readline().strip(), b"held")

    def block_with_directory(self):
        self.settings_path.mkdir()

    def test_a_failed_option_is_reported_and_the_box_shows_what_the_file_holds(self):
        for name, content, block, message in (
            ("a directory in its place", None, self.block_with_directory, WRITE_FAILED_ENGLISH),
            ("held open, in German", GERMAN_ONLY_FILE, self.hold_settings, WRITE_FAILED_GERMAN),
        ):
            with self.case(name):
                if content is not None:
                    self.write_settings(content)
                dialog = self.open_dialog()
                block()
                self.session.click_box(dialog, IDC_OPT_NOSOUND)
                box = self.message_box(CAPTION, IDOK)
                first, _, reason = box.text(MESSAGE_TEXT).partition("\n\n")
                self.assertEqual(first, message)
                self.assertTrue(reason.strip(), "the system's reason is missing")
                self.assertEqual(self.settings_bytes(), content)
                self.answer(box, IDOK)
                self.assert_marks(dialog, {IDC_OPT_NOSOUND: False})
                self.assert_runs()
                self.session.click(dialog, IDOK)
                self.assert_ends()

    def test_a_language_that_cannot_be_saved_leaves_the_dialog_in_its_language(self):
        self.write_settings(ENGLISH_FILE)
        dialog = self.open_dialog()
        self.hold_settings()
        self.session.click_box(dialog, IDC_LANG_GERMAN)
        box = self.message_box(CAPTION, IDOK)
        self.assertTrue(box.text(MESSAGE_TEXT).startswith(WRITE_FAILED_ENGLISH + "\n\n"))
        self.answer(box, IDOK)
        self.assert_texts(ENGLISH)
        self.assert_marks(dialog, {IDC_LANG_GERMAN: False, IDC_LANG_ENGLISH: True})
        self.assertEqual(self.settings_bytes(), ENGLISH_FILE)
        self.assert_runs()


if __name__ == "__main__":
    unittest.main()
