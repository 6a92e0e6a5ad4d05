#!/usr/bin/env python3
"""Writes the built-in spectral resources of the calibration library.

The CIE illuminants and the 1931 observer come from the typed tables in cie_tables.py (A from its
defining Planck formula, D50, D55 and D75 from the daylight basis by the CIE method, D65 as printed).
The chart reflectances, the "3200K" lamp, the golden sensor and the 76 shading measurements are
product data, here made up as smooth curves in the layouts the library reads.

Usage: generate_spectra.py <output directory>   (the library keeps them in common/calibration/spectra)
"""

import math
import os
import sys

sys.dont_write_bytecode = True
import cie_tables as cie  # noqa: E402

END_OF_HEADER = "<--END_OF_HEADER-->"


def number(value):
    return "%.6g" % value


def write_header_table(path, headers, columns):
    """Plain layout with a five-line header; headers are (name, first, last, step)."""
    rows = max(len(c) for c in columns)
    with open(path, "w", newline="\n") as out:
        out.write(",".join(h[0] for h in headers) + "\n")
        for field in (1, 2, 3):
            out.write(",".join(str(h[field]) for h in headers) + "\n")
        out.write(",".join(END_OF_HEADER for _ in headers) + "\n")
        for r in range(rows):
            out.write(",".join(number(c[r]) if r < len(c) else "" for c in columns) + "\n")


def write_plain_table(path, columns):
    rows = len(columns[0])
    with open(path, "w", newline="\n") as out:
        for r in range(rows):
            out.write(",".join(number(c[r]) for c in columns) + "\n")


# --- CIE illuminants -------------------------------------------------------------------------


def illuminant_a(w):
    c2 = 1.435e7
    return 100 * (560 / w) ** 5 * (math.exp(c2 / (2848 * 560)) - 1) / (math.exp(c2 / (2848 * w)) - 1)


def daylight(cct):
    t = cct * 1.4388 / 1.4380
    if t <= 7000:
        x = -4.6070e9 / t**3 + 2.9678e6 / t**2 + 0.09911e3 / t + 0.244063
    else:
        x = -2.0064e9 / t**3 + 1.9018e6 / t**2 + 0.24748e3 / t + 0.237040
    y = -3.000 * x * x + 2.870 * x - 0.275
    m = 0.0241 + 0.2562 * x - 0.7341 * y
    m1 = round((-1.3515 - 1.7703 * x + 5.9114 * y) / m, 3)
    m2 = round((0.0300 - 31.4424 * x + 30.0717 * y) / m, 3)
    ten = [s0 + m1 * s1 + m2 * s2 for s0, s1, s2 in cie.DAYLIGHT_BASIS]
    five = []
    for i in range(len(ten) - 1):
        five += [ten[i], (ten[i] + ten[i + 1]) / 2]
    five.append(ten[-1])
    return [round(v, 4) for v in five]


def planck(w, kelvin):
    c2 = 1.4388e7
    return 100 * (560 / w) ** 5 * (math.exp(c2 / (kelvin * 560)) - 1) / (math.exp(c2 / (kelvin * w)) - 1)


def illuminants():
    headers = [
        ("D75", 300, 780, 5),
        ("D65", 300, 780, 5),
        ("D55", 300, 780, 5),
        ("D50", 300, 780, 5),
        ("3200K", 360, 780, 1),
        ("A", 300, 780, 5),
        ("F2", 380, 780, 5),
        ("F11", 380, 780, 5),
        ("F12", 380, 780, 5),
    ]
    # The studio lamp: a 3200 K black body seen through a slightly bluish diffuser.
    lamp = [planck(w, 3200) * (1 + 0.04 * math.exp(-(((w - 450) / 40) ** 2))) for w in range(360, 781)]
    columns = [
        daylight(7500),
        list(cie.D65),
        daylight(5500),
        daylight(5000),
        lamp,
        [illuminant_a(w) for w in range(300, 781, 5)],
        list(cie.F2),
        list(cie.F11),
        list(cie.F12),
    ]
    return headers, columns


# --- The chart -------------------------------------------------------------------------------


def bump(w, centre, width):
    return math.exp(-(((w - centre) / width) ** 2))


def rise(w, edge, width):
    return 1 / (1 + math.exp(-(w - edge) / width))


