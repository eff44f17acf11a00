#!/usr/bin/env python3
"""The runtime objects that app/entry.cpp replaces stay out of Kastru.exe, by the linker's map:
    check_runtime_kept_out.py MAP
A runtime that renames, adds or splits what entry.cpp defines makes the linker take the runtime's
own object again, and this names it."""

import re
import sys

# The runtime's objects, by archive member, that the program's own definitions replace.
REPLACED = {
    "libstdc++.a": {
        "functexcept.o": "the standard exceptions' throw functions",
        "vterminate.o": "the terminate handler that prints the exception's type",
        "cp-demangle.o": "the demangler that handler brings",
        "eh_globals.o": "the exception state per thread",
        "guard.o": "the locked guards of local statics",
    },
    "libgcc_eh.a": {"emutls.o": "the emulated thread-local storage that state needs"},
}

text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
if "Archive member included" not in text:
    sys.exit(f"{sys.argv[1]}: not a linker map with the archive members it took")
taken = set(re.findall(r"(lib[\w+-]+\.a)\(([^)]+)\)", text))
if not any(archive == "libstdc++.a" for archive, _ in taken):
    sys.exit(f"{sys.argv[1]}: no member of libstdc++.a at all; is this the program's map?")
found = [
    f"{archive}({member}): {what}"
    for archive, members in REPLACED.items()
    for member, what in members.items()
    if (archive, member) in taken
]
for line in found:
    print(f"linked again: {line}; check app/entry.cpp against this runtime")
if found:
    sys.exit(1)
print(f"none of the {sum(map(len, REPLACED.values()))} replaced runtime objects is linked")
