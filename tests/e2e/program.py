"""What the end-to-end tests know of Kastru itself, each from its one home: the resource IDs from
resources/resource.h, the texts from the built program's string table."""

import re
import subprocess
import tempfile
from pathlib import Path

RESOURCE_H = Path(__file__).resolve().parents[2] / "resources" / "resource.h"


def resource_ids(path=RESOURCE_H):
    """Every `#define NAME number` of the header, by name."""
    ids = {}
    for line in path.read_text(encoding="ascii").splitlines():
        if match := re.fullmatch(r"#define (ID\w+) \(?(-?\d+)\)?", line.strip()):
            ids[match.group(1)] = int(match.group(2))
    return ids


def windows_path(path):
    """A Linux path as a Windows program under Wine sees it: on drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def program_texts(session, program):
    """The program's string table, by number, as the session's Windows reads it."""
    with tempfile.TemporaryFile() as listing:
        subprocess.run(
            [session.script, "exec", session.directory, session.windows_exe, "--texts", windows_path(program)],
            stdin=subprocess.DEVNULL,
            stdout=listing,
            check=True,
            timeout=30,
        )
        listing.seek(0)
        output = listing.read().decode("utf-8")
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