# Each patch: floor + a list of (height, kind, centre, width); all broad, so the chart stays in gamut.
PATCHES = [
    ("dark skin", 0.05, [(0.12, "rise", 590, 30), (0.03, "bump", 480, 60)]),
    ("light skin", 0.17, [(0.40, "rise", 585, 30), (0.08, "bump", 460, 60)]),
    ("blue sky", 0.10, [(0.22, "bump", 460, 55), (0.05, "rise", 680, 30)]),
    ("foliage", 0.05, [(0.09, "bump", 545, 40), (0.10, "rise", 690, 20)]),
    ("blue flower", 0.18, [(0.22, "bump", 450, 45), (0.25, "rise", 660, 30)]),
    ("bluish green", 0.12, [(0.42, "bump", 505, 60)]),
    ("orange", 0.06, [(0.55, "rise", 585, 20)]),
    ("purplish blue", 0.07, [(0.30, "bump", 445, 40), (0.10, "rise", 670, 30)]),
    ("moderate red", 0.11, [(0.45, "rise", 600, 20), (0.04, "bump", 440, 40)]),
    ("purple", 0.06, [(0.10, "bump", 440, 45), (0.28, "rise", 650, 35)]),
    ("yellow green", 0.07, [(0.45, "bump", 565, 70), (0.10, "rise", 650, 30)]),
    ("orange yellow", 0.07, [(0.60, "rise", 560, 20)]),
    ("blue", 0.06, [(0.27, "bump", 450, 40)]),
    ("green", 0.07, [(0.28, "bump", 535, 45)]),
    ("red", 0.06, [(0.50, "rise", 605, 15)]),
    ("yellow", 0.08, [(0.75, "rise", 535, 20)]),
    ("magenta", 0.14, [(0.25, "bump", 440, 45), (0.50, "rise", 620, 25)]),
    ("cyan", 0.12, [(0.30, "bump", 490, 55)]),
    ("white 9.5", 0.90, []),
    ("neutral 8", 0.59, []),
    ("neutral 6.5", 0.36, []),
    ("neutral 5", 0.19, []),
    ("neutral 3.5", 0.09, []),
    ("black 2", 0.032, []),
]


def reflectance(patch, w):
    _, floor, terms = patch
    value = floor
    for height, kind, centre, width in terms:
        value += height * (bump(w, centre, width) if kind == "bump" else rise(w, centre, width))
    return value


def chart():
    return [[reflectance(p, w) for w in range(380, 781, 5)] for p in PATCHES]


# --- Sensors ---------------------------------------------------------------------------------


def golden_channels(w):
    """Gr, R, B, Gb of the reference sensor: dye curves over silicon behind an infrared cut."""
    silicon = 0.35 + 0.65 * bump(w, 620, 260)
    cut = 1 - rise(w, 655, 9)
    red = (0.95 * bump(w, 600, 38) + 0.10 * bump(w, 530, 50)) * cut * silicon
    green = (0.90 * bump(w, 535, 42) + 0.05 * bump(w, 620, 60)) * cut * silicon
    blue = (0.80 * bump(w, 460, 32) + 0.06 * bump(w, 535, 45)) * cut * silicon
    # A faint leak past the cut, as real filters have.
    leak = 0.01 * rise(w, 800, 40)
    return green + leak, red + leak, blue + leak, 0.985 * green + leak


def golden_sensor():
    wavelengths = list(range(350, 1101, 2))
    channels = [golden_channels(w) for w in wavelengths]
    return [wavelengths] + [[c[k] for c in channels] for k in range(4)]


# Sensor positions: a 9 x 8 grid over the active area and four more round the centre.
def measurement_centres():
    centres = []
    for row in range(8):
        for column in range(9):
            centres.append((round(26 + column * (2025 - 26) / 8), round(13 + row * (1751 - 13) / 7)))
    centres += [(770, 650), (1280, 650), (770, 1114), (1280, 1114)]
    return centres


def shading_measurement(x, y):
    """The golden sensor seen at (x, y): vignetting, with red falling off faster towards the corners."""
    cx, cy = 1060.0, 860.0
    r2 = ((x - cx) ** 2 + (y - cy) ** 2) / (1100.0**2 + 900.0**2)
    fall = 1 - 0.45 * r2
    red_fall = 1 - 0.18 * r2
    blue_fall = 1 - 0.06 * r2 + 0.03 * (x - cx) / 1100.0
    wavelengths = list(range(350, 751, 5))
    columns = [wavelengths, [], [], [], []]
    for w in wavelengths:
        gr, r, b, gb = golden_channels(w)
        columns[1].append(gr * fall)
        columns[2].append(r * fall * red_fall)
        columns[3].append(b * fall * blue_fall)
        columns[4].append(gb * fall)
    return columns


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    write_header_table(
        os.path.join(out, "colorCheckerTargetReflectanceSpectra.csv"),
        [("Colour checker classic patches (made-up smooth reflectances)", 380, 780, 5)],
        chart(),
    )
    headers, columns = illuminants()
    write_header_table(os.path.join(out, "illuminantSpectra.csv"), headers, columns)
    write_header_table(
        os.path.join(out, "standardObserverSpectralSensitivity.csv"),
        [("CIE 1931 2 degree standard observer", 360, 830, 5)],
        [[row[k] for row in cie.CMF_1931] for k in range(3)],
    )
    write_plain_table(os.path.join(out, "goldenSensorSpectralSensitivity.csv"), golden_sensor())

    with open(os.path.join(out, "LSCMeasurementCenters.csv"), "w", newline="\n") as centres:
        for index, (x, y) in enumerate(measurement_centres()):
            name = "LSCMeasurement%02d.csv" % index
            centres.write("%s,%d,%d\n" % (name, x, y))
            write_plain_table(os.path.join(out, name), shading_measurement(x, y))
    names = sorted(f for f in os.listdir(out) if f.endswith(".csv"))
    with open(os.path.join(out, "spectra.qrc"), "w", newline="\n") as qrc:
        qrc.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/spectra">\n')
        for name in names:
            qrc.write("    <file>%s</file>\n" % name)
        qrc.write("</qresource>\n</RCC>\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
