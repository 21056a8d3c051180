#!/usr/bin/python3
# Draws a punched sheet with Pillow for the peg recognition tests: each hole an ellipse given on
# the sheet, the sheet turned by an angle (degrees, clockwise on screen) and scaled about the
# picture centre, then shifted; writes one byte per pixel, 64 inside a hole and 0 elsewhere.
# usage: peg_sheet.py OUT WIDTH HEIGHT ANGLE SCALE SHIFT_X SHIFT_Y CX,CY,RX,RY ...
import math
import sys

from PIL import Image, ImageDraw


def main():
    out, w, h = sys.argv[1], int(float(sys.argv[2])), int(float(sys.argv[3]))
    angle, scale, sx, sy = (float(v) for v in sys.argv[4:8])
    c, s = math.cos(math.radians(angle)) * scale, math.sin(math.radians(angle)) * scale
    image = Image.new("L", (w, h), 0)
    draw = ImageDraw.Draw(image)
    for hole in sys.argv[8:]:
        cx, cy, rx, ry = (float(v) for v in hole.split(","))
        points = []
        for i in range(180):
            t = 2 * math.pi * i / 180
            x, y = cx + rx * math.cos(t) - w / 2, cy + ry * math.sin(t) - h / 2
            # Pillow puts pixel centres at whole coordinates; the tests at half ones.
            points.append((c * x - s * y + w / 2 + sx - 0.5, s * x + c * y + h / 2 + sy - 0.5))
        draw.polygon(points, fill=64)
    with open(out, "wb") as f:
        f.write(image.tobytes())


if __name__ == "__main__":
    main()
