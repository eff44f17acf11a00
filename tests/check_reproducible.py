#!/usr/bin/env python3
"""Builds the program a second time, from the same source into a fresh folder, and compares bytes.

    check_reproducible.py --cmake CMAKE --build BUILD --program PROGRAM --folder FOLDER
                          -- CONFIGURE_OPTIONS...

PROGRAM is the program as the build tree BUILD made it. FOLDER is emptied, a new build tree of the
same source configured there with CONFIGURE_OPTIONS (the ones that shape the program: source,
generator, build type, toolchain) and without the tests, which the program does not depend on, and
only the Kastru target built. Any byte that differs fails, with the differences listed; the PE
header's time stamp and checksum are named, since they are what differs when the link time leaks in.
"""

import argparse
import os
import pathlib
import shutil
import struct
import subprocess
import sys


def header_fields(data):
    """Offsets of the PE header fields that carry a time or follow from every byte."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return {pe + 8: "time stamp", pe + 24 + 64: "checksum"}


def describe(offset, fields):
    for start, name in fields.items():
        if start <= offset < start + 4:
            return f"the PE header's {name}"
    return "content"


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    for option in "--cmake", "--build", "--program", "--folder":
        parser.add_argument(option, required=True)
    split = sys.argv.index("--") if "--" in sys.argv else len(sys.argv)
    args, configure_options = parser.parse_args(sys.argv[1:split]), sys.argv[split + 1 :]
    folder = pathlib.Path(args.folder)
    shutil.rmtree(folder, ignore_errors=True)
    configure = [args.cmake, "-B", str(folder), "-DBUILD_TESTING=OFF", *configure_options]
    build = [args.cmake, "--build", str(folder), "--target", "Kastru", "--parallel", str(os.cpu_count() or 2)]
    for command in configure, build:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode:
            print(done.stdout)
            print(f"the second build failed: {' '.join(command)}")
            return 1
    program = pathlib.Path(args.program)
    first = program.read_bytes()
    second_path = folder / program.relative_to(args.build)
    second = second_path.read_bytes()
    if first == second:
        print(f"{program} and {second_path}: the same {len(first)} bytes")
        return 0
    print(f"{program} ({len(first)} bytes) and {second_path} ({len(second)} bytes) differ")
    fields = header_fields(first)
    differing = [i for i in range(min(len(first), len(second))) if first[i] != second[i]]
    for offset in differing[:20]:
        where = describe(offset, fields)
        print(f"  byte {offset:#07x}: {first[offset]:02x} against {second[offset]:02x}, {where}")
    if len(differing) > 20:
        print(f"  ... {len(differing)} differing bytes in all")
    for start, name in fields.items():
        values = [struct.unpack_from("<I", data, start)[0] for data in (first, second)]
        if values[0] != values[1]:
            print(f"  {name}: {values[0]:#010x} against {values[1]:#010x}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
