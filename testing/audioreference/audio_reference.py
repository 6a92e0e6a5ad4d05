#!/usr/bin/env python3
"""Reference computations for the audio DSP tests, done independently of the library with numpy/scipy.

Usage: audio_reference.py <command> < input > output

Input and output are whitespace-separated numbers. Commands:
  dft         input: count, then count signals, each n and n real samples; output per signal: n/2+1
              real parts then n/2+1 imaginary parts of X[k] = sum x[m] exp(-2 pi i k m / n), in double
              precision (numpy.fft.rfft).
  convolve    input: na, a[0..na-1], nb, b[0..nb-1]; output: the full linear convolution (numpy.convolve).
  vbap        input: count, then per case nine numbers, the rows of three loudspeaker unit vectors, and a
              direction p; output per case: the three gains g solving g . L = p (numpy.linalg.solve),
              scaled to unit energy.
  vbap_ramp   input: n, scale, a source azimuth and two loudspeaker azimuths in degrees, then n samples;
              output per loudspeaker n samples: the pair's unit-energy 2-D VBAP gains reached by a float32
              ramp from 0 in n steps (gain of sample i = (i + 1) x gain / n), times the samples, times scale.
  rotate      input: count, then per case yaw, pitch, roll in degrees and azimuth, elevation in radians;
              output per case: rotated azimuth and elevation in radians. The listener's head frame is
              x forward, y left, z up; the head is turned by yaw about z, then by pitch about its y
              axis (looking up positive), then by roll about its x axis (positive roll turns the
              sources from y towards z in the head frame); scipy's Rotation expresses a source in
              that frame.
  lc_fold    input: n, then 10n window taps, then 10n samples (oldest first); output: n+1 real parts
              then n+1 imaginary parts of numpy.fft.rfft of the windowed samples folded modulo 2n.
  lc_response input: count of taps, the taps, then a count of frequencies in bins of 1/2048 cycles per
              sample and the frequencies; output: the magnitude in dB relative to 0 Hz at each frequency
              (zero-padded numpy.fft.rfft, linear interpolation between its bins), then the largest
              level at or beyond 1.25 bins.
  lc_hrtf     input: band frequency, 90 x 37 magnitudes and 90 x 37 delays in seconds (column-major
              rows of 37), a count and per case azimuth and elevation in radians; output per case: left
              real, left imaginary, right real, right imaginary of the bilinear reading of that grid
              (scipy RegularGridInterpolator; azimuth 4 degree columns wrapping at 360, elevation 5
              degree rows from -90), the right ear from the mirrored azimuth, phase -pi tau f per ear
              and +pi tau f at the right.
  gain_stage  input: channels, frames, gain, then channels x frames samples (channel by channel); output:
              the samples after the output gain stage's limiter, channel by channel: per 256-sample block
              peak = max |x| x gain, target 1/peak above 1 else 1, a rising target moved only to
              0.4094 target + 0.5906 previous, gain min(previous, target) x gain reached linearly over
              the block's first 64 samples from the previous block's (from gain itself at first), then
              clipped to [-1, 1]; a remainder after the last whole block is left as it was.
  filter_sum  input: count, n, then per pair n signal samples, bins and the filter's bins real parts
              then bins imaginary parts (a 2 (bins - 1)-point transform); output: the sum over the pairs
              of the full linear convolution of the signal with the filter's impulse response
              (numpy.fft.irfft, numpy.convolve), n + 2 (bins - 1) - 1 samples.
  band_xcorr  input: n, first, end, reach, then n/2+1 real parts and n/2+1 imaginary parts of x and
              of y; output for lags -reach .. reach: (n/2) sum_m xb[m] yb[(m + lag) mod n], the
              circular cross-correlation of x and y limited to bins [first, end) (numpy.fft.irfft).
  lfilter     input: nb, b[0..nb-1], na, a[0..na-1], n, x[0..n-1]; output: scipy.signal.lfilter(b, a, x).
  unpack_frame input: the 384 byte values of an encoded SPAC frame; output: its 32 front flags, 32 lags
              and 32 codes as Python's struct reads the little-endian layout "<32i32i32f".
  stratified_delays input: outputs, sample rate, count, then count band centres in Hz; output per band
              and output: the delay in 128-sample sub-blocks drawn from numpy's MT19937 seeded 12345 by
              the standard initialisation (uniform = raw 32-bit output / 2^32): per band `outputs` numbers
              ranked into strata, then one number per output within its stratum of 5 ... 22 ms (DC) to
              5 ... 12 ms (Nyquist), rounded.
  sh_cholesky input: bands, subBlocks, mics, blocks, the band starts, ends (inclusive) and forgetting
              factors, then per block each band's azimuth, elevation and ratio followed by the spectra
              (per sub-block and microphone 133 real then 133 imaginary parts); output per block and band:
              the target covariance (16, symmetric) and the lower Cholesky factor (16) of the first-order
              plane wave plus isotropic diffuse model, normalised to W (numpy.linalg.cholesky).
"""
import sys

