#!/usr/bin/env python3
"""Draws the window target of the capture settings page (no dependencies):
  device/res/target.bmp           31 x 28, 16 colours: a window with a target in it
  device/res/target_empty.bmp     the window without the target (while dragging)
  device/res/target_disabled.bmp  the resting picture greyed
  device/res/target.cur           the target as a 32 x 32 cursor, hotspot (9, 9)
The results are committed; run this only to change the artwork."""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
RES = os.path.join(ROOT, "device", "res")

# The 16-colour system palette (RGB), indexes used below.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255),
    (255, 255, 255),
]
BLACK, DARKBLUE, SILVER, GREY, RED, WHITE = 0, 4, 7, 8, 9, 15
W, H = 31, 28


def window_picture(with_target):
    px = [[SILVER] * W for _ in range(H)]
    for y in range(2, 26):
        for x in range(2, 29):
            px[y][x] = WHITE
    for x in range(2, 29):  # frame
        px[2][x] = px[25][x] = BLACK
    for y in range(2, 26):
        px[y][2] = px[y][28] = BLACK
    for y in range(3, 7):  # title bar
        for x in range(3, 28):
            px[y][x] = DARKBLUE
    for x in range(24, 27):  # close box
        px[4][x] = px[5][x] = WHITE
    if with_target:
        cx, cy = 15, 16
        for y in range(H):
            for x in range(W):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if 20 <= d2 <= 30 or d2 <= 2:
                    px[y][x] = RED
        for d in range(-8, 9):
            if abs(d) > 2 and 8 <= cy + d <= 24:
                px[cy + d][cx] = BLACK
            if abs(d) > 2:
                px[cy][cx + d] = BLACK
    return px


def greyed(px):
    mapping = {BLACK: GREY, DARKBLUE: GREY, RED: GREY, WHITE: SILVER, SILVER: SILVER, GREY: GREY}
    return [[mapping.get(c, GREY) for c in row] for row in px]


def write_bmp4(path, px):
    row_bytes = ((W * 4 + 31) // 32) * 4
    body = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up
        row = bytearray(row_bytes)
        for x in range(W):
            row[x // 2] |= px[y][x] << (4 if x % 2 == 0 else 0)
        body += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 0, len(body), 2835, 2835, 16, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + body)


def write_cursor(path):
    size, hx, hy = 32, 9, 9
    black = set()
    white = set()
    for y in range(size):
        for x in range(size):
            d2 = (x - hx) ** 2 + (y - hy) ** 2
            if 36 <= d2 <= 56:
                black.add((x, y))
            elif 25 <= d2 < 36 or 56 < d2 <= 70:
                white.add((x, y))
    for d in range(-9, 10):
        for (x, y) in ((hx + d, hy), (hx, hy + d)):
            if 0 <= x < size and 0 <= y < size:
                black.add((x, y))
                white.discard((x, y))
    xor_rows, and_rows = bytearray(), bytearray()
    for y in range(size - 1, -1, -1):
        xor_bits = and_bits = 0
        for x in range(size):
            bit = 1 << (31 - x)
            if (x, y) in white:
                xor_bits |= bit
            elif (x, y) not in black:
                and_bits |= bit
        xor_rows += struct.pack(">I", xor_bits)
        and_rows += struct.pack(">I", and_bits)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, len(xor_rows) + len(and_rows), 0, 0, 2, 0)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = info + palette + xor_rows + and_rows
    directory = struct.pack("<HHH", 0, 2, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, hx, hy, len(image), 22)
    with open(path, "wb") as f:
        f.write(directory + image)


os.makedirs(RES, exist_ok=True)
write_bmp4(os.path.join(RES, "target.bmp"), window_picture(True))
write_bmp4(os.path.join(RES, "target_empty.bmp"), window_picture(False))
write_bmp4(os.path.join(RES, "target_disabled.bmp"), greyed(window_picture(True)))
write_cursor(os.path.join(RES, "target.cur"))
