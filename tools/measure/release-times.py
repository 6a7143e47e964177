#!/usr/bin/env python3
"""How long the gate takes to close, measured through the renderer.

    python3 tools/measure/release-times.py [RENDERER] [--rate HZ]

Renders, for each Release, a 1 kHz tone at -6 dBFS for 200 ms that then
drops to -30 dBFS, under a threshold of -20 dB (HQ off, Clip off), with the
stems. The gate's gain is the Pops stem over the input; the table gives the
time after the drop at which it has fallen by 6, 20, 40 and 60 dB, and when
it is exactly 0 (the gate fully closed). Prints a Markdown table.
"""
import argparse
import math
import os
import struct
import subprocess
import tempfile
import wave

RELEASES_MS = [1, 5, 10, 50, 100, 250]
STEPS_DB = [6, 20, 40, 60]


def write_input(path, rate, loud_seconds=0.2, total_seconds=6.0):
    frames = []
    for n in range(int(total_seconds * rate)):
        level = 0.5 if n < loud_seconds * rate else 10 ** (-30 / 20)
        x = level * math.sin(2 * math.pi * 1000 * n / rate)
        frames.append(struct.pack("<ff", x, x))
    with open(path, "wb") as f:
        data = b"".join(frames)
        fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)
    return int(loud_seconds * rate)


def read_left(path):
    with open(path, "rb") as f:
        content = f.read()
    at = content.index(b"data") + 8
    count = struct.unpack("<I", content[at - 4:at])[0] // 8
    return [struct.unpack_from("<f", content, at + 8 * i)[0] for i in range(count)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("renderer", nargs="?", default="build/tools/render/quillanthorpe-render")
    parser.add_argument("--rate", type=int, default=48000)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "in.wav")
        drop = write_input(source, args.rate)
        x = read_left(source)
        print(f"| Release | " + " | ".join(f"-{db} dB" for db in STEPS_DB) + " | closed (gain 0) |")
        print("|---|" + "---|" * (len(STEPS_DB) + 1))
        for release in RELEASES_MS:
            stems = os.path.join(work, f"stems{release}")
            subprocess.run([args.renderer, source, "--stems", stems, "--float", "--quiet", "--hq", "off",
                            "--clip", "off", "--threshold", "-20", "--release", str(release)], check=True)
            pops = read_left(os.path.join(stems, "pops.wav"))
            found = {}
            closed = None
            for n in range(drop, len(x)):
                if abs(x[n]) < 1e-3:
                    continue
                gain = abs(pops[n] / x[n])
                for db in STEPS_DB:
                    if db not in found and gain <= 10 ** (-db / 20):
                        found[db] = (n - drop) * 1000 / args.rate
                if gain == 0.0:
                    closed = (n - drop) * 1000 / args.rate
                    break
            cells = [f"{found[db]:.1f} ms" if db in found else "-" for db in STEPS_DB]
            cells.append(f"{closed / 1000:.2f} s" if closed is not None else "later")
            print(f"| {release} ms | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
