#!/usr/bin/env python3
"""A Linux process that puts links to someone else's file at the names of a write's files, at the
moments a write touches them, as no sharing keeps it from doing.

It watches the drive's folder (inotify) and acts once, at one of two moments:
  made       the write has just made its copy beside the settings file (dxerror.N.new), which it
             then writes and gives the old file's attributes;
  last-look  the write gave the old file its second name (dxerror.N.old), and opens the copy again:
             its last look at the copy before the rename.
There it puts a link to the victim in the copy's place, and at the last look, where asked, in the
place of the old file's second name too, each in one rename, and ends. It prints how many names it
swapped (0 where no write came in time).

    swap_before_rename.py FOLDER VICTIM hard|symbolic made|last-look copy|copy+old SECONDS READY
READY is a file it makes once it watches.
"""
import ctypes
import os
import re
import select
import struct
import sys
import time

IN_OPEN = 0x20
IN_CREATE = 0x100


def main():
    folder, victim, kind, moment, names, seconds, ready = sys.argv[1:8]
    libc = ctypes.CDLL(None, use_errno=True)
    watch = libc.inotify_init()
    if watch < 0 or libc.inotify_add_watch(watch, folder.encode(), IN_OPEN | IN_CREATE) < 0:
        sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
    open(ready, "w").close()
    linked = False
    end = time.monotonic() + float(seconds)
    while time.monotonic() < end:
        if not select.select([watch], [], [], max(0.0, end - time.monotonic()))[0]:
            break
        events = os.read(watch, 65536)
        at = 0
        while at < len(events):
            _, mask, _, length = struct.unpack_from("iIII", events, at)
            name = events[at + 16:at + 16 + length].rstrip(b"\0").decode()
            at += 16 + length
            copy = re.fullmatch(r"dxerror\.\d\.new", name)
            if mask & IN_CREATE and re.fullmatch(r"dxerror\.\d\.old", name):
                linked = True
            elif (moment == "made" and mask & IN_CREATE and copy) or (
                    moment == "last-look" and mask & IN_OPEN and linked and copy):
                targets = [name]
                if names == "copy+old":
                    targets += [n for n in os.listdir(folder) if re.fullmatch(r"dxerror\.\d\.old", n)]
                for target in targets:
                    path = os.path.join(folder, target)
                    temporary = path + ".swap"
                    if kind == "hard":
                        os.link(victim, temporary)
                    else:
                        os.symlink(victim, temporary)
                    os.rename(temporary, path)
                print(len(targets))
                return
    print(0)


main()
