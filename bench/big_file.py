#!/usr/bin/env python3
"""Writes a settings file of about a megabyte, the case a click is measured on besides the usual
small one: other programs' sections and comments around the games' section, which holds language=1
and no nosound, so that the click adds a line in the middle of the file.

    big_file.py OUT profile   as the profile functions write it (CRLF, name=value), which is the
                              form of any file they have written once
    big_file.py OUT hand      the same, edited by hand: blanks around the equals signs, blank
                              lines, bare line feeds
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


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("profile", "hand"):
        sys.exit("usage: big_file.py OUT profile|hand")
    hand = sys.argv[2] == "hand"
    end = "\n" if hand else "\r\n"
    with open(sys.argv[1], "wb") as file:
        file.write("".join(line + end for line in lines(hand)).encode("ascii"))


if __name__ == "__main__":
    main()
