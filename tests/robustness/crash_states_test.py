"""The states a crash can leave c:\\dxerror.ini in, at every moment of each route of the real write.

Each route runs once in settings_worker under Wine, the worker's processes and the Wine server that
opens, links, renames and deletes files for them in one `strace -f`. The worker writes a mark to its
standard output just before the call and another as soon as it returns. The system calls on the
files of c:\\ then become the operations below, and for a crash after each of them every disk state
that the persistence model allows is built and read back.

The model, for one folder (c:\\) and the files named in it:
- Three kinds of change. A name: a file made, a second name linked, a rename, a removal. A size:
  a truncation, or the extension of a write past the end. Data: the bytes of a write.
- Unflushed changes may each have landed or not, in any combination the ordering rules allow. Names
  and sizes are journaled: the names of the folder land in the order they were made, and so do the
  sizes of one file (what landed is a first part of each sequence). Data land in any order. The
  names, the sizes of each file and the data are not ordered against each other: that allows more
  states than either file system, never fewer.
- An fsync (or fdatasync) of a file lands all its sizes and data before it. An fsync of the folder
  (Wine's FlushFileBuffers on a folder opened with FILE_FLAG_BACKUP_SEMANTICS) lands every name
  before it. Nothing else does: not a close, not an fsync of another file.
- `ext4_ordered`: the extension of a write lands with its data, as one size of the file.
  `ntfs_like`: the extension is a size of its own, its data are data; a size that landed before its
  data reads as NUL bytes.
- A sector of 512 bytes lands whole: a write is cut at sector boundaries into pieces that land
  each on its own.
- ext4's flush of a file renamed over another (auto_da_alloc) is not counted on: a mount option
  turns it off, and NTFS has none.
- Everything before the first mark is on the disk: it is the state the route starts from.

The assertions, per route and model: a crash at any point leaves c:\\dxerror.ini holding the bytes
it held before the call (no file where there was none) or the bytes the call left in it, and once
the call has returned, only those new ones. For the removal, old is the file and new is none. One
state more is allowed, the one no write can close: where c:\\ takes no copy and the key goes at the
end, under the NTFS-like model, before the call returns, the old bytes and NULs for the new line.

    python3 tests/robustness/crash_states_test.py --build build

runs it by hand in a throwaway session of its own and prints the table of states per route, the
states that fail and the operations of each route; ctest runs it as robustness_crash_states.
"""

import argparse
import itertools
import os
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

WINE_SESSION = Path(__file__).resolve().parents[1] / "wine-session"
SETTINGS_NAME = "dxerror.ini"
BEGUN = b"kastru-call begun"
RETURNED = b"kastru-call returned"
TRACED = (
    "open,openat,creat,write,pwrite64,writev,pwritev,ftruncate,ftruncate64,truncate,truncate64,"
    "fallocate,fsync,fdatasync,sync_file_range,rename,renameat,renameat2,link,linkat,unlink,"
    "unlinkat,mkdir,mkdirat,close,lseek,_llseek"
)
OLD_FILE = b"[DirectX Errors]\r\nnosound=0\r\n"


@dataclass(frozen=True)
class Route:
    name: str
    file: bytes | None
    args: tuple
    drive_read_only: bool = False
    # The one state that no write can close where the line must go at the end of the file: under
    # the NTFS-like model its size can land before its bytes, until the flush that follows.
    appends_without_copy: bool = False


# Named by what the player did, not by the route the write takes, which is the program's to choose.
ROUTES = (
    Route("a value of the same length", OLD_FILE, ("once", "nosound", "1")),
    Route("a key added", OLD_FILE, ("once", "trailbug", "1")),
    Route("a key added where c:\\ takes no new file", OLD_FILE, ("once", "trailbug", "1"),
          drive_read_only=True, appends_without_copy=True),
    Route("no file, the state proved ahead", None, ("once-ahead", "nosound", "1")),
    Route("no file, clicked before the proofs ahead", None, ("once", "nosound", "1")),
    Route("the removal", OLD_FILE, ("once-remove",)),
)


