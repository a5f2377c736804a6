"""Draws the web page's icons from the programs' own icon picture
(scripts/icons.py, which draws the Windows icons): the tab's icon of each
program, icons/PROGRAM-32.png, and the installed page's, the first
program's icons/PROGRAM-192.png, all PNG with a transparent outside.
Usage: page_icons.py DIR (the page's folder)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import icons  # noqa: E402

# Size in pixels: how many times the triangle is divided.
PAGE_SIZES = {32: 2, 192: 5}


def main(argv):
    if len(argv) != 1:
        print("usage: page_icons.py DIR", file=sys.stderr)
        return 2
    folder = os.path.join(argv[0], "icons")
    os.makedirs(folder, exist_ok=True)
    programs = icons.programs()
    first = next(iter(programs))
    for name, (pattern, holes) in programs.items():
        for size, depth in PAGE_SIZES.items():
            if size > 32 and name != first:
                continue
            with open(os.path.join(folder, f"{name}-{size}.png"), "wb") as f:
                f.write(icons.png(icons.draw(size, depth, pattern, holes)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
