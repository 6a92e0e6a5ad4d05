#!/usr/bin/env python3
"""Writes the reference camera data frame of SdiMetadataCodecTest from the frame layout alone.

This is a second writer of the format, kept apart from the C++ codec so that a mistake shared by
the codec's encoder and decoder shows up as a mismatch. It builds one frame from fixed inputs
(made by the LCG below, which the test repeats) and prints the values the test checks: an FNV-1a
digest over the frame's 1,382,400 words, the four check words, and a digest over what
readSubFrame must give for each part. Unused chunks carry 0x1FF symbols and a part's stream is
padded with 1 bits, as our encoder does; the rest is fixed by the format.

Usage: reference_frame.py [frame.bin]   (writes the frame too when a path is given)
"""
import struct
import sys

P = 131071  # 2^17 - 1
A = 8053
ROW = 1280
FRAME_WORDS = 1382400


def legal9(v):
    """Nine data bits with bit 9 the inverse of bit 8."""
    v &= 0x1FF
    return v | ((((v >> 8) & 1) ^ 1) << 9)


def is_pow2(x):
    return x & (x - 1) == 0


# Hamming positions of a group's 120 data symbols: 3, 5, 6, 7, 9, ... (no powers of two)
POSITIONS = [p for p in range(3, 128) if not is_pow2(p)]
W0 = [pow(A, 1023 * j, P) for j in range(960)]
W1 = [pow(A, 1024 * j, P) for j in range(960)]


def check_values(x):
    return (sum(x[j] * W0[j] for j in range(960)) % P, sum(x[j] * W1[j] for j in range(960)) % P)


