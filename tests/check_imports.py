#!/usr/bin/env python3
"""Proves from its headers that a PE32 program needs nothing that Windows 95, 98, ME, NT 4.0, 2000 or
XP lack, and keeps its old-Windows marks.

    check_imports.py PROGRAM LISTS

Every function PROGRAM imports must be exported by name by each system's DLL of that name, as
listed in LISTS/<system>/<dll>.txt (see LISTS/README.md). crtdll.dll has one list, Windows 95's,
that stands for all of them; user32 and gdi32 have lists for XP only, and for 95, 98 and ME no
Unicode function of theirs may be imported but those that LISTS/unicode-on-95.txt names as working
on 95. A DLL that
a system does not ship, a DLL without a list, an import by ordinal or a delay-loaded import fails
too, since nothing here could vouch for it. The header must ask for Windows 4.0 (the OS and
subsystem versions the 95 and NT 4 loaders accept), and the relocations that ASLR needs on the
Windows that have it must be there. Prints every problem, naming the system and the import, then
exits 1.
"""

import pathlib
import struct
import sys

IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
PE32_MAGIC = 0x10B
DIRECTORY_IMPORT = 1
DIRECTORY_BASERELOC = 5
DIRECTORY_DELAY_IMPORT = 13
ORDINAL_FLAG = 0x80000000


class Image:
    """The parts of a PE32 file this check reads: header fields, data directories and sections."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe : pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        fields = struct.unpack_from("<HHIIIHH", data, pe + 4)
        machine, sections, optional_size, self.characteristics = fields[0], fields[1], fields[5], fields[6]
        if machine != IMAGE_FILE_MACHINE_I386:
            raise ValueError(f"machine {machine:#x}, not i386")
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != PE32_MAGIC:
            raise ValueError("not a PE32 optional header")
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        count = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(count)]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            _, virtual_size, address, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset, raw_size))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for address, size, raw_offset, raw_size in self.sections:
            if address <= rva < address + size and rva - address < raw_size:
                return raw_offset + rva - address
        raise ValueError(f"RVA {rva:#x} lies in no section's file data")

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start : self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """(dll, [name or ordinal number]) for each import descriptor, in the file's order."""
        rva, _ = self.directory(DIRECTORY_IMPORT)
        result = []
        while rva:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if not (lookup or name or thunks):
                break
            entries = []
            entry = lookup or thunks
            while value := self.u32(entry):
                entries.append(value & 0xFFFF if value & ORDINAL_FLAG else self.string(value + 2))
                entry += 4
            result.append((self.string(name), entries))
            rva += 20
        return result


# Each system, and the folder of LISTS that holds what it exports.
SYSTEMS = (
    ("Windows 95", "win95"),
    ("Windows 98", "win98"),
    ("Windows ME", "winme"),
    ("Windows NT 4.0", "nt4"),
    ("Windows 2000", "win2000"),
    ("Windows XP", "winxp"),
)
# The DLLs listed for some systems only, and those systems. The crtdll.dll of 95 is that of 98, ME
# and NT 3.50, and the later NT versions export all it does, so 95's list stands for all. Of user32
# and gdi32 no public list below XP was found: there only the Unicode rule holds.
LISTED_FOR = {"crtdll": ("win95",), "user32": ("winxp",), "gdi32": ("winxp",)}
UNICODE_RULE = ("user32", "gdi32")
# The DLLs a system does not ship.
NOT_SHIPPED = {
    ("win95", "msvcrt"): "Windows 95 ships no msvcrt.dll; a 95 machine has one only if a program or an"
    " update brought it",
}


def read_list(path):
    return set(path.read_text(encoding="ascii").split())


def import_problems(imports, lists):
    """Every import of [(dll, [name or ordinal number])] that some system may lack."""
    unicode_on_95 = read_list(lists / "unicode-on-95.txt")
    for dll, entries in imports:
        key = dll.lower().removesuffix(".dll")
        names = [entry for entry in entries if isinstance(entry, str)]
        for entry in entries:
            if isinstance(entry, int):
                yield f"{dll}: import by ordinal {entry}, which no list can vouch for"
        for system, folder in SYSTEMS:
            if (folder, key) in NOT_SHIPPED:
                for name in names:
                    yield f"{system}: {dll}: {name}: {NOT_SHIPPED[folder, key]}"
                continue
            if folder not in LISTED_FOR.get(key, (folder,)):
                continue
            path = lists / folder / f"{key}.txt"
            if not path.is_file():
                yield f"{system}: {dll}: no list of what {system}'s {dll} exports ({len(names)} imports unchecked)"
                continue
            exported = read_list(path)
            for name in names:
                if name not in exported:
                    yield f"{system}: {dll}: {name} is not exported by {system}"
        if key in UNICODE_RULE:
            for name in names:
                if name.endswith("W") and name not in unicode_on_95:
                    yield (f"Windows 95, 98 and ME: {dll}: {name} is a Unicode function that is not on the list of"
                           " those that work on Windows 95, so those systems may not export it")


def problems(image, lists):
    if image.os_version != (4, 0):
        yield "the header asks for OS version %d.%d, not 4.0" % image.os_version
    if image.subsystem_version != (4, 0):
        yield "the header asks for subsystem version %d.%d, not 4.0" % image.subsystem_version
    if image.directory(DIRECTORY_BASERELOC)[1] == 0 or image.characteristics & IMAGE_FILE_RELOCS_STRIPPED:
        yield "no base relocations: the file could not be moved for ASLR"
    if not image.dll_characteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE:
        yield "DYNAMIC_BASE is not set: Windows would not move the file for ASLR"
    if image.directory(DIRECTORY_DELAY_IMPORT)[1]:
        yield "the file has delay-loaded imports, which this check does not read"
    imports = image.imports()
    if not imports:
        yield "no imports found"
    yield from import_problems(imports, lists)


def main(program, lists):
    image = Image(pathlib.Path(program).read_bytes())
    found = list(problems(image, pathlib.Path(lists)))
    for problem in found:
        print(f"{program}: {problem}")
    if found:
        return 1
    imports = image.imports()
    print(f"{program}: {sum(len(e) for _, e in imports)} imports from {', '.join(d for d, _ in imports)},"
          " each exported by Windows 95, 98, ME, NT 4.0, 2000 and XP as far as their lists go (user32 and"
          " gdi32: XP's, and no Unicode function that 95 may lack); OS and subsystem version 4.0;"
          " relocations for ASLR")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
