#!/usr/bin/env python3
"""Draws the board picture of the pin panel (data/arduino.png).

The picture is a generic microcontroller board seen from above, 800 x 600 pixels, drawn at
(0, 0) at its own size by the tool. The digital pin sockets sit exactly under the tool's pin
squares (15 x 15 at y 90; pin p at x = 570 - 20p for 2-7 and 550 - 20p for 8-13), the
"not ready" text (white, baseline at 545, 40) falls on empty dark board and the click text
(blue, baseline at 600, 100) on a light silkscreen label field.

The script writes an ImageMagick vector script (MVG) and renders it with `convert`:

    python3 data/source/board_picture.py            # writes data/arduino.png
    python3 data/source/board_picture.py --mvg      # prints the vector script only
"""

import os
import subprocess
import sys

WIDTH, HEIGHT = 800, 600
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LABEL_FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Colours.
BACKGROUND = "#ffffff"
BOARD = "#1b5a3c"          # dark green solder mask
BOARD_EDGE = "#0f3d27"
TRACE = "#2a7350"
SILK = "#f2f2ec"           # silkscreen print
HEADER = "#1c1c1c"
SOCKET = "#050505"
SOCKET_PIN = "#6f6a5e"
METAL = "#c5c8cc"
METAL_DARK = "#8d9096"
CHIP = "#222326"
LEG = "#b9bcc2"

# Geometry shared with the tool: socket size, top of the digital header row, pitch.
SOCKET_SIZE = 15
SOCKET_TOP = 90
PITCH = 20


def socket_x(pin):
    """Left edge of the socket of digital pin 0-13 (and of the four pins left of 13)."""
    return 570 - PITCH * pin if pin < 8 else 550 - PITCH * pin


class Mvg:
    def __init__(self):
        self.lines = [f"viewbox 0 0 {WIDTH} {HEIGHT}"]

    def add(self, text):
        self.lines.append(text)

    def style(self, fill, stroke="none", width=1):
        self.add(f"fill '{fill}'")
        self.add(f"stroke '{stroke}'")
        self.add(f"stroke-width {width}")

    def rect(self, x0, y0, x1, y1, fill, stroke="none", width=1):
        """Filled rectangle covering pixels x0..x1-1, y0..y1-1."""
        self.style(fill, stroke, width)
        self.add(f"rectangle {x0},{y0} {x1 - 1},{y1 - 1}")

    def roundrect(self, x0, y0, x1, y1, r, fill, stroke="none", width=1):
        self.style(fill, stroke, width)
        self.add(f"roundrectangle {x0},{y0} {x1},{y1} {r},{r}")

    def circle(self, cx, cy, r, fill, stroke="none", width=1):
        self.style(fill, stroke, width)
        self.add(f"circle {cx},{cy} {cx + r},{cy}")

    def line(self, x0, y0, x1, y1, stroke, width=1):
        self.style("none", stroke, width)
        self.add(f"line {x0},{y0} {x1},{y1}")

    def polyline(self, points, stroke, width=1):
        self.style("none", stroke, width)
        self.add("polyline " + " ".join(f"{x},{y}" for x, y in points))

    def text(self, x, y, s, size, fill=SILK, anchor="start", bold=False, angle=0):
        self.add("push graphic-context")
        self.add(f"font '{LABEL_FONT_BOLD if bold else LABEL_FONT}'")
        self.add(f"font-size {size}")
        self.add(f"text-anchor {anchor}")
        self.style(fill)
        self.add(f"translate {x},{y}")
        if angle:
            self.add(f"rotate {angle}")
        self.add(f"text 0,0 '{s}'")
        self.add("pop graphic-context")


def header_row(m, pins, labels_below, names=None):
    """A female header strip over the given socket x positions, with labels."""
    xs = [socket_x(p) for p in pins]
    left, right = min(xs) - 4, max(xs) + SOCKET_SIZE + 4
    m.rect(left, SOCKET_TOP - 4, right, SOCKET_TOP + SOCKET_SIZE + 4, HEADER)
    for x in xs:
        m.rect(x, SOCKET_TOP, x + SOCKET_SIZE, SOCKET_TOP + SOCKET_SIZE, SOCKET)
        m.rect(x + 5, SOCKET_TOP + 5, x + 10, SOCKET_TOP + 10, SOCKET_PIN)
    for p, x in zip(pins, xs):
        if labels_below:
            m.text(x + 7.5, 127, str(p), 11, anchor="middle")
    for x, name in zip(xs, names or []):
        if name:
            m.text(x + 11, 116, name, 9, anchor="end", angle=-90)


def bottom_header(m, x0, y, labels, label_angle):
    """A header strip along the bottom edge with its pin names above it."""
    right = x0 + PITCH * len(labels)
    m.rect(x0 - 4, y - 4, right, y + SOCKET_SIZE + 4, HEADER)
    for i, name in enumerate(labels):
        x = x0 + PITCH * i
        m.rect(x, y, x + SOCKET_SIZE, y + SOCKET_SIZE, SOCKET)
        m.rect(x + 5, y + 5, x + 10, y + 10, SOCKET_PIN)
        if label_angle:
            m.text(x + 11, y - 8, name, 9, angle=label_angle)
        else:
            m.text(x + 7.5, y - 8, name, 10, anchor="middle")


def leg_positions(x0, x1, legs):
    """Centres of the legs of a chip from x0 to x1, the same along both sides."""
    pitch = (x1 - x0 - 20) / (legs - 1)
    xs = [round(x0 + 10 + i * pitch) for i in range(legs)]
    return xs, xs


