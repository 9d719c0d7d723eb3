#!/usr/bin/env python3
"""Writes hand.cur, the library's hand cursor (resource 16548): a 32 x 32 monochrome cursor
drawn from the picture below. '#' black, 'o' white, '.' the screen; the hot spot is the tip of
the pointing finger. Run it from this folder after changing the picture."""
import struct

PICTURE = """
.....##.........
....#oo#........
....#oo#........
....#oo#........
....#oo#........
....#oo###......
....#oo#oo###...
....#oo#oo#oo##.
.##.#oo#oo#oo#o#
#oo##oooooooo#o#
#ooo#oooooooooo#
.#oo#oooooooooo#
..#oooooooooooo#
..#ooooooooooo#.
...#oooooooooo#.
...#ooooooooo#..
....#oooooooo#..
....#ooooooo#...
.....#oooooo#...
.....#oooooo#...
.....########...
"""
HOT_SPOT = (5, 0)
SIZE = 32


def masks(rows):
    """The XOR and AND masks, top row first, 4 bytes a row."""
    xor_rows, and_rows = [], []
    for y in range(SIZE):
        line = rows[y] if y < len(rows) else ""
        xor_bits = and_bits = 0
        for x in range(SIZE):
            ch = line[x] if x < len(line) else "."
            bit = 1 << (31 - x)
            if ch == ".":
                and_bits |= bit
            elif ch == "o":
                xor_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    return xor_rows, and_rows


def main():
    rows = [r for r in PICTURE.strip("\n").split("\n")]
    xor_rows, and_rows = masks(rows)
    # The bitmap is stored bottom-up; its height counts both masks.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<8B", 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, HOT_SPOT[0], HOT_SPOT[1], len(image), 6 + 16)
    with open("hand.cur", "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    main()
