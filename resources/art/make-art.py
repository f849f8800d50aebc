#!/usr/bin/env python3
"""Writes the program's SVG art (resources/bitmap, resources/icon, resources/cursor) at the pixel sizes the
program draws it at, and its two short button sounds (resources/wave). One palette and one set of icons serve
every picture, so the skins stay consistent. Run it from anywhere: python3 resources/art/make-art.py"""

import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)

# The palette.
PAGE = "#EAF0FE"         # the dialogs' background, RGB(234,240,254)
NAVY_TOP = "#1F4878"     # banner, top
NAVY = "#163A66"         # banner behind the tabs
BAND = "#0E2746"         # banner's bottom band, behind the module caption
INK = "#1B3556"          # dark text
MUTED = "#5D6F88"        # secondary text
BLUE = "#2E64A6"         # outlines and accents
GREEN = "#2E9E6B"        # recovered, safe
AMBER = "#F2A93B"        # found
FONT = 'font-family="DejaVu Sans"'


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" version="1.2" '
            f'baseProfile="tiny" width="{width}" height="{height}" viewBox="0 0 {width} {height}">\n'
            f'<defs>{defs}</defs>\n{body}\n</svg>\n')


def vgrad(gid, stops, y1=0, y2=1, units="objectBoundingBox"):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="{gid}" x1="0" y1="{y1}" x2="0" y2="{y2}" gradientUnits="{units}">{s}</linearGradient>'


def write(folder, name, text):
    path = os.path.join(OUT, folder, name)
    with open(path, "w") as f:
        f.write(text)


# ---------------------------------------------------------------------------------------------- icons, 48 x 48
def up_badge(cx, cy):
    return (f'<circle cx="{cx}" cy="{cy}" r="10" fill="{GREEN}" stroke="#FFFFFF" stroke-width="2"/>'
            f'<path d="M{cx} {cy-6} L{cx+5} {cy-0.5} H{cx+1.8} V{cy+5.5} H{cx-1.8} V{cy-0.5} H{cx-5} Z" fill="#FFFFFF"/>')


def icon_undelete(p):
    return (vgrad(p + "sheet", [(0, "#FFFFFF"), (1, "#E9F0FB")]),
            f'<path d="M11 5 H29 L37 13 V41 Q37 43 35 43 H13 Q11 43 11 41 Z" fill="url(#{p}sheet)" stroke="{BLUE}" '
            f'stroke-width="1.5" stroke-linejoin="round"/>'
            f'<path d="M29 5 V13 H37" fill="#D5E2F6" stroke="{BLUE}" stroke-width="1.5" stroke-linejoin="round"/>'
            f'<path d="M16 19 H31 M16 24 H31 M16 29 H24" stroke="#9DB5D8" stroke-width="2" stroke-linecap="round"/>'
            + up_badge(34, 35))


def icon_advanced(p):
    return (vgrad(p + "drive", [(0, "#8A9BB3"), (1, "#4F607A")]),
            f'<rect x="4.5" y="11.5" width="32" height="27" rx="4" fill="url(#{p}drive)" stroke="#2B3F5C" stroke-width="1.5"/>'
            f'<circle cx="19" cy="24" r="9.5" fill="#D3DCE8" stroke="#33455F" stroke-width="1"/>'
            f'<circle cx="19" cy="24" r="5.5" fill="none" stroke="#9AA9BE" stroke-width="1"/>'
            f'<circle cx="19" cy="24" r="2" fill="#33455F"/>'
            f'<rect x="29" y="33" width="4" height="2" rx="1" fill="#7FE0A8"/>'
            f'<circle cx="32" cy="31" r="7.5" fill="#F2F7FF" fill-opacity="0.88" stroke="{BLUE}" stroke-width="3"/>'
            f'<path d="M37.5 36.5 L43 42" stroke="{BLUE}" stroke-width="4.5" stroke-linecap="round"/>')


