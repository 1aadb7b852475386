"""Draws the icon of zephronix_manager.exe, which Apps & features shows beside the driver's entry,
and writes it as a Windows icon file (the build runs this; app/resources.rc takes the result):

    draw_icon.py OUTPUT.ico

A steering wheel, the device the driver serves: a dark rim, three orange spokes and a hub, on a
transparent ground. Each size is drawn from the same shapes, smoothed by sampling every pixel on a
4 x 4 grid: 16, 24, 32 and 48 pixels as 32-bit bitmaps with alpha, 256 as PNG, as Windows' own
icons are stored. The output depends on nothing but this script."""
import math
import struct
import sys
import zlib

RIM = (0x1F, 0x2A, 0x44)
SPOKES = (0xE8, 0x53, 0x2B)
SAMPLES = 4
SIZES = (16, 24, 32, 48, 256)
PNG_FROM = 256  # sizes from here on are stored as PNG


def colour_at(x, y):
    """The colour of the drawing at (X, Y), in a square from -1 to 1, or None outside it."""
    r = math.hypot(x, y)
    if 0.72 <= r <= 0.95:
        return RIM
    if r <= 0.24:
        return SPOKES
    if r < 0.72:
        # Spokes to the left, the right and down, each 0.18 wide.
        if abs(y) <= 0.09 or (y > 0 and abs(x) <= 0.09):
            return SPOKES
    return None


def pixels(size):
    """Rows of (red, green, blue, alpha), top row first."""
    rows = []
    for row in range(size):
        line = []
        for column in range(size):
            hits = []
            for i in range(SAMPLES):
                for j in range(SAMPLES):
                    x = (column + (j + 0.5) / SAMPLES) / size * 2 - 1
                    y = (row + (i + 0.5) / SAMPLES) / size * 2 - 1
                    colour = colour_at(x, y)
                    if colour:
                        hits.append(colour)
            if not hits:
                line.append((0, 0, 0, 0))
                continue
            red, green, blue = (round(sum(c[k] for c in hits) / len(hits)) for k in range(3))
            line.append((red, green, blue, round(255 * len(hits) / SAMPLES ** 2)))
        rows.append(line)
    return rows


def bitmap(size):
    """A 32-bit icon image: its header, the colour rows bottom up and the mask (set where clear)."""
    rows = pixels(size)
    mask_stride = ((size + 31) // 32) * 4
    colour = b"".join(bytes((b, g, r, a)) for line in reversed(rows) for r, g, b, a in line)
    mask = b""
    for line in reversed(rows):
        bits = bytearray(mask_stride)
        for column, (_, _, _, alpha) in enumerate(line):
            if alpha == 0:
                bits[column // 8] |= 0x80 >> (column % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def png(size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(v for p in line for v in p) for line in pixels(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon():
    images = [png(size) if size >= PNG_FROM else bitmap(size) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for size, image in zip(SIZES, images):
        side = size % 256  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + b"".join(images)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(icon())
