#!/usr/bin/env python3
"""Writes the art of the file browser: the sort arrows (bitmap 166), the folder icons (155 closed, 156 open), the
lost-folder mark (157) and the deleted-file icon (159); the check boxes (bitmap 154) and the root's icon (158) are
those of make-recovery-art.py. The arrows are pixel art on magenta, the colour that is keyed out, so that no edge
blends into it. Uses the palette and helpers of make-art.py. Run it from anywhere:
python3 resources/art/make-browser-art.py"""

import importlib.util
import os

_spec = importlib.util.spec_from_file_location("make_art", os.path.join(os.path.dirname(__file__), "make-art.py"))
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)

MAGENTA = "#FF00FF"


def rects(pixels, color):
    """Horizontal runs of one colour: pixels is a list of (x, y, width)."""
    return "".join(f'<rect x="{x}" y="{y}" width="{w}" height="1" fill="{color}"/>' for x, y, w in pixels)


def arrow_strip():
    """Two cells of 15 x 15: cell 0 a downward triangle, cell 1 an upward one, 9 px wide and 5 px high."""
    body = f'<rect x="0" y="0" width="30" height="15" fill="{MAGENTA}"/>'
    down = [(3 + i, 5 + i, 9 - 2 * i) for i in range(5)]
    up = [(15 + 3 + i, 9 - i, 9 - 2 * i) for i in range(5)]
    body += rects(down, art.INK) + rects(up, art.INK)
    return art.svg(30, 15, body)


def folder(open_folder):
    back = '<path d="M1.5 3.5 H6 L7.5 5 H14.5 V13.5 H1.5 Z" fill="#E9B949" stroke="#A67C1E" stroke-width="1"/>'
    if open_folder:
        front = '<path d="M1.5 13.5 L3.5 7.5 H15.5 L13.5 13.5 Z" fill="#F8D774" stroke="#A67C1E" stroke-width="1"/>'
    else:
        front = '<path d="M1.5 6.5 H14.5 V13.5 H1.5 Z" fill="#F5CD5C" stroke="#A67C1E" stroke-width="1"/>'
    return art.svg(16, 16, back + front)


def lost_mark():
    """Drawn over a folder icon: a small question badge in the lower right corner."""
    body = (f'<circle cx="11.5" cy="11.5" r="4" fill="{art.AMBER}" stroke="#FFFFFF" stroke-width="1"/>'
            '<path d="M10 10.2 Q10 8.8 11.5 8.8 Q13 8.8 13 10.1 Q13 11 11.6 11.5 V12.3" fill="none" stroke="#FFFFFF" '
            'stroke-width="1.1" stroke-linecap="round"/><circle cx="11.6" cy="14" r="0.6" fill="#FFFFFF"/>')
    return art.svg(16, 16, body)


def deleted_file():
    body = (f'<path d="M3.5 1.5 H9.5 L12.5 4.5 V14.5 H3.5 Z" fill="#FFFFFF" stroke="{art.BLUE}" stroke-width="1"/>'
            f'<path d="M9.5 1.5 V4.5 H12.5" fill="#D5E2F6" stroke="{art.BLUE}" stroke-width="1"/>'
            '<path d="M5 7 H11 M5 9 H11 M5 11 H9" stroke="#9DB5D8" stroke-width="1"/>')
    return art.svg(16, 16, body)


def main():
    art.write("bitmap", "166.svg", arrow_strip())
    art.write("icon", "155.svg", folder(False))
    art.write("icon", "156.svg", folder(True))
    art.write("icon", "157.svg", lost_mark())
    art.write("icon", "159.svg", deleted_file())


if __name__ == "__main__":
    main()
