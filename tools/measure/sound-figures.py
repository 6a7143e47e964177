#!/usr/bin/env python3
"""What the settings do to plain tones, measured through the renderer (the
user's manual quotes these):

  - the defaults (Pops 1, Ghosts 1, Clip on): a 1 kHz sine at several
    levels, its level change and its third harmonic against the
    fundamental, with Clip on and off;
  - a short Release on low drums: steady low sines with the ghost notes
    removed (Ghosts 0) and Clip off, at several releases and thresholds:
    the harmonics the gate makes (THD, harmonics 2 to 10) and the level
    lost, in the last second of two.

    python3 tools/measure/sound-figures.py [BUILD_DIR]     (default: build)
"""

import math
import os
import struct
import subprocess
import sys
import tempfile

RATE = 44100


def write_float(path, samples):
    payload = struct.pack(f"<{len(samples) * 2}f", *[v for s in samples for v in (s, s)])
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 24 + 8 + len(payload)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def read_left(path):
    data = open(path, "rb").read()
    pos = data.index(b"data")
    size = struct.unpack("<I", data[pos + 4:pos + 8])[0]
    values = struct.unpack(f"<{size // 4}f", data[pos + 8:pos + 8 + size])
    return values[0::2]


def amplitude(x, frequency):
    """The amplitude of one frequency in x (whole periods, Goertzel)."""
    n = len(x)
    w = 2 * math.pi * frequency / RATE
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    return 2 * math.sqrt(max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / n


def db(x):
    return 20 * math.log10(x) if x > 0 else -200.0


def render(program, samples, arguments, work):
    source, out = os.path.join(work, "in.wav"), os.path.join(work, "out.wav")
    write_float(source, samples)
    subprocess.run([program, source, out, "--force", "--quiet", "--bits", "float"] + arguments, check=True)
    return read_left(out)


def main():
    build = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build")
    program = os.path.join(build, "tools", "render", "quillanthorpe-render")
    with tempfile.TemporaryDirectory() as work:
        print("1 kHz sine, the defaults (Pops 1, Ghosts 1, HQ on):")
        for level in (-18, -12, -6, -3, -1):
            a = 10 ** (level / 20)
            tone = [a * math.sin(2 * math.pi * 1000 * i / RATE) for i in range(RATE)]
            last = slice(RATE // 2, RATE // 2 + 22050)
            for clip in ("on", "off"):
                y = render(program, tone, ["--clip", clip], work)[last]
                fundamental = amplitude(y, 1000)
                third = amplitude(y, 3000)
                print(f"  {level:+d} dBFS, Clip {clip:3}: level {db(fundamental) - level:+.2f} dB, "
                      f"third harmonic {db(third) - db(fundamental):.1f} dB")
        for frequency, level, threshold in ((60, -12, -40), (60, -12, -24), (40, -20, -30)):
            print(f"{frequency} Hz sine at {level} dBFS, Ghosts 0, Threshold {threshold} dB, Clip off (the hits alone):")
            a = 10 ** (level / 20)
            tone = [a * math.sin(2 * math.pi * frequency * i / RATE) for i in range(2 * RATE)]
            for release in (1, 4, 10, 40, 150):
                y = render(program, tone, ["--ghosts", "0", "--release", str(release), "--threshold", str(threshold),
                                           "--clip", "off"], work)[RATE:RATE + 44100]
                fundamental = amplitude(y, frequency)
                harmonics = math.sqrt(sum(amplitude(y, frequency * k) ** 2 for k in range(2, 11)))
                print(f"  Release {release:3d} ms: THD {100 * harmonics / fundamental:.2f} % "
                      f"({db(harmonics) - db(fundamental):.1f} dB), level {db(fundamental) - level:+.2f} dB")


if __name__ == "__main__":
    main()
