#!/usr/bin/env python3
"""Makes the J2I pass records and reference code-streams of the JPEG 2000 writer tests.

For each plane: a 1024 x 1024 10-bit PGX picture is coded by opj_compress with the camera's
coding parameters; its packets are read back into the camera's J2I pass records; and a second
writer, kept apart from the C++ one and following the packet syntax of ISO/IEC 15444-1 B.10,
writes the code-stream that those records must become under our fixed main header. opj_decompress
then decodes that code-stream into the samples the C++ test compares with.

OpenJPEG chooses its own quantiser steps (one exponent above ours), so its magnitude bit-planes
are one above ours as well: a code-block's pass numbers count from its own most significant
coded bit-plane, and the zero bit-planes of the reference are taken from our magnitude
bit-planes. The opj_compress stream itself is therefore no reference for the samples; but given
OpenJPEG's own magnitude bit-planes, the reference writer must give back its packets byte for byte,
which the script checks for every plane.

Files written into the output folder, per plane k:
  plane<k>.j2i   the pass records (plane 0 ends with 00 00 00, the others simply stop)
  plane<k>.j2k   the reference code-stream
  plane<k>.raw   its samples as decoded by opj_decompress, little-endian 16-bit, row by row
and gap1, gap2 (passes sent without bytes) and stuffed (a packet header ending on 0xFF), each as
.j2i and .j2k.

Usage: make_j2k_reference.py <output folder>
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

SIZE = 1024
LEVELS = 3
CBW, CBH = 128, 32
SLOTS = 31
# Our magnitude bit-planes per resolution level and the step sizes of our main header.
OUR_MB = [14, 14, 12, 12]
OUR_STEPS = [0x6F34, 0x6F4C, 0x6F4C, 0x6F62, 0x5803, 0x5803, 0x5845, 0x5FD2, 0x5FD2, 0x5F60]


def bands():
    """(resolution, band index in resolution, first code-block number, columns, rows) in packet order."""
    out = [(0, 0, 0, 1, 4)]
    first = 4
    for r in range(1, LEVELS + 1):
        side = SIZE >> (LEVELS - r + 1)
        cols, rows = side // CBW, side // CBH
        for b in range(3):
            out.append((r, b, first, cols, rows))
            first += cols * rows
    return out


BANDS = bands()


# ---- pictures ---------------------------------------------------------------------------------

def lcg(seed):
    state = seed & 0xFFFFFFFF
    while True:
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        yield state >> 16


def picture(k):
    """Smooth, low-contrast content with a little noise, so every code-block codes few enough
    bit-planes for the camera's pass slots and every pass stays below 1024 bytes."""
    rnd = lcg(1234 + k)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if k == 0:
                v = 480 + (x + y) // 64 + ((x // 128 + y // 128) % 2) * 6
            elif k == 1:
                v = 512 + int(4 * math.sin(x / 37.0) * math.cos(y / 53.0))
            else:
                v = 510 + (x // 8) % 4 + (y // 16) % 3
            v += next(rnd) % 3
            row.append(max(0, min(1023, v)))
        rows.append(row)
    return rows


def write_pgx(path, rows):
    with open(path, "wb") as f:
        f.write(b"PG ML +10 %d %d\n" % (SIZE, SIZE))
        for row in rows:
            f.write(struct.pack(">%dH" % SIZE, *row))


def read_pgx(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n")
    header = data[:end].split()
    if header[0] != b"PG" or int(header[-2]) != SIZE or int(header[-1]) != SIZE:
        raise SystemExit("unexpected PGX header %r" % data[:end])
    order = ">" if header[1] == b"ML" else "<"
    return struct.unpack(order + "%dH" % (SIZE * SIZE), data[end + 1:end + 1 + 2 * SIZE * SIZE])


# ---- reading opj_compress's code-stream ------------------------------------------------------------

class BitReader:
    """Packet-header bits; a byte after 0xFF carries seven."""

    def __init__(self, data, pos):
        self.data, self.pos, self.avail, self.byte, self.last = data, pos, 0, 0, 0

    def bit(self):
        if self.avail == 0:
            self.byte = self.data[self.pos]
            self.pos += 1
            self.avail = 7 if self.last == 0xFF else 8
            self.last = self.byte
        self.avail -= 1
        return (self.byte >> self.avail) & 1

    def bits(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | self.bit()
        return v

    def align(self):
        self.avail = 0
        if self.last == 0xFF:
            self.pos += 1
        self.last = 0


INF = 1 << 30


class TagTreeDecoder:
    def __init__(self, w, h):
        self.dims = [(w, h)]
        while w > 1 or h > 1:
            w, h = (w + 1) // 2, (h + 1) // 2
            self.dims.append((w, h))
        self.value = [[INF] * (a * b) for a, b in self.dims]
        self.low = [[0] * (a * b) for a, b in self.dims]

    def decode(self, x, y, threshold, br):
        low = 0
        for lvl in range(len(self.dims) - 1, -1, -1):
            i = (y >> lvl) * self.dims[lvl][0] + (x >> lvl)
            low = max(low, self.low[lvl][i])
            while low < threshold and low < self.value[lvl][i]:
                if br.bit():
                    self.value[lvl][i] = low
                else:
                    low += 1
            self.low[lvl][i] = low
        return self.value[0][y * self.dims[0][0] + x]


def read_pass_count(br):
    if not br.bit():
        return 1
    if not br.bit():
        return 2
    v = br.bits(2)
    if v < 3:
        return 3 + v
    v = br.bits(5)
    if v < 31:
        return 6 + v
    return 37 + br.bits(7)


def parse_opj(data):
    """Code-blocks of opj_compress's stream: {number: (magnitude bit-planes - zero bit-planes, [pass bytes])}."""
    assert data[0:2] == b"\xff\x4f"
    pos = 2
    while True:
        marker, length = struct.unpack(">HH", data[pos:pos + 4])
        body = data[pos + 4:pos + 2 + length]
        if marker == 0xFF52:
            scod, prog, layers, mct, levels, xcb, ycb, style, transform = struct.unpack(">BBHBBBBBB", body[:10])
            assert scod == 0 and prog == 0 and layers == 1 and levels == LEVELS, body
            assert (xcb, ycb, style, transform) == (5, 3, 0x0E, 0), body
        elif marker == 0xFF5C:
            sqcd = body[0]
            assert sqcd & 0x1F == 2, "expected expounded steps"
            guard = sqcd >> 5
            steps = struct.unpack(">%dH" % ((length - 3) // 2), body[1:])
            mb = [guard + (s >> 11) - 1 for s in steps]
        elif marker == 0xFF90:
            isot, psot, tpsot, tnsot = struct.unpack(">HIBB", body)
            assert isot == 0 and tpsot == 0 and tnsot == 1
            tile_end = pos + psot
            pos += 2 + length
            break
        pos += 2 + length
    assert data[pos:pos + 2] == b"\xff\x93"
    pos += 2
    blocks = {}
    band_no = 0
    for r in range(LEVELS + 1):
        br = BitReader(data, pos)
        present = br.bit()
        r_bands = [b for b in BANDS if b[0] == r]
        found = []
        if present:
            for j, (_, _, first, cols, rows) in enumerate(r_bands):
                incl = TagTreeDecoder(cols, rows)
                zero = TagTreeDecoder(cols, rows)
                for n in range(cols * rows):
                    x, y = n % cols, n // cols
                    if incl.decode(x, y, 1, br) != 0:
                        continue
                    z = zero.decode(x, y, INF, br)
                    count = read_pass_count(br)
                    lblock = 3
                    while br.bit():
                        lblock += 1
                    lengths = [br.bits(lblock) for _ in range(count)]
                    found.append((first + n, z, lengths, band_no + j))
        br.align()
        pos = br.pos
        for number, z, lengths, band in found:
            passes = []
            for n in lengths:
                passes.append(data[pos:pos + n])
                pos += n
            blocks[number] = (mb[band] - z, passes)
        band_no += len(r_bands)
    assert pos == tile_end, (pos, tile_end)
    assert data[pos:pos + 2] == b"\xff\xd9"
    return blocks


# ---- the camera's J2I records ----------------------------------------------------------------------

def record_lists(blocks):
    """{code-block: [(pass number, bytes)]}, each code-block's passes in coding order, numbered from
    its most significant coded bit-plane."""
    lists = {}
    for number in sorted(blocks):
        planes, passes = blocks[number]
        if planes > OUR_MB[resolution_of(number)] or 3 * (planes - 1) + 1 > SLOTS:
            raise SystemExit("code-block %d codes %d bit-planes: too many for the camera" % (number, planes))
        for k, body in enumerate(passes):
            if len(body) > 1023:
                raise SystemExit("code-block %d pass %d has %d bytes" % (number, k, len(body)))
            if len(body) >= 2 and body[-2:] == b"\xff\xff":
                raise SystemExit("code-block %d pass %d ends with FF FF" % (number, k))
        lists[number] = [(3 * (planes - 1) - k, body) for k, body in enumerate(passes)]
    return lists


def records(lists, interleave):
    def rec(number, p, body):
        return bytes([number, ((len(body) >> 8) << 6) | p, len(body) & 0xFF]) + body

    out = bytearray()
    if interleave:
        depth = max(len(x) for x in lists.values())
        for k in range(depth):
            for number in sorted(lists):
                if k < len(lists[number]):
                    out += rec(number, *lists[number][k])
    else:
        for number in sorted(lists):
            for p, body in lists[number]:
                out += rec(number, p, body)
    return bytes(out)


def gap_variants(lists):
    """Records with passes the camera sent without bytes: one zero-length record, and two records
    left out before a received one, both in a code-block of level 1."""
    number = next(n for n in range(4, 16) if len(lists[n]) >= 4)
    one = dict(lists)
    one[number] = [lists[number][0], (lists[number][1][0], b"")] + lists[number][2:]
    two = dict(lists)
    two[number] = [lists[number][0]] + lists[number][3:]
    return {"gap1": records(one, False), "gap2": records(two, False)}


def resolution_of(number):
    return 0 if number < 4 else 1 if number < 16 else 2 if number < 64 else 3


# ---- the reference writer ---------------------------------------------------------------------------

class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc, self.count, self.room = 0, 0, 8

    def bit(self, b):
        self.acc = (self.acc << 1) | b
        self.count += 1
        if self.count == self.room:
            self.out.append(self.acc)
            self.room = 7 if self.acc == 0xFF else 8
            self.acc, self.count = 0, 0

    def bits(self, v, n):
        for i in range(n - 1, -1, -1):
            self.bit((v >> i) & 1)

    def finish(self):
        self.stuffed = not self.count and self.room == 7
        if self.count:
            self.out.append(self.acc << (self.room - self.count))
        elif self.stuffed:
            # A header never ends on 0xFF: the stuffed byte follows.
            self.out.append(0)
        return bytes(self.out)


class TagTreeEncoder:
    """Values of a grid's nodes (the minimum over the leaves below); each node remembers how far its
    value has been told."""

    def __init__(self, w, h, leaves):
        self.dims = [(w, h)]
        while w > 1 or h > 1:
            w, h = (w + 1) // 2, (h + 1) // 2
            self.dims.append((w, h))
        self.value = [list(leaves)]
        for lvl in range(1, len(self.dims)):
            pw, ph = self.dims[lvl - 1]
            cw, ch = self.dims[lvl]
            row = []
            for y in range(ch):
                for x in range(cw):
                    row.append(min(self.value[lvl - 1][yy * pw + xx]
                                   for yy in (2 * y, 2 * y + 1) if yy < ph
                                   for xx in (2 * x, 2 * x + 1) if xx < pw))
            self.value.append(row)
        self.told = [[0] * len(v) for v in self.value]  # lower bound already sent
        self.done = [[False] * len(v) for v in self.value]

    def encode(self, x, y, threshold, bw):
        floor = 0
        for lvl in range(len(self.dims) - 1, -1, -1):
            i = (y >> lvl) * self.dims[lvl][0] + (x >> lvl)
            v = self.value[lvl][i]
            t = max(floor, self.told[lvl][i])
            while t < threshold and not self.done[lvl][i]:
                if t == v:
                    bw.bit(1)
                    self.done[lvl][i] = True
                else:
                    bw.bit(0)
                    t += 1
            self.told[lvl][i] = t
            floor = min(t, v) if self.done[lvl][i] else t


def pass_count(bw, n):
    if n == 1:
        bw.bit(0)
    elif n == 2:
        bw.bits(0b10, 2)
    elif n <= 5:
        bw.bits(0b11, 2)
        bw.bits(n - 3, 2)
    elif n <= 36:
        bw.bits(0b1111, 4)
        bw.bits(n - 6, 5)
    else:
        bw.bits(0x1FF, 9)
        bw.bits(n - 37, 7)


def read_records(src):
    """{code-block: (first pass number, {slot: bytes})} as the camera means its records."""
    blocks = {}
    p = 0
    while p + 3 <= len(src):
        d, c1, c2 = src[p], src[p + 1], src[p + 2]
        p += 3
        if d == 0 and c1 == 0 and c2 == 0:
            break
        n = ((c1 >> 6) << 8) | c2
        if n == 0:
            continue
        if p + n > len(src) or (n >= 2 and src[p + n - 2] == 0xFF and src[p + n - 1] == 0xFF):
            break
        top, slots = blocks.setdefault(d, (c1 & 0x3F, {}))
        slots[top - (c1 & 0x3F)] = src[p:p + n]
        p += n
    out = {}
    for d, (top, slots) in blocks.items():
        assert top % 3 == 0
        passes = []
        k = 0
        while k < 3 * (top // 3) + 1:
            if k in slots:
                passes.append(slots[k])
            elif k + 1 in slots or k + 2 in slots:
                passes.append(b"")  # a pass the camera sent without bytes
            else:
                break
            k += 1
        out[d] = (top // 3 + 1, passes)
    return out


def main_header():
    h = b"\xff\x4f"
    h += struct.pack(">HHHIIIIIIIIHBBB", 0xFF51, 41, 0, SIZE, SIZE, 0, 0, SIZE, SIZE, 0, 0, 1, 0x09, 1, 1)
    h += struct.pack(">HHBBHBBBBBB", 0xFF52, 12, 0, 0, 1, 0, LEVELS, 5, 3, 0x0E, 0)
    h += struct.pack(">HHB", 0xFF5C, 23, 0x42) + struct.pack(">10H", *OUR_STEPS)
    return h


def reference_stream(src):
    packets = b"".join(h + b for h, b in packets_of(src))
    sot = struct.pack(">HHHIBB", 0xFF90, 10, 0, 12 + 2 + len(packets), 0, 1)
    return main_header() + sot + b"\xff\x93" + packets + b"\xff\xd9"


def packets_of(src, stuffed=None, mb=OUR_MB):
    """(header, body) of the four packets; stuffed, when given, gets whether each header needed the
    byte after a final 0xFF."""
    blocks = read_records(src)
    packets = []
    for r in range(LEVELS + 1):
        bw = BitWriter()
        bw.bit(1)
        body = b""
        for (res, _, first, cols, rows) in BANDS:
            if res != r:
                continue
            count = cols * rows
            included = [first + n in blocks and len(blocks[first + n][1]) > 0 for n in range(count)]
            zeros = [mb[r] - blocks[first + n][0] if included[n] else 0 for n in range(count)]
            assert min(zeros) >= 0
            incl = TagTreeEncoder(cols, rows, [0 if i else INF for i in included])
            zero = TagTreeEncoder(cols, rows, zeros)
            for n in range(count):
                x, y = n % cols, n // cols
                incl.encode(x, y, 1, bw)
                if not included[n]:
                    continue
                zero.encode(x, y, zeros[n] + 1, bw)
                passes = blocks[first + n][1]
                pass_count(bw, len(passes))
                need = max(len(b).bit_length() for b in passes)
                extra = max(0, need - 3)
                bw.bits((1 << (extra + 1)) - 2, extra + 1)
                for b in passes:
                    bw.bits(len(b), 3 + extra)
                body += b"".join(passes)
        packets.append((bw.finish(), body))
        if stuffed is not None:
            stuffed.append(bw.stuffed)
    return packets


def stuffed_header_records():
    """Records, found by a fixed search, of which one packet header ends on a byte 0xFF, so that the
    stuffed byte must follow it."""
    rnd = lcg(99)
    while True:
        recs = bytearray()
        for number in range(4):
            if next(rnd) % 2:
                continue
            h = next(rnd) % 8
            for k in range(1 + next(rnd) % (3 * h + 1)):
                n = 1 + next(rnd) % 1023
                recs += bytes([number, ((n >> 8) << 6) | (3 * h - k), n & 0xFF]) + bytes(i & 0x7F for i in range(n))
        recs += b"\x00\x00\x00"
        stuffed = []
        packets_of(bytes(recs), stuffed)
        if any(stuffed):
            return bytes(recs)


def check_against_opj(opj, lists):
    """With OpenJPEG's own magnitude bit-planes the reference writer must give back opj_compress's
    packets byte for byte: a check of the packet reading and of the writer together."""
    qcd = opj.index(b"\xff\x5c")
    length = struct.unpack(">H", opj[qcd + 2:qcd + 4])[0]
    steps = struct.unpack(">%dH" % ((length - 3) // 2), opj[qcd + 5:qcd + 2 + length])
    mb = [(opj[qcd + 4] >> 5) + (steps[b] >> 11) - 1 for b in (0, 1, 4, 7)]
    sot = opj.index(b"\xff\x90")
    psot = struct.unpack(">I", opj[sot + 6:sot + 10])[0]
    packets = b"".join(h + b for h, b in packets_of(records(lists, False), mb=mb))
    if packets != opj[sot + 14:sot + psot]:
        raise SystemExit("the reference writer does not give back opj_compress's packets")


# ---- main -------------------------------------------------------------------------------------------

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    planes = int(os.environ.get("J2K_REFERENCE_PLANES", "3"))
    with tempfile.TemporaryDirectory() as tmp:
        for k in range(planes):
            pgx = os.path.join(tmp, "in%d.pgx" % k)
            coded = os.path.join(tmp, "opj%d.j2k" % k)
            write_pgx(pgx, picture(k))
            subprocess.run(["opj_compress", "-i", pgx, "-o", coded, "-n", "4", "-b", "128,32", "-M", "14", "-I",
                            "-p", "LRCP"], check=True, stdout=subprocess.DEVNULL)
            with open(coded, "rb") as f:
                opj = f.read()
            blocks = parse_opj(opj)
            lists = record_lists(blocks)
            check_against_opj(opj, lists)
            src = records(lists, interleave=(k % 2 == 1))
            if k == 0:
                src += b"\x00\x00\x00"
                variants = gap_variants(lists)
                variants["stuffed"] = stuffed_header_records()
                for name, variant in variants.items():
                    write(os.path.join(outdir, name + ".j2i"), variant)
                    write(os.path.join(outdir, name + ".j2k"), reference_stream(variant))
            stream = reference_stream(src)
            ref = os.path.join(outdir, "plane%d.j2k" % k)
            write(os.path.join(outdir, "plane%d.j2i" % k), src)
            write(ref, stream)
            decoded = os.path.join(tmp, "out%d.pgx" % k)
            subprocess.run(["opj_decompress", "-i", ref, "-o", decoded], check=True, stdout=subprocess.DEVNULL)
            samples = read_pgx(os.path.join(tmp, "out%d_0.pgx" % k))
            write(os.path.join(outdir, "plane%d.raw" % k), struct.pack("<%dH" % len(samples), *samples))
            print("plane %d: %d record bytes, %d code-stream bytes" % (k, len(src), len(stream)))


if __name__ == "__main__":
    main()
