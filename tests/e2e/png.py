"""Reads an 8-bit RGB or RGBA PNG file back into rows of (r, g, b) tuples,
for the tests that check a saved picture. Only what a PNG writer may
produce for such a picture: every filter type, one or more IDAT chunks."""

import struct
import zlib


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path, alpha=False):
    """Rows of (r, g, b) tuples, or with `alpha` of (r, g, b, a) (255 where
    the file has no alpha channel)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        crc = struct.unpack(">I", data[at + 8 + length : at + 12 + length])[0]
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unsupported PNG: depth {depth}, colour type {colour}")
    n = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * n
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1) : (y + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - n] if i >= n else 0
            b = previous[i]
            c = previous[i - n] if i >= n else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 0xFF
            elif kind == 2:
                cur[i] = (cur[i] + b) & 0xFF
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                cur[i] = (cur[i] + _paeth(a, b, c)) & 0xFF
        if alpha:
            rows.append(
                [
                    tuple(cur[x * n : x * n + 3]) + ((cur[x * n + 3] if n == 4 else 255),)
                    for x in range(width)
                ]
            )
        else:
            rows.append([tuple(cur[x * n : x * n + 3]) for x in range(width)])
        previous = cur
    return rows
