#!/usr/bin/env python3
"""What each part of Kastru.exe costs, by the linker's map of the program:
    bench/size_table.py build/dialog/Kastru.map build/Kastru.exe
Prints a Markdown table, one row per part (our code, each runtime library, the resources, the
imports) and one column per section of the file, in bytes as the file holds them: the map gives
each section's size rounded to the file's 512-byte alignment, and what its parts leave of that is
the padding. The PE headers and the sum, which must be the file's size, come last."""

import pathlib
import re
import sys

SECTIONS = [".text", ".data", ".rdata", ".eh_frame", ".idata", ".CRT", ".tls", ".rsrc", ".reloc"]
HEADERS = 0x400


def part(source):
    """The row a linker input belongs to."""
    if "ltrans" in source:
        return "the program's own code, optimised whole"
    if "libstdc++.a" in source:
        return "libstdc++: throw and catch, type information, new and delete"
    if "libgcc_eh.a" in source:
        return "libgcc_eh: the unwinder"
    if re.search(r"libgcc\.a|crtbegin\.o|crtend\.o", source):
        return "libgcc: locks for the unwinder, start-up helpers"
    if re.search(r"crt2\.o|libmingw32\.a|libmingwex\.a|_rtr\d+\.o", source):
        return "MinGW's start-up: crt2, pseudo-relocations, TLS callbacks"
    if "libcrtdll" in source:
        return "the C library: crtdll.dll's imports and its stand-ins"
    if re.search(r"lib(kernel32|user32|gdi32|comctl32|advapi32)\.a", source):
        return "imports from kernel32, user32, gdi32, comctl32, advapi32"
    if ".res" in source:
        return "resources: icon, texts, template, version record, manifest"
    if source == "dll stuff":
        return "relocations, for ASLR (DYNAMIC_BASE)"
    return "other: " + pathlib.Path(source).name


def main():
    text = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8", errors="replace")
    memory_map = text.split("Linker script and memory map", 1)[1]
    sizes = {}  # section -> aligned size
    costs = {}  # (row, section) -> bytes
    section = None
    pending = None
    for line in memory_map.splitlines():
        if match := re.match(r"^(\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)", line):
            name, address, size = match.group(1), int(match.group(2), 16), int(match.group(3), 16)
            section = name if name in SECTIONS and address else None
            if section:
                sizes[section] = size
            continue
        if re.match(r"^\.\S+\s*$", line):
            section = None
            continue
        if section is None:
            continue
        if match := re.match(r"^ (\.\S+|COMMON)\s*$", line):
            pending = match.group(1)
            continue
        match = re.match(r"^ (\.\S+|COMMON)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if not match and pending:
            match = re.match(r"^()\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        pending = None
        if match:
            size, source = int(match.group(3), 16), match.group(4).strip()
            if size:
                key = (part(source), section)
                costs[key] = costs.get(key, 0) + size
    rows = sorted({row for row, _ in costs}, key=lambda row: -sum(costs.get((row, s), 0) for s in SECTIONS))
    columns = [s for s in SECTIONS if s in sizes]
    padding = {s: sizes[s] - sum(costs.get((row, s), 0) for row in rows) for s in columns}
    print("| part | " + " | ".join(f"`{s}`" for s in columns) + " | bytes |")
    print("|---|" + "---:|" * (len(columns) + 1))
    for row in rows:
        cells = [costs.get((row, s), 0) for s in columns]
        print(f"| {row} | " + " | ".join(str(c) if c else "" for c in cells) + f" | {sum(cells)} |")
    print("| padding to 512 bytes | " + " | ".join(str(padding[s]) for s in columns) + f" | {sum(padding.values())} |")
    print(f"| PE headers | " + " | ".join("" for _ in columns) + f" | {HEADERS} |")
    total = HEADERS + sum(sizes[s] for s in columns)
    print("| **the file** | " + " | ".join(str(sizes[s]) for s in columns) + f" | **{total}** |")
    if len(sys.argv) > 2:
        actual = pathlib.Path(sys.argv[2]).stat().st_size
        if actual != total:
            sys.exit(f"{sys.argv[2]} has {actual} bytes, the map accounts for {total}")


main()
