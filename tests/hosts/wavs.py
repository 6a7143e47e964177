#!/usr/bin/env python3
"""WAV helpers for the host checks (Qtractor, Audacity).

    wavs.py pad IN.wav OUT.wav SECONDS
        IN (16- or 24-bit PCM or 32-bit float, stereo) as a 32-bit float
        stereo file with SECONDS of silence before and after it: a host's
        fades at a clip's edges then fall on silence.

    wavs.py frames FILE.wav
        The number of frames FILE holds.

    wavs.py compare CAPTURED.wav EXPECTED.wav [CHANNEL]
        Whether channels CHANNEL and CHANNEL+1 of CAPTURED (default 0 and 1)
        hold EXPECTED's two channels bit for bit. CAPTURED may start earlier
        or later than EXPECTED (a recording of a host's output starts where
        the host's timeline happens to be): the two are aligned by their
        first sample that is not zero, and then every frame of EXPECTED must
        be in CAPTURED (or, where the recording does not reach, be silent),
        and CAPTURED silent outside it. Prints the offset
        and the first differing frame; exit status 0 when identical.
"""

import struct
import sys


def read(path):
    """The sample rate of a WAV file and its channels, each a list of the
    samples' 32-bit float bit patterns (PCM converted exactly: code / 2^(bits-1))."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"wavs.py: {path} is not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise SystemExit(f"wavs.py: {path} has no fmt or data chunk")
    kind, channels, rate, _, _, bits = struct.unpack("<HHIIHH", fmt[:16])
    if kind == 0xFFFE and len(fmt) >= 26:  # WAVE_FORMAT_EXTENSIBLE: the format is the sub-format's
        kind = struct.unpack("<H", fmt[24:26])[0]
    frames = len(samples) // (channels * bits // 8)
    if kind == 3 and bits == 32:
        values = list(struct.unpack(f"<{frames * channels}I", samples[:frames * channels * 4]))
    elif kind == 1 and bits in (16, 24):
        width, values = bits // 8, []
        for i in range(frames * channels):
            code = int.from_bytes(samples[i * width:(i + 1) * width], "little", signed=True)
            values.append(struct.unpack("<I", struct.pack("<f", code / float(1 << (bits - 1))))[0])
    else:
        raise SystemExit(f"wavs.py: {path}: format {kind} with {bits} bits is not read here")
    return rate, [values[c::channels] for c in range(channels)]


def write_float(path, rate, channels):
    frames, count = len(channels[0]), len(channels)
    interleaved = [channels[c][i] for i in range(frames) for c in range(count)]
    payload = struct.pack(f"<{len(interleaved)}I", *interleaved)
    fmt = struct.pack("<HHIIHH", 3, count, rate, rate * 4 * count, 4 * count, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(payload)) + payload)


def pad(source, target, seconds):
    rate, channels = read(source)
    if len(channels) != 2:
        raise SystemExit(f"wavs.py: {source} is not stereo")
    silence = [0] * int(round(seconds * rate))
    write_float(target, rate, [silence + c + silence for c in channels])


def is_silent(bits):
    return bits & 0x7FFFFFFF == 0


def compare(captured_path, expected_path, channel):
    captured = read(captured_path)[1][channel:channel + 2]
    expected = read(expected_path)[1]
    if len(captured) != 2 or len(expected) != 2:
        print("compare: not two channels to compare")
        return 1

    def first_sound(pair):
        return next((i for i in range(len(pair[0])) if not (is_silent(pair[0][i]) and is_silent(pair[1][i]))), None)

    start_captured, start_expected = first_sound(captured), first_sound(expected)
    if start_expected is None:
        print("compare: the expected file is silent: nothing to align by")
        return 1
    if start_captured is None:
        print("compare: the recording is silent")
        return 1
    offset = start_captured - start_expected
    n, recorded = len(expected[0]), len(captured[0])
    for i in range(n):
        j = offset + i
        got = (captured[0][j], captured[1][j]) if 0 <= j < recorded else (0, 0)
        if got != (expected[0][i], expected[1][i]):
            where = "differs" if 0 <= j < recorded else "is not silent but was not recorded"
            print(f"compare: frame {i} {where} (offset {offset})")
            return 1
    for j in list(range(min(offset, recorded))) + list(range(max(offset + n, 0), recorded)):
        if not (is_silent(captured[0][j]) and is_silent(captured[1][j])):
            print(f"compare: sound at recorded frame {j}, outside the expected frames (offset {offset})")
            return 1
    print(f"compare: all {n} frames identical (offset {offset} in the recording)")
    return 0


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "pad":
        pad(sys.argv[2], sys.argv[3], float(sys.argv[4]))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "frames":
        print(len(read(sys.argv[2])[1][0]))
        return 0
    if len(sys.argv) in (4, 5) and sys.argv[1] == "compare":
        return compare(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) == 5 else 0)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
