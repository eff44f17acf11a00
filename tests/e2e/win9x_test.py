"""Kastru.exe on a Windows that reports itself as 98, where the Unicode forms of most system calls
are stubs that fail. Wine implements them all the same, so what proves the program safe there is
Wine's relay trace: no call made from the program's own image may go to a Unicode function that
Windows 95, 98 and ME leave unimplemented."""

import os
import pathlib
import re
import struct
import tempfile
import unittest

import e2e_test
from e2e_test import (
    CAPTION,
    APP_NAME,
    CONFIRM_GERMAN,
    GERMAN,
    IDC_INFO_TEXT,
    IDC_INFO_TRAILBUG,
    IDC_LANG_GERMAN,
    IDC_OPT_NOSOUND,
    IDCANCEL,
    IDOK,
    IDYES,
    MESSAGE_TEXT,
    TRAIL_INFO_GERMAN,
)

EXPORTS_FOLDER = pathlib.Path(__file__).resolve().parent.parent / "exports"

# The Unicode functions that Windows 95, 98 and ME do implement.
IMPLEMENTED_ON_9X = set((EXPORTS_FOLDER / "unicode-on-95.txt").read_text(encoding="ascii").split())

# What Windows XP's system DLLs export: a function is a Unicode one when it ends in W and its DLL
# exports the same name ending in A.
EXPORTS = {
    path.stem: set(path.read_text(encoding="ascii").split()) for path in (EXPORTS_FOLDER / "winxp").glob("*.txt")
}


def image_size(path):
    """SizeOfImage from the PE optional header: how far the loaded program reaches."""
    with open(path, "rb") as image:
        header = image.read(4096)
    pe = struct.unpack_from("<I", header, 0x3C)[0]
    assert header[pe : pe + 4] == b"PE\0\0", "not a PE file"
    return struct.unpack_from("<I", header, pe + 24 + 56)[0]


def calls_from_image(trace, image_name, size):
    """(dll, function) of every call that the program's own code made, from the relay trace of
    one run, with its process found by the loader's line for the image."""
    loaded = re.compile(r"^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\S+ Loaded L\".*\\\\" + re.escape(image_name) +
                        r"\" at ([0-9a-f]+)", re.IGNORECASE)
    call = re.compile(r"^([0-9a-f]+):[0-9a-f]+:Call ([\w.]+)\.(\w+)\(.*\) ret=([0-9a-f]+)$")
    process, base, calls = None, None, []
    for line in trace:
        line = line.rstrip("\n")
        if process is None:
            if match := loaded.match(line):
                process, base = match.group(1), int(match.group(2), 16)
            continue
        match = call.match(line)
        if match and match.group(1) == process and base <= int(match.group(4), 16) < base + size:
            calls.append((match.group(2).lower(), match.group(3)))
    assert process is not None, f"the trace does not show {image_name} being loaded"
    return calls


def stubbed_on_9x(dll, function):
    unicode = function.endswith("W") and function[:-1] + "A" in EXPORTS.get(dll, ())
    return unicode and function not in IMPLEMENTED_ON_9X


class Windows98(e2e_test.KastruTest):
    def test_the_unicode_functions_are_told_apart(self):
        self.assertTrue(stubbed_on_9x("user32", "SetWindowTextW"))
        self.assertTrue(stubbed_on_9x("kernel32", "CreateSemaphoreW"))
        self.assertFalse(stubbed_on_9x("user32", "MessageBoxW"))
        self.assertFalse(stubbed_on_9x("user32", "SetWindowTextA"))
        # Names that merely end in W.
        self.assertFalse(stubbed_on_9x("user32", "ShowWindow"))
        self.assertFalse(stubbed_on_9x("msvcrt", "wcslen"))

    def open_traced_dialog(self, trace):
        environment = dict(os.environ, KASTRU_WINEDEBUG="+pid,+relay,+loaddll")
        self.process = self.session.start(self.program, stderr=trace, env=environment)
        return self.session.wait_for_window(CAPTION, e2e_test.IDC_VERSION_TEXT, timeout=60)

    def test_a_whole_session_calls_no_unicode_function_that_9x_only_stubs(self):
        with tempfile.TemporaryFile("w+", errors="replace") as trace:
            dialog = self.open_traced_dialog(trace)

            # A write that fails: the report carries the system's reason.
            self.settings_path.mkdir()
            self.session.click_box(dialog, IDC_OPT_NOSOUND)
            box = self.message_box(CAPTION, IDOK)
            self.assertTrue(box.text(MESSAGE_TEXT).startswith(e2e_test.WRITE_FAILED_ENGLISH + "\n\n"))
            self.answer(box, IDOK)
            self.settings_path.rmdir()

            # A removal without a file: the failure travels as an exception to the report.
            self.session.click(dialog, IDCANCEL)
            self.answer(self.message_box(CAPTION, IDYES), IDYES)
            report = self.message_box(APP_NAME, IDOK)
            self.assertEqual(report.text(MESSAGE_TEXT), "an unnamed file was not found.")
            self.answer(report, IDOK)

            # German texts pass through the ANSI code page and keep their umlauts.
            self.session.click_box(dialog, IDC_LANG_GERMAN)
            self.wait_for_settings({"language": "0"})
            self.assert_texts(GERMAN)
            self.session.click_box(dialog, IDC_OPT_NOSOUND)
            self.wait_for_settings({"language": "0", "nosound": "1"})
            self.session.click(dialog, IDC_INFO_TRAILBUG)
            self.assert_texts({IDC_INFO_TEXT: TRAIL_INFO_GERMAN})

            self.session.click(dialog, IDCANCEL)
            box = self.message_box(CAPTION, IDYES)
            self.assertEqual(box.text(MESSAGE_TEXT), CONFIRM_GERMAN)
            self.answer(box, IDYES)
            self.assert_ends()
            self.assertFalse(self.settings_path.exists())

            trace.seek(0)
            calls = calls_from_image(trace, os.path.basename(self.program), image_size(self.program))

        stubbed = sorted({f"{dll}.{function}" for dll, function in calls if stubbed_on_9x(dll, function)})
        self.assertEqual(stubbed, [], "calls that fail on Windows 95, 98 and ME")
        # The trace saw the program's own calls, and the program took the ANSI forms.
        functions = {function for _, function in calls}
        for expected in ("DialogBoxParamA", "SetWindowTextA", "SendMessageA", "GetPrivateProfileIntA"):
            self.assertIn(expected, functions)


if __name__ == "__main__":
    unittest.main()