def icon_deepscan(p):
    a = math.radians(-30)
    x, y = 24 + 19 * math.cos(a), 24 + 19 * math.sin(a)
    return (vgrad(p + "platter", [(0, "#F6F9FF"), (1, "#CFDDF4")]),
            f'<circle cx="24" cy="24" r="19" fill="url(#{p}platter)" stroke="{BLUE}" stroke-width="1.5"/>'
            f'<circle cx="24" cy="24" r="13.5" fill="none" stroke="#AFC4E6" stroke-width="1"/>'
            f'<circle cx="24" cy="24" r="8" fill="none" stroke="#AFC4E6" stroke-width="1"/>'
            f'<path d="M24 24 L24 5 A19 19 0 0 1 {x:.2f} {y:.2f} Z" fill="{GREEN}" fill-opacity="0.30"/>'
            f'<path d="M24 24 L{x:.2f} {y:.2f}" stroke="{GREEN}" stroke-width="2" stroke-linecap="round"/>'
            f'<circle cx="24" cy="24" r="3" fill="{BLUE}"/>'
            f'<circle cx="30.5" cy="11.5" r="2.2" fill="{AMBER}"/>'
            f'<circle cx="13" cy="31" r="2" fill="{AMBER}"/>'
            f'<circle cx="33" cy="31" r="1.8" fill="{AMBER}"/>')


def icon_resume(p):
    return (vgrad(p + "folder", [(0, "#FFD989"), (1, "#F0B03E")]),
            f'<path d="M5 13 Q5 11 7 11 H17 L21 15 H37 Q39 15 39 17 V37 Q39 39 37 39 H7 Q5 39 5 37 Z" fill="#DDA13A" '
            f'stroke="#A8741C" stroke-width="1.2" stroke-linejoin="round"/>'
            f'<path d="M5 19 H39 V37 Q39 39 37 39 H7 Q5 39 5 37 Z" fill="url(#{p}folder)" stroke="#A8741C" '
            f'stroke-width="1.2" stroke-linejoin="round"/>'
            f'<circle cx="35" cy="34" r="10" fill="#FFFFFF" stroke="{BLUE}" stroke-width="2.2"/>'
            f'<path d="M35 28.5 V34 L39 36.5" fill="none" stroke="{BLUE}" stroke-width="2" stroke-linecap="round" '
            f'stroke-linejoin="round"/>')


def star(cx, cy, r, color):
    s = r * 0.28
    return (f'<path d="M{cx} {cy-r} L{cx+s} {cy-s} L{cx+r} {cy} L{cx+s} {cy+s} L{cx} {cy+r} L{cx-s} {cy+s} '
            f'L{cx-r} {cy} L{cx-s} {cy-s} Z" fill="{color}"/>')


def icon_wizard(p, wand="#1D4170"):
    return ("",
            f'<path d="M9 40 L30 19" stroke="{wand}" stroke-width="5" stroke-linecap="round"/>'
            f'<path d="M28.5 20.5 L33 16" stroke="{AMBER}" stroke-width="5" stroke-linecap="round"/>'
            + star(37, 10, 6.5, AMBER) + star(22, 9, 3.5, AMBER) + star(41, 25, 3.5, AMBER))


def icon_update(p):
    return (vgrad(p + "globe", [(0, "#E3EEFF"), (1, "#A9C8F0")]),
            f'<circle cx="22" cy="22" r="15.5" fill="url(#{p}globe)" stroke="{BLUE}" stroke-width="1.5"/>'
            f'<ellipse cx="22" cy="22" rx="6.5" ry="15.5" fill="none" stroke="{BLUE}" stroke-width="1"/>'
            f'<path d="M6.5 22 H37.5 M9 14 H35 M9 30 H35" stroke="{BLUE}" stroke-width="1"/>'
            f'<circle cx="35" cy="35" r="10" fill="{GREEN}" stroke="#FFFFFF" stroke-width="2"/>'
            f'<path d="M35 41 L30 35.5 H33.2 V29.5 H36.8 V35.5 H40 Z" fill="#FFFFFF"/>')


def emblem(p, ring="#FFFFFF"):
    return (vgrad(p + "emb", [(0, "#4E8EDD"), (1, "#1F4A85")]),
            f'<circle cx="24" cy="24" r="20.5" fill="url(#{p}emb)" stroke="{ring}" stroke-width="2"/>'
            f'<circle cx="24" cy="24" r="14" fill="none" stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="1.5"/>'
            f'<circle cx="24" cy="24" r="8" fill="none" stroke="#FFFFFF" stroke-opacity="0.35" stroke-width="1.5"/>'
            f'<circle cx="24" cy="24" r="3" fill="#FFFFFF"/>' + up_badge(35, 35))


def place(icon, x, y, scale=1.0, opacity=None):
    defs, body = icon
    op = f' opacity="{opacity}"' if opacity is not None else ""
    sc = f" scale({scale})" if scale != 1.0 else ""
    return defs, f'<g transform="translate({x} {y}){sc}"{op}>{body}</g>'