# ---- The trace -------------------------------------------------------------------------------

@dataclass
class Op:
    kind: str  # create link rename unlink mkdir | write truncate | flush flush-folder | mark
    line: str
    ino: int | None = None
    name: str | None = None
    target: str | None = None
    offset: int = 0
    data: bytes = b""
    size: int = 0  # a truncation's size; the file's size before a write

    def describe(self):
        subject = self.name or ""
        if self.kind == "write":
            return f"write {subject} {len(self.data)} B at {self.offset}"
        if self.kind == "truncate":
            return f"truncate {subject} to {self.size}"
        if self.kind in ("link", "rename"):
            return f"{self.kind} {subject} -> {self.target}"
        if self.kind == "mark":
            return f"mark: {self.data.decode().strip()}"
        return f"{self.kind} {subject}".strip()


class TraceError(Exception):
    pass


def decode_string(token):
    """The bytes of a string as strace prints it; a string strace cut short is an error."""
    if not token.startswith('"') or token.endswith('"...'):
        raise TraceError(f"not a whole string: {token[:60]}")
    body, out, i = token[1:-1], bytearray(), 0
    escapes = {"n": 10, "t": 9, "r": 13, "v": 11, "f": 12, '"': 34, "\\": 92}
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
        elif body[i + 1] == "x":
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif body[i + 1] in escapes:
            out.append(escapes[body[i + 1]])
            i += 2
        else:
            digits = re.match(r"[0-7]{1,3}", body[i + 1:]).group()
            out.append(int(digits, 8))
            i += 1 + len(digits)
    return bytes(out)


def split_call(text):
    """`name(arg, ...) = result` as the name, the arguments and the result."""
    match = re.match(r"(\w+)\(", text)
    if not match:
        return None
    args, start, depth, i = [], match.end(), 0, match.end()
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c == "<":
            i = text.index(">", i)
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append(text[start:i].strip())
                break
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    result = text[i + 1:].strip().removeprefix("=").strip()
    return match.group(1), [a for a in args if a], result


def fd_of(token):
    """The number and path of `12</path>`, `AT_FDCWD</path>` or `13</path>(deleted)`."""
    match = re.fullmatch(r"(-?\d+|AT_FDCWD)(?:<(.*?)>)?(\(deleted\))?", token)
    if not match:
        raise TraceError(f"not a file descriptor: {token}")
    return match.group(1), match.group(2), bool(match.group(3))