import struct

import numpy as np
from scipy.signal import lfilter as scipy_lfilter
from scipy.spatial.transform import Rotation


def read_numbers():
    return [float(t) for t in sys.stdin.read().split()]


def write_numbers(values):
    sys.stdout.write("\n".join(repr(float(v)) for v in values))
    sys.stdout.write("\n")


def dft(numbers):
    count = int(numbers[0])
    at = 1
    out = []
    for _ in range(count):
        n = int(numbers[at])
        x = np.array(numbers[at + 1:at + 1 + n], dtype=np.float64)
        at += 1 + n
        spectrum = np.fft.rfft(x)
        out += list(spectrum.real) + list(spectrum.imag)
    write_numbers(out)


def convolve(numbers):
    na = int(numbers[0])
    a = np.array(numbers[1:1 + na])
    nb = int(numbers[1 + na])
    b = np.array(numbers[2 + na:2 + na + nb])
    write_numbers(np.convolve(a, b))


def vbap(numbers):
    out = []
    for i in range(int(numbers[0])):
        case = numbers[1 + 12 * i:13 + 12 * i]
        rows = np.array(case[0:9]).reshape(3, 3)
        p = np.array(case[9:12])
        g = np.linalg.solve(rows.T, p)
        out += list(g / np.sqrt(np.sum(g * g)))
    write_numbers(out)


def vbap_ramp(numbers):
    n = int(numbers[0])
    scale = np.float32(numbers[1])
    source, left, right = (np.radians(v) for v in numbers[2:5])
    rows = np.array([[np.cos(left), np.sin(left)], [np.cos(right), np.sin(right)]])
    g = np.linalg.solve(rows.T, np.array([np.cos(source), np.sin(source)]))
    g = (g / np.sqrt(np.sum(g * g))).astype(np.float32)
    x = np.array(numbers[5:5 + n], dtype=np.float32)
    out = []
    for gain in g:
        ramp = np.arange(1, n + 1, dtype=np.float32) * (gain / np.float32(n))
        out += list((ramp * x) * scale)
    write_numbers(out)


def rotate(numbers):
    count = int(numbers[0])
    out = []
    for i in range(count):
        yaw, pitch, roll, az, el = numbers[1 + 5 * i:6 + 5 * i]
        # Intrinsic z-y-x turns of the head; looking up is a negative turn about y in a z-up frame.
        head = Rotation.from_euler("ZYX", [yaw, -pitch, -roll], degrees=True)
        v = np.array([np.cos(el) * np.cos(az), np.cos(el) * np.sin(az), np.sin(el)])
        local = head.inv().apply(v)
        out.append(np.arctan2(local[1], local[0]))
        out.append(np.arctan2(local[2], np.hypot(local[0], local[1])))
    write_numbers(out)


