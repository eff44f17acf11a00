"""Kastru.exe on a player's desktop: in a session whose windows a real window manager (Debian's
openbox) manages, as it does the X windows that Wine makes. What counts is what the window manager
shows: which window it has made active, which it keeps minimised, what the title bar and its close
button do."""

import os
import signal
import unittest

import e2e_test
import program
from e2e_test import (
    CAPTION,
    CONFIRM_ENGLISH,
    CONFIRM_GERMAN,
    ENGLISH_FILE,
    GERMAN_FILE,
    ID,
    IDNO,
    IDOK,
    IDYES,
    IDC_VERSION_TEXT,
    MESSAGE_TEXT,
)

NOTEPAD_CAPTION = "Untitled - Notepad"


class WindowManager(e2e_test.KastruTest):
    def setUp(self):
        self.others = []
        super().setUp()
        self.assertIsNotNone(
            self.session.x_property(None, "_NET_SUPPORTING_WM_CHECK"), "no window manager runs in this session"
        )

    def _end_program(self):
        # The other programs of a case end with it.
        for other in self.others:
            os.killpg(other.pid, signal.SIGKILL)
            other.wait()
        self.others.clear()
        super()._end_program()

    def x_window_of(self, window):
        x_window = self.session.x_window(window)
        self.assertIsNotNone(x_window, f'no X window shows "{window.caption}"')
        return int(x_window)

    def question(self):
        return self.message_box(CAPTION, IDNO)

    # What a player does to the dialog before starting the program once more

    def cover_with_linux_program(self, dialog):
        """Another program's window over the dialog, made active: xmessage, a plain X client."""
        rect = dialog.rect
        geometry = f"{rect.width + 80}x{rect.height + 80}+{rect.left - 40}+{rect.top - 60}"
        self.others.append(self.session.start_linux("xmessage", "-geometry", geometry, "over the dialog"))
        cover = self.session.wait_for("the xmessage window", lambda: self.session.x_windows("xmessage"))[0]
        return self._activate(int(cover))

    def cover_with_windows_program(self, dialog):
        """Notepad in the same prefix, over the dialog and active, as a game's window would be."""
        self.others.append(self.session.start("notepad"))
        notepad = self.session.wait_for_window(NOTEPAD_CAPTION)
        x_window = self.x_window_of(notepad)
        self.session.run("xdotool", "windowmove", "--sync", str(x_window), str(dialog.rect.left), str(dialog.rect.top))
        self.session.run("xdotool", "windowsize", "--sync", str(x_window), str(dialog.rect.width), str(dialog.rect.height))
        return self._activate(x_window)

    def _activate(self, x_window):
        self.session.run("xdotool", "windowactivate", "--sync", str(x_window))
        self.eventually("the cover to be active", self.session.active_x_window, x_window)
        return x_window

    def minimise(self, dialog):
        x_window = self.x_window_of(dialog)
        self.session.run("xdotool", "windowminimize", "--sync", str(x_window))
        self.eventually("the dialog to be minimised", lambda: self.session.wm_state(x_window), "Iconic")
        return None

    def test_a_second_start_brings_the_dialog_or_its_question_to_the_front(self):
        for name, ask, hide in (
            ("covered by a Linux program's window", False, self.cover_with_linux_program),
            ("covered by another Windows program", False, self.cover_with_windows_program),
            ("minimised", False, self.minimise),
            ("its question, covered", True, self.cover_with_linux_program),
            ("its question, minimised", True, self.minimise),
        ):
            with self.case(name):
                self.write_settings(ENGLISH_FILE)
                dialog = self.open_dialog()
                if ask:
                    self.session.keys(dialog, "Escape")
                front = self.question() if ask else dialog
                # A minimised window has no mapped X window to find: these are the ones shown now.
                shown = {self.x_window_of(window) for window in (dialog, front)}
                front_x = self.x_window_of(front)
                cover = hide(dialog)
                if cover is not None:
                    stack = self.session.stacking()
                    self.assertGreater(stack.index(cover), stack.index(front_x))
                self.start_once_more()

                self.eventually("the window the window manager made active", self.session.active_x_window, front_x)
                self.assertEqual({self.session.wm_state(x_window) for x_window in shown}, {"Normal"})
                if cover is not None:
                    stack = self.session.stacking()
                    self.assertGreater(stack.index(front_x), stack.index(cover), "still under the other window")
                self.assertEqual(
                    len([w for w in self.session.windows() if w.caption == CAPTION and IDC_VERSION_TEXT in w.controls]),
                    1,
                    "a second dialog opened",
                )
                # A click lands on what is in front: the question's No, or the dialog's OK, where
                # they are shown now.
                front = self.question() if ask else self.dialog()
                self.answer(front, IDNO if ask else IDOK)
                self.assert_ends()
                self.assertEqual(self.settings_bytes(), ENGLISH_FILE)

    def test_the_title_bar_shows_the_programs_icon(self):
        dialog = self.open_dialog()
        shown = self.session.x_property(self.x_window_of(dialog), "_NET_WM_ICON", ["32c"])
        self.assertIsNotNone(shown, "the window manager has no icon for the dialog")
        expected = program.program_icon(self.session, self.program, ID["IDI_APP_ICON"])
        self.assertEqual([int(v) for v in shown], expected, "not the program's icon (Wine's own, say)")

    def test_the_close_button_asks_what_esc_asks(self):
        for name, content, question, button, left in (
            ("No keeps the file", ENGLISH_FILE, CONFIRM_ENGLISH, IDNO, ENGLISH_FILE),
            ("in German, Yes removes it", GERMAN_FILE, CONFIRM_GERMAN, IDYES, None),
        ):
            with self.case(name):
                self.write_settings(content)
                dialog = self.open_dialog()
                self.session.click_at(*self.session.close_button(self.x_window_of(dialog)))
                box = self.message_box(CAPTION, button)
                self.assertEqual(box.text(MESSAGE_TEXT), question)
                self.assertEqual(self.settings_bytes(), content, "the file changed before the answer")
                self.answer(box, button)
                self.assert_ends()
                self.assertEqual(self.settings_bytes(), left)


if __name__ == "__main__":
    unittest.main()
