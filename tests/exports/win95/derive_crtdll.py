#!/usr/bin/env python3
"""Makes crtdll.txt, what the crtdll.dll of Windows 95 exports by name, from MinGW-w64's crtdll.def.in.

    derive_crtdll.py DEF OUT

DEF is MinGW-w64's definition of its import library for crtdll.dll (see ../README.md). Its EXPORTS
section lists the DLL's names in groups by the Windows that have them; the names kept are those of
every group but the one "not available in Win9x". An entry `Alias == Name` keeps Name, the DLL's
own; an entry commented out (`; Name ; reason`) is kept too, since the DLL exports it and only the
import library leaves it out; the aliases the file includes at its end are the import library's,
not the DLL's, and are not read.
"""

import pathlib
import re
import sys

GROUP = "; This is list of symbols "
ENTRY = re.compile(r"^([\w?@$]+)(?:\s+DATA)?(?:\s*==\s*([\w?@$]+))?\s*(?:;.*)?$")
# A name commented out, with its reason; other comments are prose, such as a C++ name's prototype.
COMMENTED = re.compile(r"^;\s*([\w?@$]+)\s*(?:;|replaced by )")


def exports(lines):
    names = set()
    keep = False
    for line in lines[lines.index("EXPORTS") + 1 :]:
        line = line.strip()
        if line.startswith("#"):
            break
        if line.startswith(GROUP):
            keep = "not available in Win9x" not in line
            continue
        match = COMMENTED.match(line) if line.startswith(";") else ENTRY.match(line)
        if keep and match:
            names.add(match.group(match.lastindex))
    return names


def main(definition, out):
    names = exports(pathlib.Path(definition).read_text(encoding="ascii").splitlines())
    pathlib.Path(out).write_text("".join(f"{name}\n" for name in sorted(names)), encoding="ascii")
    print(f"{out}: {len(names)} names")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