class Recorder:
    """Turns the system calls into operations on the files of c:\\, following them as they happen:
    each name to its file, each file's bytes, each descriptor's position."""

    def __init__(self, drive, entries):
        self.drive = os.path.realpath(drive)
        # A folder's name leads to None: only files are followed.
        self.names = {}
        self.files = {}
        for ino, (name, data) in enumerate(sorted(entries.items())):
            self.names[name] = None if data is None else ino
            if data is not None:
                self.files[ino] = bytearray(data)
        self.next_ino = len(entries)
        self.positions = {}
        self.descriptors = {}
        self.ops = []
        self.snapshots = {}

    def folder_entry(self, path):
        """The name in c:\\ that a path leads to, "" for c:\\ itself, None for anything else."""
        path = os.path.normpath(path)
        if os.path.realpath(path) == self.drive:
            return ""
        return os.path.basename(path) if os.path.realpath(os.path.dirname(path)) == self.drive else None

    def path_of(self, args, dir_index, path_index):
        path = decode_string(args[path_index]).decode("utf-8", "surrogateescape")
        if dir_index is None or path.startswith("/"):
            return self.folder_entry(path) if path.startswith("/") else None
        _, folder, _ = fd_of(args[dir_index])
        return self.folder_entry(os.path.join(folder, path)) if folder else None

    def file_of(self, pid, token):
        """The file of c:\\ a descriptor reaches (with its name), "" for c:\\, None for others."""
        number, path, deleted = fd_of(token)
        key = (pid, number)
        if deleted:
            if key in self.descriptors:
                return self.descriptors[key]
            raise TraceError(f"a removed file behind descriptor {token} not seen before")
        entry = self.folder_entry(path) if path else None
        if entry is None or entry == "":
            return entry
        if entry not in self.names:
            raise TraceError(f"{path} used before the trace shows it made")
        if self.names[entry] is None:
            return None
        self.descriptors[key] = (self.names[entry], entry)
        return self.descriptors[key]

    def add(self, kind, line, **fields):
        self.ops.append(Op(kind, line, **fields))

    def named(self, kind, line, name, target=None):
        """A change of names in the folder, made at once in the names followed."""
        if kind == "create":
            ino = self.next_ino
            self.next_ino += 1
            self.files[ino] = bytearray()
            self.names[name] = ino
        elif kind == "link":
            self.names[target] = self.names[name]
        elif kind == "rename":
            self.names[target] = self.names.pop(name)
        elif kind == "unlink":
            self.names.pop(name, None)
        elif kind == "mkdir":
            self.names[name] = None
        self.add(kind, line, name=name, target=target, ino=self.names.get(target or name))

    def wrote(self, line, ino, name, offset, data):
        content = self.files[ino]
        size = len(content)
        if offset > size:
            content.extend(bytes(offset - size))
        content[offset:offset + len(data)] = data
        self.add("write", line, ino=ino, name=name, offset=offset, data=data, size=size)

    def truncated(self, line, ino, name, size):
        content = self.files[ino]
        del content[size:]
        content.extend(bytes(size - len(content)))
        self.add("truncate", line, ino=ino, name=name, size=size)

    def call(self, pid, line, name, args, result):
        returned = re.match(r"-?\d+", result)
        if not returned or int(returned.group()) < 0:
            return
        value = int(returned.group())
        if name in ("write", "pwrite64"):
            data = decode_string(args[1])[:value]
            for mark in (BEGUN, RETURNED):
                if data.startswith(mark):
                    self.add("mark", line, data=data)
                    self.snapshots[mark] = (dict(self.names), {i: bytes(c) for i, c in self.files.items()})
                    return
            target = self.file_of(pid, args[0])
            if not target:
                return
            key = (pid, fd_of(args[0])[0])
            if name == "pwrite64":
                offset = int(args[3])
            elif key in self.positions:
                offset = self.positions[key]
                self.positions[key] += value
            else:
                raise TraceError(f"a write at an unknown position: {line}")
            if data:
                self.wrote(line, *target, offset, data)
        elif name in ("lseek", "_llseek"):
            if self.file_of(pid, args[0]):
                position = int(args[2].strip("[]")) if name == "_llseek" else value
                self.positions[(pid, fd_of(args[0])[0])] = position
        elif name in ("ftruncate", "ftruncate64"):
            if target := self.file_of(pid, args[0]):
                self.truncated(line, *target, int(args[1]))
        elif name in ("fsync", "fdatasync"):
            target = self.file_of(pid, args[0])
            if target == "":
                self.add("flush-folder", line)
            elif target:
                self.add("flush", line, ino=target[0], name=target[1])
        elif name == "close":
            key = (pid, fd_of(args[0])[0])
            self.positions.pop(key, None)
            self.descriptors.pop(key, None)
        elif name in ("open", "openat", "creat"):
            entry = self.path_of(args, 0 if name == "openat" else None, 1 if name == "openat" else 0)
            flags = "O_CREAT|O_TRUNC" if name == "creat" else args[2 if name == "openat" else 1]
            if entry:
                if "O_APPEND" in flags:
                    raise TraceError(f"a file opened to append, whose writes go where no position says: {line}")
                if entry not in self.names:
                    if "O_CREAT" not in flags:
                        raise TraceError(f"{entry} opened but never made: {line}")
                    self.named("create", line, entry)
                elif "O_TRUNC" in flags and self.names[entry] is not None and self.files[self.names[entry]]:
                    self.truncated(line, self.names[entry], entry, 0)
        elif name in ("rename", "renameat", "renameat2", "link", "linkat"):
            two_folders = name in ("renameat", "renameat2", "linkat")
            source = self.path_of(args, 0 if two_folders else None, 1 if two_folders else 0)
            target = self.path_of(args, 2 if two_folders else None, 3 if two_folders else 1)
            if source is None and target is None:
                return
            if source is None or target is None or (name == "renameat2" and "RENAME_EXCHANGE" in args[4]):
                raise TraceError(f"a change of names this model does not know: {line}")
            self.named("link" if "link" in name else "rename", line, source, target)
        elif name in ("unlink", "unlinkat", "mkdir", "mkdirat"):
            entry = self.path_of(args, 0 if name.endswith("at") else None, 1 if name.endswith("at") else 0)
            if entry:
                self.named("mkdir" if "mkdir" in name else "unlink", line, entry)
        elif name in ("writev", "pwritev", "truncate", "truncate64", "fallocate", "sync_file_range"):
            touches = self.path_of(args, None, 0) if name.startswith("truncate") else self.file_of(pid, args[0])
            if touches is not None:
                raise TraceError(f"a call on c:\\ this model does not know: {line}")


