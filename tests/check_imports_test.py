#!/usr/bin/env python3
"""What check_imports.py reports for each kind of import, against the real lists in exports/."""

import pathlib
import unittest

from check_imports import import_problems

LISTS = pathlib.Path(__file__).resolve().parent / "exports"
MSVCRT_ON_95 = "Windows 95 ships no msvcrt.dll; a 95 machine has one only if a program or an update brought it"
UNICODE = ("is a Unicode function that is not on the list of those that work on Windows 95, so those systems"
           " may not export it")

# (what the case is, the imports, every problem reported, in order)
CASES = [
    ("functions every system exports",
     [("KERNEL32.dll", ["CreateFileA", "MoveFileExA"]), ("ADVAPI32.dll", ["OpenProcessToken"]),
      ("COMCTL32.DLL", ["InitCommonControls"]), ("crtdll.dll", ["_onexit", "malloc"])],
     []),
    ("a function that 95 lacks",
     [("KERNEL32.dll", ["GetFileAttributesExA"])],
     ["Windows 95: KERNEL32.dll: GetFileAttributesExA is not exported by Windows 95"]),
    ("a function that NT 4.0 lacks and 95 has",
     [("KERNEL32.dll", ["CreateToolhelp32Snapshot"])],
     ["Windows NT 4.0: KERNEL32.dll: CreateToolhelp32Snapshot is not exported by Windows NT 4.0"]),
    ("a function that only XP has",
     [("ADVAPI32.dll", ["SystemFunction036"])],
     [f"{system}: ADVAPI32.dll: SystemFunction036 is not exported by {system}"
      for system in ("Windows 95", "Windows 98", "Windows ME", "Windows NT 4.0", "Windows 2000")]),
    ("msvcrt.dll, which 95 does not ship",
     [("msvcrt.dll", ["malloc", "free"])],
     [f"Windows 95: msvcrt.dll: malloc: {MSVCRT_ON_95}", f"Windows 95: msvcrt.dll: free: {MSVCRT_ON_95}"]),
    ("a crtdll.dll function that only NT has",
     [("crtdll.dll", ["_itow"])],
     ["Windows 95: crtdll.dll: _itow is not exported by Windows 95"]),
    ("a Unicode function of user32 or gdi32",
     [("USER32.dll", ["SetWindowTextW", "MessageBoxW", "SetWindowTextA"]), ("GDI32.dll", ["CreateFontW", "TextOutW"])],
     [f"Windows 95, 98 and ME: USER32.dll: SetWindowTextW {UNICODE}",
      f"Windows 95, 98 and ME: GDI32.dll: CreateFontW {UNICODE}"]),
    ("a user32 function that XP lacks",
     [("USER32.dll", ["GetDpiForWindow"])],
     ["Windows XP: USER32.dll: GetDpiForWindow is not exported by Windows XP"]),
    ("a DLL without lists",
     [("SHELL32.dll", ["ShellExecuteA"])],
     [f"{system}: SHELL32.dll: no list of what {system}'s SHELL32.dll exports (1 imports unchecked)"
      for system in ("Windows 95", "Windows 98", "Windows ME", "Windows NT 4.0", "Windows 2000", "Windows XP")]),
    ("an import by ordinal",
     [("COMCTL32.DLL", [17])],
     ["COMCTL32.DLL: import by ordinal 17, which no list can vouch for"]),
]


class ImportProblems(unittest.TestCase):
    def test_each_kind_of_import(self):
        for case, imports, expected in CASES:
            with self.subTest(case):
                self.assertEqual(list(import_problems(imports, LISTS)), expected)


if __name__ == "__main__":
    unittest.main()
