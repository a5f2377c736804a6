"""Draws the programs' icons from their own picture: the triangle of the frame,
its flat side on top as in the window, outlined in yellow, with the
Sierpinski pattern the walk builds inside it, in the palette's colours:
each program of cmake/programs.cmake in its own, its marks' (INK) on its
triangle's fill (FILL), as its program.cmake names them.

Each size is drawn at its own size with the pattern as deep as that size
shows clearly. Outside the triangle is transparent, and only its outer edge
is smoothed (in the alpha channel), so every visible colour is a palette
colour. The same picture goes to:

- Windows: windows/PROGRAM.ico, with the sizes Windows asks for, 16, 32, 48
  and 256 pixels, the small ones as 32-bit bitmaps, 256 as PNG;
- Linux desktops: the hicolor icon theme's PNG files, 16 to 256 pixels
  (linux/icons/hicolor/NxN/apps/PROGRAM.png), the window's own icon being
  the 64-pixel one, and a scalable SVG (hicolor/scalable/apps/PROGRAM.svg)
  drawn from the same shapes.

The same script writes the same bytes every time: the files are checked in,
and `--check` compares what it would write with the files there (exit
status 1 when they differ). Usage: icons.py [--check] [WINDOWS_DIR
[LINUX_ICONS_DIR]] (default: windows/ and linux/icons/ beside this script's
folder)."""

import os
import struct
import sys
import zlib

import programs as listed

BLACK = (0, 0, 0)
RED = (168, 0, 0)
YELLOW = (252, 252, 84)
WHITE = (252, 252, 252)

# The palette's colours by the names program.cmake gives them.
COLOURS = {"black": BLACK, "red": RED, "yellow": YELLOW, "white": WHITE}
ROOT = listed.ROOT


def programs():
    """{program: (pattern, holes)} in the order of cmake/programs.cmake: the
    pattern in the colour of the program's marks, the holes in its
    triangle's fill. The outline is yellow in all."""
    return {
        name: (COLOURS[listed.fact(name, "INK")], COLOURS[listed.fact(name, "FILL")])
        for name in listed.names()
    }


# Size in pixels: how many times the triangle is divided (its smallest
# parts about 8 pixels wide).
DEPTHS = {16: 1, 22: 1, 24: 1, 32: 2, 48: 3, 64: 3, 128: 4, 256: 5}
WINDOWS_SIZES = (16, 32, 48, 256)
SVG_SIZE, SVG_DEPTH = 256, 5
SAMPLES = 4  # per pixel and axis, for the edge's coverage


def barycentric(x, y, size):
    """(a, b, c) of point (x, y) in the icon's triangle: corners top left,
    top right and bottom middle; all three in 0..1 inside it."""
    height = size * 346 / 400
    top = (size - height) / 2
    c = (y - top) / height
    b = x / size - c / 2
    return 1 - b - c, b, c


def colour_at(a, b, c, depth, size, pattern, holes):
    """The colour of a point inside the triangle."""
    # The outline's width over the triangle's height (0.866 of its side), in
    # which unit a coordinate is the distance from the opposite side.
    outline = max(1.0, size / 32) / (size * 346 / 400)
    if min(a, b, c) < outline:
        return YELLOW
    for _ in range(depth):
        if a < 0.5 and b < 0.5 and c < 0.5:
            return holes
        # Into the corner's half-size triangle.
        if a >= 0.5:
            a, b, c = 2 * a - 1, 2 * b, 2 * c
        elif b >= 0.5:
            a, b, c = 2 * a, 2 * b - 1, 2 * c
        else:
            a, b, c = 2 * a, 2 * b, 2 * c - 1
    return pattern


def draw(size, depth, pattern, holes):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            inside = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    a, b, c = barycentric(
                        px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, size
                    )
                    inside += min(a, b, c) >= 0
            a, b, c = barycentric(px + 0.5, py + 0.5, size)
            # A pixel whose centre is just outside takes the nearest inside colour.
            clamp = [max(v, 0.0) for v in (a, b, c)]
            total = sum(clamp)
            colour = colour_at(*(v / total for v in clamp), depth, size, pattern, holes)
            row.append((*colour, round(255 * inside / SAMPLES**2)))
        rows.append(row)
    return rows


