#!/usr/bin/env python3
"""What each factory preset does to the test grooves, measured: for every
note the analysis finds (at the preset's own settings), the change of its
peak (the first 20 ms after it starts, largest magnitude across channels)
from the input to the render, for the notes the gate lets through (Pops)
and those it keeps out (Ghosts); and for the Pops, the change of their tail
(RMS of 60 to 120 ms after the start, where no other note starts before
120 ms). The docs' and the presets' figures come from this.

    python3 tools/measure/preset-figures.py [BUILD_DIR]     (default: build)
"""

import json
import math
import os
import statistics
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "..")
PRESETS = ["Ghosts -6 dB", "Ghosts +6 dB", "Ghosts Only", "Hits Only", "Tight Snare", "Toms Long Release"]


def read_float(path):
    with open(path, "rb") as f:
        data = f.read()
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        elif tag == b"data":
            samples = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    kind, channels, rate, _, _, bits = fmt
    assert bits == 32, path
    values = struct.unpack(f"<{len(samples) // 4}f", samples)
    return rate, [values[c::channels] for c in range(channels)]


def db(x):
    return 20 * math.log10(x) if x > 0 else -200.0


def window(channels, start, end, measure):
    start, end = max(0, start), min(len(channels[0]), end)
    return measure([c[start:end] for c in channels])


def peak(chs):
    return max((max((abs(v) for v in c), default=0.0) for c in chs), default=0.0)


def rms(chs):
    n = sum(len(c) for c in chs)
    return math.sqrt(sum(v * v for c in chs for v in c) / n) if n else 0.0


def figures(render, groove, preset, work):
    report = os.path.join(work, "r.json")
    out = os.path.join(work, "out.wav")
    float_in = os.path.join(work, "in.wav")
    subprocess.run([render, groove, float_in, "--bypass", "--bits", "float", "--force", "--quiet"], check=True)
    subprocess.run([render, groove, "--analyse", "--json", report, "--preset", preset, "--force", "--quiet"], check=True)
    subprocess.run([render, groove, out, "--preset", preset, "--bits", "float", "--force", "--quiet"], check=True)
    notes = json.load(open(report))["notes"]
    rate, x = read_float(float_in)
    _, y = read_float(out)
    ms = lambda t: int(t * rate / 1000.0)
    result = {"pop": [], "ghost": [], "tail": []}
    starts = [round(n["time"] * rate) for n in notes]
    for i, n in enumerate(notes):
        s = starts[i]
        a, b = window(x, s, s + ms(20), peak), window(y, s, s + ms(20), peak)
        if a > 1e-4:
            result[n["gate"]].append(db(b) - db(a))
        following = starts[i + 1] if i + 1 < len(starts) else 1 << 60
        if n["gate"] == "pop" and following > s + ms(120):
            ta, tb = window(x, s + ms(60), s + ms(120), rms), window(y, s + ms(60), s + ms(120), rms)
            if ta > 1e-5:
                result["tail"].append(db(tb) - db(ta))
    return result


def summary(values):
    if not values:
        return "none"
    return f"{statistics.median(values):+.2f} dB ({min(values):+.2f} to {max(values):+.2f}, {len(values)})"


def main():
    build = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build"))
    render = os.path.join(build, "tools", "render", "quillanthorpe-render")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([render, "--demo", os.path.join(work, "demo"), "--quiet"], check=True)
        recorded = os.path.join(work, "recorded.wav")
        subprocess.run([sys.executable, os.path.join(TOP, "tools", "material", "groove.py"), recorded,
                        "--bars", "8", "--bpm", "96", "--seed", "1"], check=True, capture_output=True)
        grooves = {"demo groove": os.path.join(work, "demo", "groove.wav"), "recorded groove": recorded}
        print("| Preset | Groove | Pops' peaks | Ghosts' peaks | Pops' tails (60 to 120 ms) |")
        print("|---|---|---|---|---|")
        for preset in PRESETS:
            for name, groove in grooves.items():
                f = figures(render, groove, preset, work)
                print(f"| {preset} | {name} | {summary(f['pop'])} | {summary(f['ghost'])} | {summary(f['tail'])} |")
    print("\nmedian (lowest to highest, count) of each note's change from the input")


if __name__ == "__main__":
    main()