def dip_chip(m, x0, y0, x1, y1, legs):
    """A dual-in-line package lying horizontally with legs on the long sides."""
    for x in leg_positions(x0, x1, legs)[0]:
        m.rect(x - 3, y0 - 7, x + 4, y0, LEG)
        m.rect(x - 3, y1, x + 4, y1 + 7, LEG)
    m.rect(x0, y0, x1, y1, CHIP)
    m.circle(x0 + 14, (y0 + y1) // 2, 5, "#151518")
    m.text((x0 + x1) // 2, (y0 + y1) // 2 + 5, "MCU-28P", 14, fill="#9a9ca2", anchor="middle")


def draw():
    m = Mvg()
    m.rect(0, 0, WIDTH, HEIGHT, BACKGROUND)

    # Board outline and mounting holes.
    m.roundrect(60, 8, 780, 478, 16, BOARD, BOARD_EDGE, 3)
    for cx, cy in ((92, 40), (92, 446), (748, 446), (748, 214)):
        m.circle(cx, cy, 9, METAL, BOARD_EDGE, 2)
        m.circle(cx, cy, 5, BACKGROUND)

    # Copper traces from the headers to the chip's legs (decoration). Each runs down, across
    # and down again; the trace further right turns higher, so none cross.
    legs_top, legs_bottom = leg_positions(380, 720, 14)
    for k, p in enumerate(range(2, 14)):
        x, leg, turn = socket_x(p) + 7.5, legs_top[11 - k], 178 + 8 * k
        m.polyline([(x, 168), (x, turn), (leg, turn), (leg, 289)], TRACE, 2)
    for k in range(6):
        x, leg, turn = 527.5 + PITCH * k, legs_bottom[7 + k], 362 + 8 * k
        m.polyline([(x, 400), (x, turn), (leg, turn), (leg, 355)], TRACE, 2)

    # Digital headers: AREF side block (four decoration pins, then 13-8) and 7-0.
    header_row(m, [17, 16, 15, 14, 13, 12, 11, 10, 9, 8], labels_below=False,
               names=["SCL", "SDA", "AREF", "GND"])
    for p in range(8, 14):
        m.text(socket_x(p) + 7.5, 127, str(p), 11, anchor="middle")
    header_row(m, list(range(7, -1, -1)), labels_below=True)
    m.text(socket_x(1) + 7.5, 140, "TX", 8, anchor="middle")
    m.text(socket_x(0) + 7.5, 140, "RX", 8, anchor="middle")
    m.line(socket_x(13) - 2, 146, socket_x(0) + SOCKET_SIZE + 2, 146, SILK, 1)
    m.text((socket_x(13) + socket_x(0) + SOCKET_SIZE) / 2, 162, "DIGITAL I/O", 12, bold=True,
           anchor="middle")

    # Silkscreen label field beside the header (the click position is written on it).
    m.rect(594, 72, 768, 116, SILK)
    m.rect(596, 74, 766, 114, "#fbfbf7")

    # USB socket and power jack on the left edge.
    m.rect(36, 112, 146, 196, METAL_DARK)
    m.rect(40, 116, 142, 192, METAL)
    m.rect(52, 136, 126, 172, "#9a9da3")
    m.rect(30, 322, 132, 392, "#101012")
    m.circle(62, 357, 16, "#2b2b2e")
    m.circle(62, 357, 6, METAL)

    # Voltage regulator and two electrolytic capacitors next to the jack.
    m.rect(160, 330, 196, 360, CHIP)
    m.rect(164, 316, 192, 330, METAL)
    for cx in (222, 258):
        m.circle(cx, 382, 14, "#2b2f3a", METAL_DARK, 2)
        m.line(cx - 8, 372, cx + 8, 372, METAL, 2)

    # Crystal, reset button, status LEDs.
    m.roundrect(226, 238, 276, 262, 11, METAL, METAL_DARK, 2)
    m.rect(132, 22, 168, 58, METAL_DARK)
    m.circle(150, 40, 11, "#c8302a")
    m.text(150, 72, "RESET", 9, anchor="middle")
    for i, (name, colour) in enumerate((("L", "#f2b632"), ("TX", "#f2b632"), ("RX", "#f2b632"),
                                        ("ON", "#59d65e"))):
        y = 190 + 18 * i
        m.rect(180, y, 194, y + 8, colour)
        m.text(202, y + 8, name, 9)

    # Microcontroller.
    dip_chip(m, 380, 296, 720, 348, 14)

    # In-circuit programming header (2 x 3).
    for row in range(3):
        for col in range(2):
            x, y = 732 + 18 * col, 292 + 18 * row
            m.rect(x, y, x + 12, y + 12, SOCKET_PIN)
    m.text(753, 362, "ICSP", 9, anchor="middle")

    # Power and analog headers along the bottom edge.
    bottom_header(m, 267, 440, ["NC", "IOREF", "RESET", "3V3", "5V", "GND", "GND", "VIN"], -90)
    bottom_header(m, 520, 440, ["A0", "A1", "A2", "A3", "A4", "A5"], 0)
    m.text(347, 394, "POWER", 12, bold=True, anchor="middle")
    m.text(648, 455, "ANALOG IN", 12, bold=True)

    # Board legend (lower left).
    m.text(120, 304, "MICROCONTROLLER BOARD  REV 3", 11, bold=True)
    return "\n".join(m.lines) + "\n"


def main():
    mvg = draw()
    if "--mvg" in sys.argv[1:]:
        sys.stdout.write(mvg)
        return
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "arduino.png")
    # The script goes in as the argument of -draw: the usual "@file" form is off by policy.
    subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:white", "-draw", mvg,
                    "-strip", "-define", "png:exclude-chunks=date,time", f"PNG24:{out}"],
                   check=True)

if __name__ == "__main__":
    main()
