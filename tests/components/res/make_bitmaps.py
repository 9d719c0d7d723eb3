#!/usr/bin/env python3
"""Writes the small BMP files that the container tests carry as resources. Run it from this
folder after changing a picture.

corner24.bmp: 4 x 3, 24 bits; red top-left, lime top-right, blue bottom-left, the rest white,
so a reader that turns rows or swaps channels is caught.
halves4.bmp: 8 x 2, 4 bits with a 16-colour table; left half colour 1 (maroon), right half
colour 2 (green)."""
import struct

WHITE, RED, LIME, BLUE = (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255)


def bmp(width, height, bits, palette, rows):
    """rows: top row first; 24-bit rows hold (r, g, b) tuples, others colour indexes."""
    stride = (width * bits + 31) // 32 * 4
    data = b""
    for row in reversed(rows):
        if bits == 24:
            line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        else:
            line = bytes((row[x] << 4) | row[x + 1] for x in range(0, width, 2))
        data += line + b"\0" * (stride - len(line))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 0, 0,
                       len(palette), 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info + table + data


def main():
    corner = [[RED, WHITE, WHITE, LIME], [WHITE] * 4, [BLUE, WHITE, WHITE, WHITE]]
    with open("corner24.bmp", "wb") as f:
        f.write(bmp(4, 3, 24, [], corner))
    vga = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    halves = [[1] * 4 + [2] * 4] * 2
    with open("halves4.bmp", "wb") as f:
        f.write(bmp(8, 2, 4, vga, halves))


if __name__ == "__main__":
    main()
