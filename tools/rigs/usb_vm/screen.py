"""The guest's screen as Xvfb keeps it in its -fbdir file (XWD), read without any X client, and
written out as PNG for a person to look at."""

import struct
import zlib


class Screen:
    def __init__(self, xwd):
        header = struct.unpack(">25I", xwd[:100])
        self.width, self.height = header[4], header[5]
        byte_order, bits = header[7], header[11]
        self.stride = header[12]
        if bits not in (24, 32):
            raise ValueError(f"xwd: {bits} bits per pixel")
        self.bytes = bits // 8
        self.msb_first = byte_order == 1
        offset = header[0] + 12 * header[19]
        self.data = xwd[offset:offset + self.stride * self.height]

    def pixel(self, x, y):
        at = y * self.stride + x * self.bytes
        if self.msb_first:
            r, g, b = self.data[at + self.bytes - 3:at + self.bytes]
        else:
            b, g, r = self.data[at:at + 3]
        return (r << 16) | (g << 8) | b

    def count(self, colour, left=0, top=0, width=None, height=None):
        width = self.width - left if width is None else width
        height = self.height - top if height is None else height
        return sum(1 for y in range(top, top + height) for x in range(left, left + width)
                   if self.pixel(x, y) == colour)

    def png(self):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                rows += self.pixel(x, y).to_bytes(3, "big")

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body)))
        return (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


BUTTON = 0x2ECC71  # the port button's face, and the status text while connected
LABEL = 0xFFFFFF  # the status text otherwise
DOT = 0xC8FFD0
PLOT = 0x1D4F2F
TOOLBAR = 0x202020


def strip_status(screen, window):
    """What the strip right of the port button shows: the pixels of its text that are tinted
    green and those that are white or grey.
    window is (left, top, width, height); the strip is the window's bottom 34 rows."""
    left, top, width, height = window
    row = top + height - 16
    x = left
    while x < left + width and screen.pixel(x, row) != BUTTON:
        x += 1
    # The button ends where the strip's own colour runs on for a few pixels.
    run = 0
    while x < left + width and run < 3:
        run = run + 1 if screen.pixel(x, row) == TOOLBAR else 0
        x += 1
    green = white = 0
    for y in range(top + height - 34, top + height):
        for column in range(x, left + width):
            pixel = screen.pixel(column, y)
            r, g, b = pixel >> 16, (pixel >> 8) & 0xFF, pixel & 0xFF
            # The text is smoothed into the strip: tell its pixels by their tint.
            if g - r > 40 and g - b > 20:
                green += 1
            elif max(r, g, b) - min(r, g, b) < 16 and r > 0x60:
                white += 1
    return green, white


def dark(pixel):
    return ((pixel >> 16) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) < 3 * 0x80


def text_lines(screen, area):
    """The rows of dark text in area (left, top, width, height): (first row, rows) a line."""
    left, top, width, height = area
    lines, start = [], None
    for y in range(top, top + height):
        inked = any(dark(screen.pixel(x, y)) for x in range(left, left + width))
        if inked and start is None:
            start = y
        elif not inked and start is not None:
            lines.append((start, y - start))
            start = None
    return lines


def differing_places(screen, area, first, second):
    """How many separate places two text lines of the same height differ in, left to right:
    runs of differing columns, a run ending after a gap of more than 6 columns."""
    left, _, width, _ = area
    rows = min(first[1], second[1])
    columns = [x for x in range(left, left + width)
               if any(dark(screen.pixel(x, first[0] + dy)) != dark(screen.pixel(x, second[0] + dy))
                      for dy in range(rows))]
    places, last = 0, None
    for x in columns:
        if last is None or x - last > 6:
            places += 1
        last = x
    return places
