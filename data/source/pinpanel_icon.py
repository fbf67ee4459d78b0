#!/usr/bin/env python3
"""Draws the pin panel's icon (tool/icons/pinpanel_<size>.png, sizes 48, 128 and 256).

A board seen from above with a row of pin squares, some switched high (red), the others
low (green), a chip, and a pointer on one of the squares. The script writes an ImageMagick
vector script (MVG) on a 256 x 256 canvas, renders it four times larger and scales it down
to each installed size:

    python3 data/source/pinpanel_icon.py            # writes tool/icons/pinpanel_*.png
    python3 data/source/pinpanel_icon.py --mvg      # prints the vector script only
"""

import os
import subprocess
import sys

CANVAS = 256
OVERSAMPLE = 4
SIZES = (48, 128, 256)

BOARD = "#1b5a3c"
BOARD_EDGE = "#0f3d27"
TRACE = "#2a7350"
HEADER = "#1c1c1c"
HIGH = "#e03a2f"           # the panel's colour of a pin driven high
LOW = "#2fbf4a"            # and of a pin driven low
CHIP = "#222326"
LEG = "#b9bcc2"
POINTER = "#ffffff"
POINTER_EDGE = "#111111"

# The pin squares: left edges and levels.
SQUARES = [(40, True), (76, False), (112, True), (148, False), (184, False)]
SQUARE_TOP, SQUARE_SIZE = 62, 32


def mvg():
    s = OVERSAMPLE
    lines = [f"affine {s} 0 0 {s} 0 0"]

    def fill(colour, stroke="none", width=1):
        lines.extend([f"fill '{colour}'", f"stroke '{stroke}'", f"stroke-width {width}"])

    fill(BOARD_EDGE)
    lines.append("roundrectangle 16,28 240,228 22,22")
    fill(BOARD)
    lines.append("roundrectangle 22,34 234,222 18,18")
    fill("none", TRACE, 6)
    lines.append("stroke-linecap round")
    lines.append("path 'M 52 96 V 150 H 104 M 204 96 V 132 H 160 M 128 96 V 120'")
    fill(HEADER)
    lines.append("roundrectangle 34,56 222,100 4,4")
    for x, high in SQUARES:
        fill(HIGH if high else LOW)
        lines.append(f"rectangle {x},{SQUARE_TOP} {x + SQUARE_SIZE},{SQUARE_TOP + SQUARE_SIZE}")
    fill(LEG)
    for x in (112, 126, 140):
        lines.append(f"rectangle {x},140 {x + 6},150")
        lines.append(f"rectangle {x},196 {x + 6},206")
    fill(CHIP)
    lines.append("roundrectangle 104,148 154,198 4,4")
    fill("#5a5b60")
    lines.append("circle 114,158 117.5,158")
    fill(POINTER, POINTER_EDGE, 4)
    lines.append("stroke-linejoin round")
    lines.append("path 'M 132 82 L 132 128 L 143 117 L 151 135 L 159 131 L 151 113 L 166 113 Z'")
    return "\n".join(lines) + "\n"


def main():
    script = mvg()
    if "--mvg" in sys.argv[1:]:
        sys.stdout.write(script)
        return
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    out_dir = os.path.join(root, "tool", "icons")
    os.makedirs(out_dir, exist_ok=True)
    big = CANVAS * OVERSAMPLE
    for size in SIZES:
        out = os.path.join(out_dir, f"pinpanel_{size}.png")
        subprocess.run(
            ["convert", "-size", f"{big}x{big}", "xc:none", "-draw", script,
             "-resize", f"{size}x{size}", "-depth", "8", "-strip", "-define", "png:exclude-chunks=date,time",
             out],
            check=True)
        print(f"pinpanel_icon: wrote {os.path.relpath(out, root)}")


if __name__ == "__main__":
    main()
