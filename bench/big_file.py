#!/usr/bin/env python3
"""Writes a settings file of about a megabyte, the case a click is measured on besides the usual
small one: other programs' sections and comments around the games' section, which holds language=1
and no nosound, so that the click adds a line in the middle of the file.

    big_file.py OUT profile   as the profile functions write it (CRLF, name=value), which is the
                              form of any file they have written once
    big_file.py OUT hand      the same, edited by hand: blanks around the equals signs, blank
                              lines, bare line feeds
    big_file.py OUT large MB  MB megabytes of other programs' lines, the games' section in the
                              middle with language=0 and nosound=0, as robustness_large_files makes
                              it: the click changes nosound where it stands
"""

import sys


def lines(hand):
    yield "; settings of the programs on this machine"
    for section in range(1000):
        if section == 500:
            yield "[DirectX Errors]"
            yield "language = 1" if hand else "language=1"
        yield f"[Program {section}]"
        for key in range(10):
            value = chr(ord("a") + key) * 80
            yield f"key{key} = {value}" if hand else f"key{key}={value}"
        yield f"; written by program {section}"
        if hand:
            yield ""
    yield "; the end of the file"


def large(megabytes):
    block = ""
    line = 0
    while len(block) < 1 << 20:
        block += f"key{line}=" + chr(ord("a") + line % 26) * 70 + "\r\n"
        line += 1
    block = block[: 1 << 20]
    cut = block.rfind("\n") + 1
    block = block[:cut] + ";" * (len(block) - cut)
    for mb in range(megabytes):
        chunk = f"\r\n[Program {mb}]\r\n" + block
        if mb == megabytes // 2:
            chunk = "\r\n[DirectX Errors]\r\nlanguage=0\r\nnosound=0\r\n" + chunk
        yield chunk


def main():
    if len(sys.argv) == 4 and sys.argv[2] == "large":
        with open(sys.argv[1], "wb") as file:
            for chunk in large(int(sys.argv[3])):
                file.write(chunk.encode("ascii"))
        return
    if len(sys.argv) != 3 or sys.argv[2] not in ("profile", "hand"):
        sys.exit("usage: big_file.py OUT profile|hand|large MB")
    hand = sys.argv[2] == "hand"
    end = "\n" if hand else "\r\n"
    with open(sys.argv[1], "wb") as file:
        file.write("".join(line + end for line in lines(hand)).encode("ascii"))


if __name__ == "__main__":
    main()