def lc_fold(numbers):
    n = int(numbers[0])
    window = np.array(numbers[1:1 + 10 * n])
    x = np.array(numbers[1 + 10 * n:1 + 20 * n])
    folded = (window * x).reshape(5, 2 * n).sum(axis=0)
    spectrum = np.fft.rfft(folded)
    write_numbers(list(spectrum.real) + list(spectrum.imag))


def lc_response(numbers):
    count = int(numbers[0])
    taps = np.array(numbers[1:1 + count])
    frequencies = numbers[2 + count:2 + count + int(numbers[1 + count])]
    pad = 16 * count
    magnitude = np.abs(np.fft.rfft(taps, pad))
    level = 20 * np.log10(np.maximum(magnitude / magnitude[0], 1e-30))
    per_bin = pad / 2048.0
    grid = np.arange(len(level)) / per_bin
    out = [float(np.interp(f, grid, level)) for f in frequencies]
    out.append(float(level[int(np.ceil(1.25 * per_bin)):].max()))
    write_numbers(out)


def lc_hrtf(numbers):
    from scipy.interpolate import RegularGridInterpolator
    f = numbers[0]
    gains = np.array(numbers[1:1 + 3330]).reshape(90, 37)
    delays = np.array(numbers[3331:3331 + 3330]).reshape(90, 37)
    columns = np.arange(91) * 4.0
    rows = np.arange(37) * 5.0 - 90.0
    wrap = lambda t: np.vstack([t, t[:1]])
    g = RegularGridInterpolator((columns, rows), wrap(gains))
    d = RegularGridInterpolator((columns, rows), wrap(delays))
    count = int(numbers[6661])
    out = []
    for i in range(count):
        az, el = numbers[6662 + 2 * i:6664 + 2 * i]
        a = np.degrees(az) % 360.0
        e = np.clip(np.degrees(el), -90.0, 90.0)
        left = g([a, e])[0]
        right = g([(360.0 - a) % 360.0, e])[0]
        theta = -np.pi * d([a, e])[0] * f
        out += [left * np.cos(theta), left * np.sin(theta), right * np.cos(theta), -right * np.sin(theta)]
    write_numbers(out)


