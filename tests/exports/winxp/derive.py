#!/usr/bin/env python3
"""Derives the lists of what Windows XP's system DLLs export from ReactOS's export definitions.

    derive.py OUTDIR DEFINITIONS...

writes OUTDIR/<dll>.txt for each file of DEFINITIONS, one per DLL and named after it, one exported
name per line, sorted.
An entry is kept when a 32-bit x86 Windows XP (NT 5.1, 0x501) exports it by name: its -version
ranges, if any, include 0x501, its -arch list, if any, names i386, x86 or win32, and it is not
-noname. The rules are those of ReactOS's spec2def, which builds the DLLs from these files.
"""

import pathlib
import re
import sys

XP = 0x501
X86_ARCHES = {"i386", "x86", "win32"}
CONVENTIONS = {"stdcall", "cdecl", "varargs", "fastcall", "thiscall", "extern", "stub"}


def version_includes(ranges, version):
    """-version=A, A+, A-B, comma-separated: inclusive ranges, as spec2def reads them."""
    for part in ranges.split(","):
        match = re.fullmatch(r"(?:0x)?([0-9A-Fa-f]+)(\+|-(?:0x)?([0-9A-Fa-f]+))?", part)
        if not match:
            raise ValueError(f"unreadable version range {ranges!r}")
        start = int(match.group(1), 16)
        if match.group(2) == "+":
            end = 0xFFF
        elif match.group(3):
            end = int(match.group(3), 16)
        else:
            end = start
        if start <= version <= end:
            return True
    return False


def exported_names(definitions):
    names = set()
    for number, line in enumerate(definitions.read_text(encoding="utf-8").splitlines(), 1):
        tokens = re.split(r"[#;]", line, maxsplit=1)[0].split()
        if not tokens:
            continue
        where = f"{definitions}:{number}"
        if not (tokens[0] == "@" or tokens[0].isdigit()) or tokens[1] not in CONVENTIONS:
            raise ValueError(f"{where}: not an export entry: {line!r}")
        rest = tokens[2:]
        included = True
        while rest and rest[0].startswith("-"):
            option, _, value = rest.pop(0).partition("=")
            if option == "-arch":
                included &= bool(X86_ARCHES & set(value.split(",")))
            elif option == "-version":
                included &= version_includes(value, XP)
            elif option == "-noname":
                included = False
        if not rest:
            raise ValueError(f"{where}: no name: {line!r}")
        name = rest[0].split("(", 1)[0]
        if tokens[1] == "stub" and not name.startswith("?"):
            # A stub may carry its stdcall decoration (Name@8); the export is Name.
            name = name.split("@", 1)[0]
        if included and name and name != "@":
            names.add(name)
    return names


def main(outdir, files):
    outdir = pathlib.Path(outdir)
    outdir.mkdir(parents=True, exist_ok=True)
    for definitions in map(pathlib.Path, files):
        names = sorted(exported_names(definitions))
        (outdir / f"{definitions.stem}.txt").write_text("".join(f"{name}\n" for name in names), encoding="ascii")
        print(f"{definitions.stem}: {len(names)} names")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
