"""Reads the program's frame-rate display: with TARNIK_SHOW_FPS=1 the camera grid shows, in yellow
at its top right, the sets its provider took a second, counted over two seconds. The digits are
told apart by their shapes against DejaVu Sans, the face the program's default font resolves to,
each scaled to one box, so that the exact size of the face does not matter."""
import os

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOX = (12, 18)
# Where the grid's top right corner is: below the header line, at the window's right edge.
REGION = (140, 36, 0, 110)


def yellow(pixel):
    # The display's pure yellow and its blended edges; the pictures' oranges have less green.
    return pixel[0] > 150 and pixel[1] > 150 and pixel[2] < 110 and abs(pixel[0] - pixel[1]) < 30


def normalised(mask, width, height):
    """The glyph's bounding box scaled to BOX, as a list of 0/1."""
    image = Image.new("L", (width, height))
    image.putdata([255 if on else 0 for on in mask])
    box = image.getbbox()
    if not box:
        return None
    scaled = image.crop(box).resize(BOX, Image.BILINEAR)
    return [1 if value > 96 else 0 for value in scaled.getdata()]


def digit_templates():
    font = ImageFont.truetype(FONT, 27)
    templates = {}
    for digit in "0123456789":
        image = Image.new("L", (40, 40))
        ImageDraw.Draw(image).text((4, 2), digit, fill=255, font=font)
        templates[digit] = normalised([value > 128 for value in image.getdata()], 40, 40)
    return templates


def glyph_columns(mask, width, height):
    """Runs of columns holding yellow pixels: one run per digit."""
    used = [any(mask[y * width + x] for y in range(height)) for x in range(width)]
    runs, start = [], None
    for x, on in enumerate(used + [False]):
        if on and start is None:
            start = x
        elif not on and start is not None:
            runs.append((start, x))
            start = None
    return runs


def read_number(image, templates):
    """The number the display shows in the image of the window; None when none can be read."""
    width, height = image.size
    left, top, _, bottom = REGION
    crop = image.convert("RGB").crop((width - left, top, width, bottom))
    cw, ch = crop.size
    mask = [yellow(p) for p in crop.getdata()]
    digits = ""
    for start, end in glyph_columns(mask, cw, ch):
        gw = end - start
        glyph = [mask[y * cw + x] for y in range(ch) for x in range(start, end)]
        rows = [y for y in range(ch) if any(glyph[y * gw:(y + 1) * gw])]
        # A digit stands about 20 pixels high; specks of a picture are smaller.
        if not rows or rows[-1] - rows[0] < 12:
            continue
        shape = normalised(glyph, gw, ch)
        best = min(templates, key=lambda d: sum(a != b for a, b in zip(templates[d], shape)))
        digits += best
    return int(digits) if digits else None


class FpsReader:
    """Reads the display about once a second while the grid is live; the mean of what it read."""

    # The counter's first figures count from before the first picture.
    SKIP_S = 4
    HIGHEST = 120

    def __init__(self, bench):
        self.bench = bench
        self.templates = digit_templates()
        self.readings = []
        self.reads = 0

    def read(self, elapsed):
        if elapsed < self.SKIP_S:
            return
        value = read_number(self.bench.image(), self.templates)
        self.reads += 1
        # A speck of a picture read as a digit makes a figure no stream of the camera's reaches.
        if value is not None and value <= self.HIGHEST:
            self.readings.append(value)

    def mean(self):
        if not self.readings:
            return float("nan")
        return sum(self.readings) / len(self.readings)


if __name__ == "__main__":
    import sys
    print(read_number(Image.open(sys.argv[1]), digit_templates()))