def parity_values(x):
    """par[i][g]: XOR of group g's symbols whose Hamming position has bit i set."""
    par = [[0] * 8 for _ in range(7)]
    for j in range(960):
        pos = POSITIONS[j // 8]
        for i in range(7):
            if (pos >> i) & 1:
                par[i][j % 8] ^= x[j]
    return par


def encode_chunk(x):
    """341 words: 960 symbols, then the parity stream in 63 legalised 9-bit fields, MSB first."""
    words = [x[3 * w] | (x[3 * w + 1] << 10) | (x[3 * w + 2] << 20) for w in range(320)]
    par = parity_values(x)
    bits = []
    for i in range(7):
        for g in range(8):
            bits += [(par[i][g] >> b) & 1 for b in range(9, -1, -1)]
    bits += [0] * (63 * 9 - len(bits))
    fields = []
    for f in range(63):
        v = 0
        for b in bits[9 * f:9 * f + 9]:
            v = (v << 1) | b
        fields.append(legal9(v))
    words += [fields[3 * w] | (fields[3 * w + 1] << 10) | (fields[3 * w + 2] << 20) for w in range(21)]
    return words


def check_symbols(s0, s1):
    return [legal9(s0), 0x200 | ((s0 >> 9) & 0xFF), legal9(s1), 0x200 | ((s1 >> 9) & 0xFF)]


def stream_symbols(data, count):
    """A code-stream as symbols, least significant bit first: 10 bits unless bits 2-8 are all 0 or all 1."""
    total = len(data) * 8
    pos = 0
    out = []
    while len(out) < count:
        if pos >= total:
            out.append(0x1FF)
            continue
        v = 0
        for b in range(10):
            k = pos + b
            v |= ((data[k >> 3] >> (k & 7)) & 1 if k < total else 1) << b
        if (v >> 2) & 0x7F in (0, 0x7F):
            out.append(legal9(v))
            pos += 9
        else:
            out.append(v)
            pos += 10
    return out


def read_stream(symbols, nbytes):
    """What readSubFrame gives: 16-bit words from the low end of an LSB-first bit buffer."""
    nwords = nbytes // 2
    acc = nb = 0
    out = []
    for s in symbols:
        if (s >> 2) & 0x7F in (0, 0x7F):
            acc |= (s & 0x1FF) << nb
            nb += 9
        else:
            acc |= s << nb
            nb += 10
        while nb >= 16 and len(out) < nwords:
            out.append(acc & 0xFFFF)
            acc >>= 16
            nb -= 16
    if nb > 0 and len(out) < nwords:
        out.append(acc & 0xFFFF)
    return out + [0xFFFF] * (nwords - len(out))


def frame_word(k):
    """Frame word of payload word k: rows 0-19 start with 16 header words."""
    if k < 20 * 1264:
        return (k // 1264) * ROW + 16 + k % 1264
    return 320 + k


def fnv(values):
    h = 0xCBF29CE484222325
    for v in values:
        h = ((h ^ v) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


class Lcg:
    def __init__(self, seed):
        self.x = seed

    def next(self):
        self.x = (self.x * 1103515245 + 12345) & 0xFFFFFFFF
        return self.x


# Fixed inputs; SdiMetadataCodecTest builds the same ones.
PARTS = [(4, 3, 2500), (9, 4, 3001), (20, 2, 1777)]  # first chunk, chunk count, bytes


def inputs():
    lcg = Lcg(2024)
    area = [0] * 1080
    area[0] = 0x3130444D  # "MD01"
    offset = 1
    for length, kind, version in [(9, 1, 2), (120, 2, 2), (120, 2, 2), (14, 4, 1)]:
        area[offset] = length | (kind << 8) | (version << 16)
        for i in range(length):
            area[offset + 1 + i] = lcg.next()
        offset += length + 1
    area[offset] = 0  # ends the list
    for i in range(offset + 1, 1080):
        area[i] = lcg.next()
    parts = []
    for first, count, size in PARTS:
        data = bytearray(lcg.next() >> 24 for _ in range(size))
        data[10:40] = b"\x00" * 30
        data[50:90] = b"\xff" * 40
        data[100:120] = bytes([0x03, 0xFC] * 10)
        parts.append((first, count, bytes(data)))
    header = [0x3000000 + 7 * i for i in range(320)]
    return area, parts, header


_FILLER = None
_EMPTY = None  # the frame words of chunks 4-4035 when every one is filler


def build_frame(area, parts=(), header=None):
    """One frame of 1,382,400 words from a metadata area of 1080 words, coded parts (first chunk,
    chunk count, bytes) and the 320 header words of rows 0-19 (zeros when left out). Also gives
    each part's symbol stream and chunk 4052's check values."""
    global _FILLER
    global _EMPTY
    if header is None:
        header = [0] * 320
    if _FILLER is None:
        filler = [0x1FF] * 960
        _FILLER = (encode_chunk(filler), check_symbols(*check_values(filler)))
    filler_words, filler_checks = _FILLER
    if not parts and _EMPTY is None:
        _EMPTY = [0] * FRAME_WORDS
        for c in range(4, 4036):
            for w in range(341):
                _EMPTY[frame_word(341 * c + w)] = filler_words[w]
    # without parts every data chunk is filler: start from the frame that has them all
    frame = list(_EMPTY) if not parts else [0] * FRAME_WORDS
    for r in range(20):
        frame[r * ROW:r * ROW + 16] = header[16 * r:16 * r + 16]
    checks = [0x200] * 16320

    def place(c, words):
        for w in range(341):
            frame[frame_word(341 * c + w)] = words[w]

    # chunks 0-3: the area's bytes as one MSB-first stream of 9-bit symbols
    area_bytes = struct.pack("<1080I", *area)
    bits = [(byte >> b) & 1 for byte in area_bytes for b in range(7, -1, -1)]
    for c in range(4):
        x = []
        for s in range(960):
            v = 0
            for b in bits[(960 * c + s) * 9:(960 * c + s) * 9 + 9]:
                v = (v << 1) | b
            x.append(legal9(v))
        place(c, encode_chunk(x))
        checks[4 * c:4 * c + 4] = check_symbols(*check_values(x))

    owner = {}
    streams = []
    for index, (first, count, data) in enumerate(parts):
        streams.append(stream_symbols(data, 960 * count))
        for k in range(count):
            owner[first + k] = (index, k)
    for c in range(4, 4036):
        if c in owner:
            index, k = owner[c]
            x = streams[index][960 * k:960 * k + 960]
            place(c, encode_chunk(x))
            checks[4 * c:4 * c + 4] = check_symbols(*check_values(x))
        else:
            if parts:
                place(c, filler_words)
            checks[4 * c:4 * c + 4] = filler_checks

    # chunks 4036-4052 carry the check symbols; chunk 4052's own stay 0x200
    for k in range(17):
        x = checks[960 * k:960 * k + 960]
        place(4036 + k, encode_chunk(x))
        s0, s1 = check_values(x)
        if k < 16:
            checks[4 * (4036 + k):4 * (4036 + k) + 4] = check_symbols(s0, s1)
    lo0, lo1, h0, h1 = legal9(s0), legal9(s1), (s0 >> 9) & 0xFF, (s1 >> 9) & 0xFF

    def word(f0, f1, f2):
        return f0 | (f1 << 10) | (f2 << 20)

    frame[1382393] = word(lo0, h0 | 0x100, lo1)
    frame[1382394] = word(h1 | 0x200, lo0, h0 | 0x200)
    frame[1382395] = word(lo1, h1 | 0x100, lo0)
    frame[1382396] = word(h0 | 0x200, lo1, h1 | 0x200)
    frame[1382397:1382400] = struct.unpack("<3I", b"Qu3lmPC/1.00")
    return frame, streams, (s0, s1)


def main():
    area, parts, header = inputs()
    frame, streams, (s0, s1) = build_frame(area, parts, header)
    for index, (first, count, data) in enumerate(parts):
        out = read_stream(streams[index], count * 1300)
        assert struct.pack("<%dH" % len(out), *out)[:len(data)] == data
        print("part %d (chunks %d+%d, %d bytes): readSubFrame of %d bytes digest 0x%016X"
              % (index, first, count, len(data), count * 1300, fnv(out)))
    print("chunk 4052 check values 0x%05X 0x%05X" % (s0, s1))
    print("check words " + " ".join("0x%08X" % w for w in frame[1382393:1382397]))
    print("frame digest 0x%016X" % fnv(frame))
    if len(sys.argv) > 1:
        with open(sys.argv[1], "wb") as out:
            out.write(struct.pack("<%dI" % FRAME_WORDS, *frame))


if __name__ == "__main__":
    main()