def record(trace_text, drive, entries):
    """The operations on c:\\ in a trace of `strace -f -y -x`, and what the names and files were
    at each mark."""
    recorder = Recorder(drive, entries)
    unfinished = {}
    for line in trace_text.splitlines():
        match = re.match(r"(\d+) +(\S+) (.*)$", line)
        if not match:
            continue
        pid, time, text = match.groups()
        if text.endswith("<unfinished ...>"):
            unfinished[pid] = text.removesuffix("<unfinished ...>")
            continue
        if resumed := re.match(r"<\.\.\. \w+ resumed>(.*)$", text):
            text = unfinished.pop(pid, "") + resumed.group(1)
        call = split_call(text)
        if call:
            recorder.call(pid, f"{pid} {time} {text[:200]}", *call)
    return recorder


# ---- The models ----------------------------------------------------------------------------

NAMES = "names"


@dataclass(frozen=True)
class Unit:
    """One change that lands whole or not at all: its operation's place in the trace, the sequence
    it lands in order with (NAMES, ("size", file)) or None for data, the file, and what it does."""

    index: int
    order: object
    ino: int | None
    effects: tuple


def parts(op):
    """A write's bytes within the file as it was, and those past its end (from the old end)."""
    end = op.offset + len(op.data)
    inside = (op.offset, op.data[:max(0, op.size - op.offset)]) if op.offset < op.size else None
    beyond = None
    if end > op.size:
        start = max(op.offset, op.size)
        beyond = (op.size, bytes(start - op.size) + op.data[start - op.offset:], end)
    return inside, beyond


def ext4_ordered(index, op):
    """ext4 with data=ordered: the bytes past the end land with the size that shows them."""
    inside, beyond = parts(op)
    units = []
    if inside:
        units.append(Unit(index, None, op.ino, (("data",) + inside,)))
    if beyond:
        offset, data, end = beyond
        units.append(Unit(index, ("size", op.ino), op.ino, (("data", offset, data), ("size", end))))
    return units


def ntfs_like(index, op):
    """Metadata journaled, data not: the size past the end lands on its own, and reads as NUL bytes
    until the bytes land."""
    inside, beyond = parts(op)
    units = []
    if inside:
        units.append(Unit(index, None, op.ino, (("data",) + inside,)))
    if beyond:
        offset, data, end = beyond
        units.append(Unit(index, ("size", op.ino), op.ino, (("size", end),)))
        units.append(Unit(index, None, op.ino, (("data", offset, data),)))
    return units