def png(rows):
    def chunk(kind, data):
        return (
            struct.pack(">I", len(data))
            + kind
            + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        )

    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def bitmap(rows):
    """An icon's 32-bit DIB: the header (twice the height, for the mask),
    the BGRA rows bottom up, then the 1-bit mask, transparent where alpha is 0."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def icon(pattern, holes):
    images = []
    for size in WINDOWS_SIZES:
        rows = draw(size, DEPTHS[size], pattern, holes)
        images.append((size, png(rows) if size >= 256 else bitmap(rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def svg(pattern, holes):
    """The picture as SVG shapes: the triangle in yellow, and inside its
    outline (as wide as the PNG files have it at the SVG's size) the
    pattern's colour with the holes of every depth over it, each cut to the
    inside so that nothing but yellow meets the smoothed outer edge."""
    size = SVG_SIZE
    height = size * 346 / 400
    top = (size - height) / 2
    corners = ((0.0, top), (float(size), top), (size / 2, top + height))

    def point(a, b, c):
        return tuple(a * p + b * q + c * r for p, q, r in zip(*corners))

    def polygon(points):
        return " ".join(f"{x:.3f},{y:.3f}".replace(".000", "") for x, y in points)

    def hex_colour(colour):
        return "#%02x%02x%02x" % colour

    t = max(1.0, size / 32) / height  # the outline's width, as in colour_at

    def inside(shape):
        """The part of `shape` (corners in the triangle's own coordinates)
        inside the outline: clipped by each of a, b, c >= t in turn."""
        for axis in range(3):
            kept = []
            for p, q in zip(shape, shape[1:] + shape[:1]):
                if p[axis] >= t:
                    kept.append(p)
                if (p[axis] >= t) != (q[axis] >= t):
                    f = (t - p[axis]) / (q[axis] - p[axis])
                    kept.append(tuple(u + f * (v - u) for u, v in zip(p, q)))
            shape = kept
        return shape

    hole_shapes = []

    def divide(a, b, c, depth):
        # a, b, c: the part's corners in the triangle's own coordinates.
        if depth == 0:
            return
        ab, bc, ca = (tuple((u + v) / 2 for u, v in zip(p, q)) for p, q in ((a, b), (b, c), (c, a)))
        hole = inside([ab, bc, ca])
        if len(hole) >= 3:  # not wholly under the outline
            hole_shapes.append(polygon(point(*v) for v in hole))
        for part in ((a, ab, ca), (ab, b, bc), (ca, bc, c)):
            divide(*part, depth - 1)

    divide((1, 0, 0), (0, 1, 0), (0, 0, 1), SVG_DEPTH)
    outer = polygon(corners)
    inner = polygon(point(*v) for v in inside([(1, 0, 0), (0, 1, 0), (0, 0, 1)]))
    lines = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
        f'viewBox="0 0 {size} {size}">',
        f'<polygon fill="{hex_colour(YELLOW)}" points="{outer}"/>',
        f'<polygon fill="{hex_colour(pattern)}" points="{inner}"/>',
        f'<g fill="{hex_colour(holes)}">',
    ]
    lines += [f'<polygon points="{shape}"/>' for shape in hole_shapes]
    lines += ["</g>", "</svg>"]
    return ("\n".join(lines) + "\n").encode()


def files(windows_dir, icons_dir):
    """(path, bytes) of every file the script writes."""
    out = []
    for name, (pattern, holes) in programs().items():
        out.append((os.path.join(windows_dir, name + ".ico"), icon(pattern, holes)))
        for size, depth in DEPTHS.items():
            out.append(
                (
                    os.path.join(icons_dir, "hicolor", f"{size}x{size}", "apps", name + ".png"),
                    png(draw(size, depth, pattern, holes)),
                )
            )
        out.append(
            (
                os.path.join(icons_dir, "hicolor", "scalable", "apps", name + ".svg"),
                svg(pattern, holes),
            )
        )
    return out


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    windows_dir = args[0] if args else os.path.join(ROOT, "windows")
    icons_dir = args[1] if len(args) > 1 else os.path.join(ROOT, "linux", "icons")
    status = 0
    for path, data in files(windows_dir, icons_dir):
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except FileNotFoundError:
                same = False
            if not same:
                print(f"{path} is not what scripts/icons.py draws")
                status = 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            print(path)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
