"""What the end-to-end tests know of Kastru itself, each from its one home: the resource IDs and the
caption from resources/resource.h, the texts from the built program's string table."""

import re
from pathlib import Path

RESOURCE_H = Path(__file__).resolve().parents[2] / "resources" / "resource.h"


def resource_ids(path=RESOURCE_H):
    """Every `#define NAME number` of the header, by name."""
    ids = {}
    for line in path.read_text(encoding="ascii").splitlines():
        if match := re.fullmatch(r"#define (ID\w+) \(?(-?\d+)\)?", line.strip()):
            ids[match.group(1)] = int(match.group(2))
    return ids


def resource_strings(path=RESOURCE_H):
    """Every `#define NAME "text"` of the header, by name: the caption and the release."""
    strings = {}
    for line in path.read_text(encoding="ascii").splitlines():
        if match := re.fullmatch(r'#define (KASTRU_\w+) "([^"\\]*)"', line.strip()):
            strings[match.group(1)] = match.group(2)
    return strings


def windows_path(path):
    """A Linux path as a Windows program under Wine sees it: on drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def _read_program(session, *args):
    """What the session's Windows reads of the program, as the lister prints it with these arguments."""
    return session.listed(*args, timeout=30)


def program_icon(session, program, icon_id):
    """The program's icon as the window manager gets it for a title bar: the values of _NET_WM_ICON."""
    return [int(value) for value in _read_program(session, "--icon", windows_path(program), str(icon_id)).split(",")]


def program_texts(session, program):
    """The program's string table, by number, as the session's Windows reads it."""
    output = _read_program(session, "--texts", windows_path(program))
    texts = {}
    for line in output.splitlines():
        _, number, text = (line.split(" ", 2) + [""])[:3]
        texts[int(number)] = text.replace("\\n", "\n")
    return texts


class Texts:
    """The texts found by base number and language, as the dialog finds them: IDS_VERSION serves
    both languages, every other text stands at base + language."""

    def __init__(self, table, version_number):
        self.table = table
        self.version_number = version_number

    def __call__(self, base, language=0):
        number = base if base == self.version_number else base + language
        return self.table[number]