MODELS = {"ext4 ordered": ext4_ordered, "NTFS-like": ntfs_like}


SECTOR = 512


def sectors(op):
    """A write cut at sector boundaries, each piece with the file's size before it."""
    offset = op.offset
    while offset < op.offset + len(op.data):
        end = min(op.offset + len(op.data), (offset // SECTOR + 1) * SECTOR)
        before = op.size if offset == op.offset else max(op.size, offset)
        yield Op("write", op.line, op.ino, op.name, offset=offset,
                 data=op.data[offset - op.offset:end - op.offset], size=before)
        offset = end


def units_of(ops, model):
    units = []
    for index, op in enumerate(ops):
        if op.kind in ("create", "link", "rename", "unlink", "mkdir"):
            units.append(Unit(index, NAMES, None, ((op.kind, op.name, op.target, op.ino),)))
        elif op.kind == "truncate":
            units.append(Unit(index, ("size", op.ino), op.ino, (("size", op.size),)))
        elif op.kind == "write":
            for piece in sectors(op):
                units.extend(model(index, piece))
    return units


def landed_names(names, units):
    names = dict(names)
    for unit in units:
        kind, name, target, ino = unit.effects[0]
        if kind in ("create", "mkdir"):
            names[name] = ino
        elif kind == "link":
            names[target] = names[name]
        elif kind == "rename":
            names[target] = names.pop(name)
        else:
            names.pop(name, None)
    return names


def landed_bytes(content, units):
    disk, size = bytearray(content), len(content)
    for unit in sorted(units, key=lambda u: u.index):
        for effect in unit.effects:
            if effect[0] == "data":
                _, offset, data = effect
                disk.extend(bytes(max(0, offset + len(data) - len(disk))))
                disk[offset:offset + len(data)] = data
            else:
                size = effect[1]
                disk[size:] = bytes(max(0, len(disk) - size))
    return bytes(disk[:size]) + bytes(max(0, size - len(disk)))


def choices(pending):
    """The ways the pending units of one file or of the folder can have landed."""
    ordered = {}
    free = []
    for unit in pending:
        (free.append(unit) if unit.order is None else ordered.setdefault(unit.order, []).append(unit))
    prefixes = [[sequence[:n] for n in range(len(sequence) + 1)] for sequence in ordered.values()]
    subsets = [list(itertools.compress(free, mask)) for mask in itertools.product((0, 1), repeat=len(free))]
    for chosen in itertools.product(*prefixes, subsets):
        yield [unit for part in chosen for unit in part]


def crash_states(ops, start, names, files, model):
    """For a crash after each operation from `start` on: the crash point and every content of
    c:\\dxerror.ini (None: no file) the disk can hold then."""
    units = units_of(ops, model)
    for point in range(start + 1, len(ops) + 1):
        # The names and files at the start hold what came before it.
        issued = [u for u in units if start <= u.index < point]
        folder_flushed = max([i for i in range(point) if ops[i].kind == "flush-folder"], default=start)
        named = [u for u in issued if u.order == NAMES]
        durable = [u for u in named if u.index < folder_flushed]
        contents = set()
        for landed in choices([u for u in named if u.index >= folder_flushed]):
            ino = landed_names(names, durable + landed).get(SETTINGS_NAME)
            if ino is None:
                contents.add(None)
                continue
            flushed = max([i for i in range(point) if ops[i].kind == "flush" and ops[i].ino == ino], default=start)
            own = [u for u in issued if u.ino == ino]
            kept = [u for u in own if u.index < flushed]
            for chosen in choices([u for u in own if u.index >= flushed]):
                contents.add(landed_bytes(files.get(ino, b""), kept + chosen))
        yield point, contents


# ---- Running the routes --------------------------------------------------------------------

def describe(content, old, new):
    if content == old:
        return "no file (old)" if old is None else "old bytes"
    if content == new:
        return "no file (new)" if new is None else "new bytes"
    if content is None:
        return "no file"
    if not content:
        return "an empty file"
    if content.count(0) == len(content):
        return f"{len(content)} NUL bytes"
    if old and content.startswith(old) and content[len(old):].count(0) == len(content) - len(old):
        return f"the old bytes and {len(content) - len(old)} NUL bytes"
    return repr(content)


def verdict_of(route, model_name, old, new, content, after):
    """"new", "old", "left to the flush" (the line at the end, before the call returned, under the
    model that lets its size land first) or "fault"."""
    if content == new:
        return "new"
    if after:
        return "fault"
    if content == old:
        return "old"
    if (route.appends_without_copy and model_name == "NTFS-like" and old and new and new.startswith(old)
            and content == old + bytes(len(new) - len(old))):
        return "left to the flush"
    return "fault"


@dataclass
class Outcome:
    route: Route
    ops: list
    old: bytes | None
    new: bytes | None
    states: dict = field(default_factory=dict)  # model -> [(point, content, after_return, verdict)]
    faults: list = field(default_factory=list)  # (model, point, content, after_return)


def run_route(route, session, worker, strace, traces):
    drive = Path(session) / "prefix" / "drive_c"
    for leftover in drive.glob("dxerror*"):
        leftover.unlink()
    if route.file is not None:
        (drive / SETTINGS_NAME).write_bytes(route.file)
    entries = {p.name: p.read_bytes() if p.is_file() else None for p in drive.iterdir()}
    slug = re.sub(r"[^a-z0-9]+", "-", route.name.lower()).strip("-")
    trace, marks, log = (traces / f"{slug}.{kind}" for kind in ("trace", "out", "log"))
    trace.unlink(missing_ok=True)
    # The session's own server goes, so that the one the worker starts is traced with it.
    subprocess.run([WINE_SESSION, "run", session, "wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.run([WINE_SESSION, "run", session, "wineserver", "-w"], stderr=subprocess.DEVNULL)
    if route.drive_read_only:
        drive.chmod(0o555)
    try:
        with open(marks, "wb") as out, open(log, "wb") as errors:
            subprocess.run([strace, "-f", "-tt", "-y", "-x", "-s", "1048576", "-e", f"trace={TRACED}",
                            "-o", trace, WINE_SESSION, "exec", session, worker, *route.args],
                           stdin=subprocess.DEVNULL, stdout=out, stderr=errors, timeout=300)
    finally:
        drive.chmod(0o755)
    if not trace.exists():
        raise TraceError(f"{route.name}: strace wrote no trace: {log.read_text(errors='replace')}")
    said = marks.read_bytes()
    if RETURNED + b" 0" not in said:
        raise TraceError(f"{route.name}: the call did not succeed: {said!r}; see {traces}")
    recorder = record(trace.read_text("latin-1"), drive, entries)
    ops = recorder.ops
    kinds = [op.data[:len(BEGUN)] for op in ops if op.kind == "mark"]
    if kinds != [BEGUN, RETURNED[:len(BEGUN)]]:
        raise TraceError(f"{route.name}: the marks are not in the trace once each: {trace}")
    start = next(i for i, op in enumerate(ops) if op.kind == "mark")
    returned = next(i for i, op in enumerate(ops) if op.kind == "mark" and i > start)

    def holds(snapshot):
        names, contents = snapshot
        ino = names.get(SETTINGS_NAME)
        return None if ino is None else contents[ino]

    old, new = holds(recorder.snapshots[BEGUN]), holds(recorder.snapshots[RETURNED])
    on_disk = (drive / SETTINGS_NAME).read_bytes() if (drive / SETTINGS_NAME).exists() else None
    if old != route.file or new != on_disk or new == old:
        raise TraceError(f"{route.name}: the trace does not tell what the file held: before "
                         f"{old!r} (set {route.file!r}), after {new!r} (on the disk {on_disk!r})")
    outcome = Outcome(route, ops, old, new)
    names, contents = recorder.snapshots[BEGUN]
    for model_name, model in MODELS.items():
        found = outcome.states.setdefault(model_name, [])
        for point, held in crash_states(ops, start, names, contents, model):
            after = point > returned
            for content in sorted(held, key=lambda c: (c is None, c or b"")):
                verdict = verdict_of(route, model_name, old, new, content, after)
                found.append((point, content, after, verdict))
                if verdict == "fault":
                    outcome.faults.append((model_name, point, content, after))
    return outcome


def report(outcomes):
    lines = ["route | model | crash points | states | old | new | NULs left to the flush | neither | "
             "not new after the return",
             "---|---|---|---|---|---|---|---|---"]
    for o in outcomes:
        for model_name, found in o.states.items():
            counts = [sum(c == o.old for _, c, _, _ in found), sum(c == o.new for _, c, _, _ in found),
                      sum(v == "left to the flush" for *_, v in found),
                      sum(c not in (o.old, o.new) and v == "fault" for _, c, _, v in found),
                      sum(after and c != o.new for _, c, after, _ in found)]
            lines.append(f"{o.route.name} | {model_name} | {len({p for p, *_ in found})} | {len(found)} | "
                         + " | ".join(map(str, counts)))
    for o in outcomes:
        if not o.faults:
            continue
        lines.append(f"\n{o.route.name}: old {o.old!r}, new {o.new!r}; states neither, or old after the return:")
        for model_name, point, content, after in o.faults:
            op = o.ops[point - 1]
            when = "after the return" if after else "before the return"
            lines.append(f"  {model_name}: crash after #{point} {op.describe()} ({when}): "
                         f"{describe(content, o.old, o.new)}")
    for o in outcomes:
        lines.append(f"\n{o.route.name}: the operations on c:\\")
        for index, op in enumerate(o.ops, 1):
            lines.append(f"  #{index} {op.describe()}    [{op.line.split('(')[0]}]")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--session", help="a session made with wine-session start --without-dac-override")
    parser.add_argument("--build", help="a build folder: run in a throwaway session of its own there")
    parser.add_argument("--worker", help="settings_worker.exe (default: the build folder's)")
    parser.add_argument("--strace", default="strace")
    parser.add_argument("--traces", help="keep the traces here (with --build: its crash-states folder)")
    options = parser.parse_args()
    if bool(options.session) == bool(options.build) or not (options.worker or options.build):
        parser.error("say --session and --worker, or --build")
    worker = options.worker or str(Path(options.build) / "tests" / "robustness" / "settings_worker.exe")
    own_session = None
    if options.build:
        own_session = tempfile.mkdtemp(prefix="wine-session-crash-states-", dir=options.build)
    session = options.session or own_session
    traces = Path(options.traces or (Path(options.build) / "crash-states" if options.build else Path(session)))
    traces.mkdir(parents=True, exist_ok=True)
    try:
        if own_session:
            started = subprocess.run([WINE_SESSION, "start", own_session, "--without-dac-override"],
                                     stdin=subprocess.DEVNULL, capture_output=True)
            if started.returncode != 0:
                sys.exit(started.stderr.decode(errors="replace"))
        outcomes = [run_route(route, session, worker, options.strace, traces) for route in ROUTES]
    finally:
        if own_session:
            subprocess.run([WINE_SESSION, "stop", own_session], stdin=subprocess.DEVNULL)
    print(report(outcomes))
    faults = sum(len(o.faults) for o in outcomes)
    if faults:
        print(f"\n{faults} crash states hold neither the old bytes nor the new, or the old after the call "
              f"returned; the traces are in {traces}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
