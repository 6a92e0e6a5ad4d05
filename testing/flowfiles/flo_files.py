#!/usr/bin/env python3
"""An independent reader and writer of the flow cache's files (the Middlebury .flo layout, plain or
as qCompress writes it: a big-endian length of the plain bytes, then a zlib stream), on the standard
library only.

    flo_files.py read FILE (plain|compressed)        prints "width height" and then "u v" per pixel
    flo_files.py write FILE (plain|compressed) W H   writes u = x + 0.25 * y, v = -0.5 * x per pixel
"""
import struct
import sys
import zlib

TAG = 202021.25


def read(path, compressed):
    data = open(path, "rb").read()
    if compressed:
        (length,) = struct.unpack(">I", data[:4])
        data = zlib.decompress(data[4:])
        if len(data) != length:
            raise ValueError("length %d does not match %d" % (len(data), length))
    tag, width, height = struct.unpack("<fii", data[:12])
    if tag != TAG:
        raise ValueError("tag %r" % tag)
    values = struct.unpack("<%df" % (2 * width * height), data[12:12 + 8 * width * height])
    print(width, height)
    for i in range(width * height):
        print("%.6f %.6f" % (values[2 * i], values[2 * i + 1]))


def write(path, compressed, width, height):
    data = struct.pack("<fii", TAG, width, height)
    for y in range(height):
        for x in range(width):
            data += struct.pack("<ff", x + 0.25 * y, -0.5 * x)
    if compressed:
        data = struct.pack(">I", len(data)) + zlib.compress(data, 1)
    open(path, "wb").write(data)


def main():
    command, path, form = sys.argv[1], sys.argv[2], sys.argv[3]
    compressed = form == "compressed"
    if command == "read":
        read(path, compressed)
    else:
        write(path, compressed, int(sys.argv[4]), int(sys.argv[5]))


if __name__ == "__main__":
    main()