def gain_stage(numbers):
    channels, frames, gain = int(numbers[0]), int(numbers[1]), numbers[2]
    x = np.array(numbers[3:3 + channels * frames], dtype=np.float64).reshape(channels, frames)
    limiter, applied = 1.0, gain
    for b in range(frames // 256):
        block = x[:, b * 256:(b + 1) * 256]
        peak = np.max(np.abs(block)) * gain
        target = 1.0 / peak if peak > 1.0 else 1.0
        if target > limiter:
            target = 0.4094 * target + 0.5906 * limiter
        end = min(limiter, target) * gain
        ramp = applied + (end - applied) * np.arange(1, 65) / 64.0
        g = np.concatenate([ramp, np.full(192, end)])
        x[:, b * 256:(b + 1) * 256] = np.clip(block * g, -1.0, 1.0)
        limiter, applied = target, end
    write_numbers(x.reshape(-1))


def filter_sum(numbers):
    count = int(numbers[0])
    n = int(numbers[1])
    at = 2
    total = None
    for _ in range(count):
        x = np.array(numbers[at:at + n])
        bins = int(numbers[at + n])
        re = np.array(numbers[at + n + 1:at + n + 1 + bins])
        im = np.array(numbers[at + n + 1 + bins:at + n + 1 + 2 * bins])
        at += n + 1 + 2 * bins
        h = np.fft.irfft(re + 1j * im, 2 * (bins - 1))
        y = np.convolve(x, h)
        total = y if total is None else total + y
    write_numbers(total)


def band_xcorr(numbers):
    n, first, end, reach = (int(v) for v in numbers[0:4])
    bins = n // 2 + 1
    parts = [np.array(numbers[4 + i * bins:4 + (i + 1) * bins]) for i in range(4)]
    mask = np.zeros(bins)
    mask[first:end] = 1.0
    xb = np.fft.irfft((parts[0] + 1j * parts[1]) * mask, n)
    yb = np.fft.irfft((parts[2] + 1j * parts[3]) * mask, n)
    write_numbers([n / 2 * np.dot(xb, np.roll(yb, -lag)) for lag in range(-reach, reach + 1)])


def unpack_frame(numbers):
    write_numbers(struct.unpack("<32i32i32f", bytes(int(v) for v in numbers)))


def lfilter(numbers):
    nb = int(numbers[0])
    b = numbers[1:1 + nb]
    na = int(numbers[1 + nb])
    a = numbers[2 + nb:2 + nb + na]
    n = int(numbers[2 + nb + na])
    x = numbers[3 + nb + na:3 + nb + na + n]
    write_numbers(scipy_lfilter(b, a, x))


def stratified_delays(numbers):
    outputs, rate, count = int(numbers[0]), numbers[1], int(numbers[2])
    centres = numbers[3:3 + count]
    generator = np.random.MT19937()
    generator._legacy_seeding(12345)
    delays = np.zeros((outputs, count), dtype=int)
    for b, centre in enumerate(centres):
        ranks = np.argsort(generator.random_raw(outputs).astype(np.float32), kind="stable")
        f = np.float32(centre) / np.float32(rate / 2)
        for m in range(outputs):
            u = float(np.float32(generator.random_raw()) / np.float32(2.0 ** 32))
            ms = ((1 - f) * 22 + f * 12 - 5) * (ranks[m] + u) / outputs + 5
            delays[m, b] = int(ms / 1000 * rate / 128 + 0.5)
    write_numbers(delays.reshape(-1))


def sh_cholesky(numbers):
    bands, sub_blocks, mics, blocks = (int(v) for v in numbers[0:4])
    at = 4
    starts = [int(v) for v in numbers[at:at + bands]]
    ends = [int(v) for v in numbers[at + bands:at + 2 * bands]]
    forgetting = np.array(numbers[at + 2 * bands:at + 3 * bands])
    at += 3 * bands
    covariance = np.zeros((bands, 4, 4))
    out = []
    for _ in range(blocks):
        params = np.array(numbers[at:at + 3 * bands]).reshape(bands, 3)
        at += 3 * bands
        size = sub_blocks * mics * 2 * 133
        x = np.array(numbers[at:at + size]).reshape(sub_blocks, mics, 2, 133)
        at += size
        spectra = x[:, :, 0, :] + 1j * x[:, :, 1, :]
        for b in range(bands):
            energy = np.mean(np.sum(np.abs(spectra[:, :, starts[b]:ends[b] + 1]) ** 2, axis=(0, 2)))
            azimuth, elevation, ratio = params[b]
            u = np.array([1, np.cos(elevation) * np.sin(azimuth), np.sin(elevation),
                          np.cos(elevation) * np.cos(azimuth)])
            covariance[b] = (forgetting[b] * covariance[b] + (1 - ratio) * energy * np.diag([1, 1 / 3, 1 / 3, 1 / 3])
                             + energy * ratio * np.outer(u, u))
            normalised = covariance[b] / (covariance[b][0, 0] + 1e-12) + 1e-10 * np.eye(4)
            out.extend(covariance[b].reshape(-1))
            out.extend(np.linalg.cholesky(normalised).reshape(-1))
    write_numbers(out)


COMMANDS = {"dft": dft, "convolve": convolve, "vbap": vbap, "rotate": rotate, "lc_fold": lc_fold,
            "lc_response": lc_response, "lc_hrtf": lc_hrtf, "filter_sum": filter_sum, "band_xcorr": band_xcorr,
            "unpack_frame": unpack_frame, "lfilter": lfilter,
            "stratified_delays": stratified_delays, "sh_cholesky": sh_cholesky,
            "gain_stage": gain_stage, "vbap_ramp": vbap_ramp}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in COMMANDS:
        sys.stderr.write(__doc__)
        sys.exit(2)
    COMMANDS[sys.argv[1]](read_numbers())
