#!/usr/bin/env python3
"""Draws the program's icon, a gear, and writes it as a Windows .ico file.

    make_icon.py OUTPUT.ico

The images and their order are fixed: 32x32 16 colours, 48x48 256 colours, 16x16 16 colours,
32x32 256 colours, 32x32 monochrome. The output depends on nothing but this file.
"""

import math
import struct
import sys

TEETH = 8
OUTER = 0.97  # tip of a tooth, as a fraction of half the image
ROOT = 0.70  # bottom of the gaps between teeth
HOLE = 0.28

# The Windows 16-colour palette, in its usual order.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, BLUE = 0, 4, 12


def edge_radius(angle):
    """Distance of the gear's rim from the centre at this angle: flat-topped teeth with sloped
    flanks, so that each tooth stays at least two pixels wide at 16x16."""
    phase = (angle * TEETH / (2 * math.pi)) % 1.0
    distance = abs(phase - 0.5) * 2  # 0 in the middle of a tooth, 1 in the middle of a gap
    rise = min(max((0.75 - distance) / 0.2, 0.0), 1.0)
    return ROOT + (OUTER - ROOT) * rise


def coverage(size):
    """For every pixel: is its centre on the gear? Row 0 is the top."""
    half = size / 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx = (x + 0.5 - half) / half
            dy = (y + 0.5 - half) / half
            r = math.hypot(dx, dy)
            row.append(HOLE < r <= edge_radius(math.atan2(dy, dx)))
        rows.append(row)
    return rows


def outline(inside, size):
    """The gear's pixels that touch a pixel off the gear: a rim one pixel wide at every size."""
    def on(x, y):
        return 0 <= x < size and 0 <= y < size and inside[y][x]

    return [[inside[y][x] and not (on(x - 1, y) and on(x + 1, y) and on(x, y - 1) and on(x, y + 1))
             for x in range(size)] for y in range(size)]


def light(x, y, size):
    """How much a pixel faces the light, which comes from the top left: 0 dark to 1 bright."""
    half = size / 2
    dx = (x + 0.5 - half) / half
    dy = (y + 0.5 - half) / half
    return min(max(0.5 - 0.45 * (dx + dy) / math.sqrt(2), 0.0), 1.0)


def paint(size, rim_colour, fill):
    """The gear at `size`: the rim in one colour, the inside by fill(x, y), the rest clear (None)."""
    inside = coverage(size)
    rim = outline(inside, size)
    return [
        [rim_colour if rim[y][x] else fill(x, y) if inside[y][x] else None for x in range(size)]
        for y in range(size)
    ]


def draw_16(size):
    return VGA, paint(size, BLACK, lambda x, y: BLUE if light(x, y, size) > 0.3 else NAVY)


def draw_256(size):
    shades = 64
    # Index 0 is black for the rim; then a ramp from deep navy to a pale blue.
    palette = [(0, 0, 0)]
    for i in range(shades):
        t = i / (shades - 1)
        palette.append((round(20 + 150 * t * t), round(40 + 170 * t), round(110 + 145 * t)))
    palette += [(0, 0, 0)] * (256 - len(palette))
    return palette, paint(size, 0, lambda x, y: 1 + round(light(x, y, size) * (shades - 1)))


def draw_mono(size):
    return [(0, 0, 0), (255, 255, 255)], paint(size, 0, lambda x, y: 1)


def pack_rows(rows, bits):
    """Bottom-up rows of palette indices at `bits` per pixel, each padded to four bytes."""
    out = bytearray()
    for row in reversed(rows):
        line = bytearray()
        acc, filled = 0, 0
        for value in row:
            acc = (acc << bits) | value
            filled += bits
            if filled == 8:
                line.append(acc)
                acc, filled = 0, 0
        if filled:
            line.append(acc << (8 - filled))
        line += bytes(-len(line) % 4)
        out += line
    return bytes(out)


def image(size, bits, palette, pixels):
    """One icon image: BITMAPINFOHEADER (height doubled for the mask), palette, colours, mask."""
    colours = pack_rows([[0 if p is None else p for p in row] for row in pixels], bits)
    mask = pack_rows([[1 if p is None else 0 for p in row] for row in pixels], 1)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, bits, 0, len(colours) + len(mask), 0, 0, 0, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    assert len(palette) == 1 << bits
    return header + table + colours + mask


IMAGES = [(32, 4, draw_16), (48, 8, draw_256), (16, 4, draw_16), (32, 8, draw_256), (32, 1, draw_mono)]


def icon_file():
    images = []
    for size, bits, draw in IMAGES:
        palette, pixels = draw(size)
        images.append((size, bits, image(size, bits, palette, pixels)))
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, bodies = b'', b''
    for size, bits, body in images:
        colour_count = 0 if bits == 8 else 1 << bits
        entries += struct.pack('<BBBBHHII', size, size, colour_count, 0, 1, bits, len(body), offset)
        bodies += body
        offset += len(body)
    return directory + entries + bodies


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as f:
        f.write(icon_file())