# ------------------------------------------------------------------------------------------------- tile skins
TILE_STATES = {
    # fill top, fill bottom, border, border width, label colour, icon opacity, icon shift
    0: ("#FFFFFF", "#EDF2FA", "#C6D4EA", 1, INK, None, 0),
    1: ("#F7FAFF", "#DBE8FA", "#4F86CF", 1.5, "#123A6E", None, 0),
    2: ("#D3E1F5", "#C3D5F0", "#3566A8", 1.5, "#0F2F5A", None, 1),
    3: ("#F2F4F7", "#F2F4F7", "#D5DAE1", 1, "#9AA3AF", 0.35, 0),
}


def tile_skin(cell_w, cell_h, outside, icon_fn, label, icon_top, label_base):
    defs, body = "", f'<rect width="{4*cell_w}" height="{cell_h}" fill="{outside}"/>'
    for state in range(4):
        top, bottom, border, bw, ink, opacity, shift = TILE_STATES[state]
        x0 = state * cell_w
        gid = f"t{state}"
        defs += vgrad(gid, [(0, top), (1, bottom)])
        if state != 3:
            body += (f'<rect x="{x0+1.5}" y="2.5" width="{cell_w-3}" height="{cell_h-4}" rx="8" fill="#1D4170" '
                     f'fill-opacity="0.10"/>')
        body += (f'<rect x="{x0+1.5}" y="1.5" width="{cell_w-3}" height="{cell_h-4.5}" rx="8" fill="url(#{gid})" '
                 f'stroke="{border}" stroke-width="{bw}"/>')
        if state == 1:
            body += (f'<rect x="{x0+3}" y="3" width="{cell_w-6}" height="{cell_h-7.5}" rx="6.5" fill="none" '
                     f'stroke="#FFFFFF" stroke-opacity="0.8" stroke-width="1"/>')
        d, b = place(icon_fn(f"i{state}"), x0 + (cell_w - 48) // 2, icon_top + shift, opacity=opacity)
        defs += d
        body += b
        if label:
            body += (f'<text x="{x0 + cell_w/2}" y="{label_base + shift}" text-anchor="middle" {FONT} '
                     f'font-size="13" font-weight="bold" fill="{ink}">{label}</text>')
    return svg(4 * cell_w, cell_h, body, defs)


def button_skin(cell, border_h, states):
    """A push-button skin: the gradient lies in the top and bottom border rows only, so that a button of any size
    stretches and tiles flat colour."""
    defs, body = "", f'<rect width="{4*cell}" height="{cell}" fill="{PAGE}"/>'
    a, b = border_h / cell, (cell - border_h) / cell
    for state, (top, mid, bottom, stroke) in enumerate(states):
        gid = f"b{state}"
        defs += vgrad(gid, [(0, top), (a, mid), (b, mid), (1, bottom)])
        body += (f'<rect x="{state*cell+0.5}" y="0.5" width="{cell-1}" height="{cell-1}" rx="3.5" fill="url(#{gid})" '
                 f'stroke="{stroke}" stroke-width="1"/>')
    return svg(4 * cell, cell, body, defs)


def tab_skin():
    states = [("#F5F8FD", "#D6E1F1", "#8FA7CB"),
              ("#FFFFFF", "#E7EFFB", "#C9DBF5"),
              ("#4C8BDB", "#2A61AB", "#82B2EE"),
              ("#7A8AA2", "#6B7B93", "#5D6E86")]
    defs, body = "", f'<rect width="480" height="32" fill="{NAVY}"/>'
    for state, (top, bottom, stroke) in enumerate(states):
        defs += vgrad(f"g{state}", [(0, top), (1, bottom)])
        x0 = state * 120
        body += (f'<rect x="{x0+2.5}" y="0.5" width="115" height="31" rx="6" fill="url(#g{state})" stroke="{stroke}" '
                 f'stroke-width="1"/>')
        if state == 2:
            body += f'<path d="M{x0+8} 1.8 H{x0+112}" stroke="#FFFFFF" stroke-opacity="0.45" stroke-width="1"/>'
    return svg(480, 32, body, defs)


# ------------------------------------------------------------------------------------------ banner and bars
def banner_background(width):
    defs = vgrad("sky", [(0, NAVY_TOP), (66 / 104, NAVY), (1, NAVY)], 0, 104, "userSpaceOnUse")
    body = (f'<rect width="{width}" height="104" fill="url(#sky)"/>'
            f'<rect y="104" width="{width}" height="19" fill="{BAND}"/>'
            f'<rect y="104" width="{width}" height="1" fill="#2B5385"/>')
    return defs, body


def banner():
    defs, body = banner_background(519)
    d, b = place(emblem("e", ring="#9CC0EC"), 22, 13, 1.0)
    defs += d
    body += b
    body += (f'<text x="84" y="46" {FONT} font-size="30" font-weight="bold" fill="#FFFFFF">Vardamo</text>'
             f'<text x="86" y="63" {FONT} font-size="12" fill="#A9C7EE">Safe, read-only data recovery</text>')
    return svg(519, 123, body, defs)


def banner_end():
    defs, body = banner_background(113)
    for r in (18, 32, 46, 60, 74):
        body += (f'<circle cx="104" cy="34" r="{r}" fill="none" stroke="#FFFFFF" stroke-opacity="0.07" '
                 f'stroke-width="1.5"/>')
    body += f'<circle cx="104" cy="34" r="6" fill="#FFFFFF" fill-opacity="0.10"/>'
    # The rings stop short of the band and of the left edge, where the repeated strip meets this piece.
    body += f'<rect y="104" width="113" height="19" fill="{BAND}"/><rect y="104" width="113" height="1" fill="#2B5385"/>'
    body += f'<rect width="28" height="104" fill="url(#sky)"/>'
    return svg(113, 123, body, defs)


def status_tile():
    defs = vgrad("bar", [(0, "#F7F9FD"), (1, "#DFE7F2")])
    body = (f'<rect y="1" width="179" height="24" fill="url(#bar)"/>'
            f'<rect width="179" height="1" fill="#AFC0DA"/>')
    return svg(179, 25, body, defs)


# ------------------------------------------------------------------------------------------- start page art
MODULES = [("Undelete", icon_undelete, ("Files deleted", "by mistake")),
           ("Advanced", icon_advanced, ("Formatted, damaged", "or lost volumes")),
           ("Deep Scan", icon_deepscan, ("Files found by", "their own signatures")),
           ("Resume", icon_resume, ("A scan result", "saved earlier"))]


def start_picture():
    body = (f'<rect width="552" height="215" fill="{PAGE}"/>'
            f'<rect x="0.5" y="1.5" width="551" height="213" rx="10" fill="#1D4170" fill-opacity="0.06"/>'
            f'<rect x="0.5" y="0.5" width="551" height="213" rx="10" fill="#FFFFFF" stroke="#C3D3EC" stroke-width="1"/>'
            f'<text x="276" y="30" text-anchor="middle" {FONT} font-size="17" font-weight="bold" fill="{INK}">'
            f'Choose a recovery module</text>'
            f'<text x="276" y="47" text-anchor="middle" {FONT} font-size="11" fill="{MUTED}">'
            f'Pick the module that fits what happened to your files.</text>')
    for i, (_, _, lines) in enumerate(MODULES):
        cx = 24 + i * 131 + 53.5
        for k, line in enumerate(lines):
            body += (f'<text x="{cx}" y="{173 + 14*k}" text-anchor="middle" {FONT} font-size="10.5" '
                     f'fill="{MUTED}">{line}</text>')
    return svg(552, 215, body)


def corner_picture():
    body = f'<rect width="152" height="158" fill="{PAGE}"/>'
    fills = ["#E3EBFD", "#DAE5FB", "#D1DFF9", "#C8D8F6", "#BCCFF2"]
    for r, fill in zip((146, 118, 90, 62, 36), fills):
        body += f'<circle cx="152" cy="158" r="{r}" fill="{fill}"/>'
    body += f'<circle cx="152" cy="158" r="12" fill="#FFFFFF" stroke="#AFC4E6" stroke-width="1.5"/>'
    body += (f'<path d="M141 147 Q 118 128 101.5 116 T 67.5 86 T 31.5 56" fill="none" stroke="{BLUE}" '
             f'stroke-opacity="0.45" stroke-width="1.5" stroke-dasharray="3 4" stroke-linecap="round"/>')

    def doc(x, y, tick):
        s = (f'<g transform="translate({x} {y})">'
             f'<path d="M0.5 0.5 H13 L18.5 6 V23.5 H0.5 Z" fill="#FFFFFF" stroke="{BLUE}" stroke-width="1" '
             f'stroke-linejoin="round"/>'
             f'<path d="M13 0.5 V6 H18.5" fill="#D5E2F6" stroke="{BLUE}" stroke-width="1" stroke-linejoin="round"/>'
             f'<path d="M4 10.5 H15 M4 14.5 H15 M4 18.5 H10" stroke="#9DB5D8" stroke-width="1.5" stroke-linecap="round"/>')
        if tick:
            s += (f'<circle cx="17" cy="21" r="6" fill="{GREEN}" stroke="#FFFFFF" stroke-width="1.5"/>'
                  f'<path d="M14.2 21 L16.3 23.1 L20 19.2" fill="none" stroke="#FFFFFF" stroke-width="1.6" '
                  f'stroke-linecap="round" stroke-linejoin="round"/>')
        return s + "</g>"

    body += doc(92, 104, False) + doc(58, 74, False) + doc(22, 44, True)
    return svg(152, 158, body)


# ---------------------------------------------------------------------------------------------- icons, cursor
def app_icon():
    return svg(48, 48, *reversed(emblem("a")))


def wizard_header_icon():
    return svg(48, 48, *reversed(icon_wizard("w", wand="#DCE6F6")))


def hand_cursor():
    body = ('<path d="M9 15 V5 A2 2 0 0 1 13 5 V12 A2 2 0 0 1 17 12 V13 A2 2 0 0 1 21 13 V14.5 A1.75 1.75 0 0 1 24.5 14.5 '
            'V22 C24.5 26 22 28.5 18 28.5 H14 C11.5 28.5 10 27.5 8.5 25.5 L3.8 19 A1.8 1.8 0 0 1 6.6 16.8 L9 19.5 Z" '
            'fill="#FFFFFF" stroke="#000000" stroke-width="1.2" stroke-linejoin="round"/>'
            '<path d="M13 12 V17.5 M17 13 V17.5 M21 14.5 V17.5" stroke="#000000" stroke-width="0.9" stroke-linecap="round"/>')
    return svg(32, 32, body)


# --------------------------------------------------------------------------------------------------- sounds
def write_wave(name, partials, seconds, decay, volume):
    """A soft, short tone: the partials (frequency, weight) under an exponential decay, with a 2 ms fade-in so that
    it does not click."""
    rate = 22050
    count = int(rate * seconds)
    frames = bytearray()
    for i in range(count):
        t = i / rate
        envelope = math.exp(-t * decay) * min(1.0, t / 0.002)
        value = sum(w * math.sin(2 * math.pi * f * t) for f, w in partials)
        frames += struct.pack("<h", int(max(-1.0, min(1.0, value * envelope * volume)) * 32767))
    with wave.open(os.path.join(OUT, "wave", name), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def main():
    os.makedirs(os.path.join(OUT, "wave"), exist_ok=True)
    write_wave("144.wav", [(1320, 0.7), (2640, 0.15)], 0.035, 120, 0.18)   # hover: a light tick
    write_wave("145.wav", [(660, 0.7), (990, 0.25)], 0.060, 70, 0.30)      # click: a soft tap
    for folder in ("bitmap", "icon", "cursor"):
        os.makedirs(os.path.join(OUT, folder), exist_ok=True)
    write("bitmap", "130.svg", button_skin(28, 7, [("#5A90D6", "#2F63A8", "#24518C", "#1B3F6E"),
                                                   ("#74A5E4", "#3C74BF", "#2E5FA0", "#1E4A80"),
                                                   ("#1C416F", "#22508A", "#2A5C9B", "#163559"),
                                                   ("#C5CCD6", "#B3BBC7", "#A8B1BE", "#97A1AF")]))
    write("bitmap", "131.svg", button_skin(22, 5, [("#FFFFFF", "#EEF3FA", "#DCE5F2", "#9DB2D0"),
                                                   ("#6A9CE0", "#4A82CC", "#3868AE", "#2F5B99"),
                                                   ("#2C5896", "#3366A8", "#3B70B3", "#234A80"),
                                                   ("#F2F4F7", "#ECEFF3", "#E3E7EC", "#C7CDD6")]))
    for bitmap, (label, icon, _) in zip((136, 137, 135, 132), MODULES):
        write("bitmap", f"{bitmap}.svg", tile_skin(107, 95, "#FFFFFF", icon, label, 11, 79))
    write("bitmap", "149.svg", tile_skin(100, 100, PAGE, icon_wizard, "Wizard", 16, 84))
    write("bitmap", "162.svg", tile_skin(70, 71, PAGE, icon_update, None, 10, 0))
    write("bitmap", "134.svg", banner())
    write("bitmap", "155.svg", banner_end())
    write("bitmap", "141.svg", status_tile())
    write("bitmap", "142.svg", tab_skin())
    write("bitmap", "138.svg", start_picture())
    write("bitmap", "140.svg", corner_picture())
    write("icon", "165.svg", app_icon())
    write("icon", "164.svg", wizard_header_icon())
    write("cursor", "143.svg", hand_cursor())


if __name__ == "__main__":
    main()
