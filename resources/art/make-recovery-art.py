#!/usr/bin/env python3
"""Writes the art of the recovery pages in the palette of make-art.py: the volume and physical-device pictures of
the device list (icons 152, 153) and of the resume list (168, 169), 48 x 48 on a transparent background; the check
boxes of the file-type tree (bitmap 154: four 16 x 16 cells, empty, unchecked, mixed, checked, on the mask colour
magenta, with square corners so that no edge blends into it); and the candidate list's partition icon (icon 158,
16 x 16). Run: python3 resources/art/make-recovery-art.py"""

import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_art", os.path.join(HERE, "make-art.py"))
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)

MAGENTA = "#FF00FF"


def volume_picture(p, badge=""):
    """A volume: one slice of a disk, its partition band highlighted."""
    defs = art.vgrad(p + "case", [(0, "#9FB0C8"), (1, "#5B6D88")])
    body = (f'<rect x="4.5" y="12.5" width="39" height="23" rx="4" fill="url(#{p}case)" stroke="#2B3F5C" stroke-width="1.5"/>'
            f'<rect x="8" y="16" width="22" height="16" rx="2" fill="#F2F7FF" stroke="{art.BLUE}" stroke-width="1.2"/>'
            f'<rect x="8" y="16" width="9" height="16" rx="2" fill="{art.GREEN}" fill-opacity="0.85"/>'
            f'<rect x="34" y="28" width="5" height="2.5" rx="1" fill="#7FE0A8"/>')
    return defs, body + badge


def device_picture(p, badge=""):
    """A whole disk: the drive with its platter."""
    defs = art.vgrad(p + "drive", [(0, "#8A9BB3"), (1, "#4F607A")])
    body = (f'<rect x="6.5" y="6.5" width="35" height="35" rx="4" fill="url(#{p}drive)" stroke="#2B3F5C" stroke-width="1.5"/>'
            f'<circle cx="24" cy="22" r="11.5" fill="#D3DCE8" stroke="#33455F" stroke-width="1"/>'
            f'<circle cx="24" cy="22" r="6.5" fill="none" stroke="#9AA9BE" stroke-width="1"/>'
            f'<circle cx="24" cy="22" r="2.2" fill="#33455F"/>'
            f'<path d="M33 12 L27 21" stroke="#F2F7FF" stroke-width="2" stroke-linecap="round"/>'
            f'<rect x="31" y="36" width="6" height="2.5" rx="1" fill="#7FE0A8"/>')
    return defs, body + badge


def clock_badge():
    return (f'<circle cx="38" cy="38" r="8.5" fill="#FFFFFF" stroke="{art.BLUE}" stroke-width="2"/>'
            f'<path d="M38 33.5 V38 L41 40" fill="none" stroke="{art.BLUE}" stroke-width="1.8" stroke-linecap="round" '
            f'stroke-linejoin="round"/>')


def picture(p):
    defs, body = p
    return art.svg(48, 48, body, defs)


def check_boxes():
    cells = []
    for i in range(4):
        x = i * 16
        if i == 0:
            continue
        box = (f'<rect x="{x + 1.5}" y="1.5" width="13" height="13" fill="#FFFFFF" stroke="{art.INK}" '
               f'stroke-width="1"/>')
        if i == 2:
            box += f'<rect x="{x + 4.5}" y="4.5" width="7" height="7" fill="{art.BLUE}"/>'
        if i == 3:
            box += (f'<path d="M{x + 4} 8.2 L{x + 7} 11.2 L{x + 12.2} 4.8" fill="none" stroke="{art.GREEN}" '
                    f'stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>')
        cells.append(box)
    return art.svg(64, 16, f'<rect width="64" height="16" fill="{MAGENTA}"/>' + "".join(cells))


def partition_icon():
    body = (f'<rect x="1.5" y="4.5" width="13" height="8" rx="1.5" fill="#7688A3" stroke="#2B3F5C" stroke-width="1"/>'
            f'<rect x="3" y="6" width="5" height="5" fill="{art.GREEN}"/>'
            f'<rect x="11" y="9.5" width="2" height="1.2" fill="#7FE0A8"/>')
    return art.svg(16, 16, body)


def main():
    art.write("icon", "152.svg", picture(volume_picture("v")))
    art.write("icon", "153.svg", picture(device_picture("d")))
    art.write("icon", "168.svg", picture(volume_picture("rv", clock_badge())))
    art.write("icon", "169.svg", picture(device_picture("rd", clock_badge())))
    art.write("bitmap", "154.svg", check_boxes())
    art.write("icon", "158.svg", partition_icon())


if __name__ == "__main__":
    main()
