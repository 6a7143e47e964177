#!/usr/bin/env python3
"""Builds a recorded-drum groove from Debian's hydrogen-drumkits samples.

    python3 tools/material/groove.py OUT.wav [--hits FILE] [--bars N] [--bpm BPM]
                                     [--seed N] [--kit DIR] [--cut MS]
                                     [--ghost-after MS [--ghost-velocity V]
                                      [--ghost-follows kick|snare|both]]

Writes OUT.wav: 44.1 kHz, stereo, 16-bit PCM. A one-bar pattern repeats:
kick on beats 1 and 3 and the "and" of 3, snare backbeats on 2 and 4 played
with the kit's two loudest snare layers, snare ghost notes on the sixteenths
after the backbeats played with its two softest layers, and a closed hi-hat
on every eighth note, quiet, as the bleed a snare microphone picks up.

Notes are rendered as Hydrogen renders them: the velocity picks the sample
layer whose velocity range holds it, and the sample is scaled by the velocity.
The kit's samples are normalised per layer, so the scaling is what sets the
levels apart. Velocities vary a little from note to note (seeded, so a seed
always gives the same file) and stay inside the layer's range.

--cut MS cuts every note off after MS milliseconds, as programmed drums and
hard edits leave them: the notes stop abruptly, with digital silence between
them.

--ghost-after MS adds a snare ghost note MS milliseconds after every kick
and every backbeat (--ghost-follows kick or snare: after those only), where
it starts under the louder note's tail, as a drummer plays it right after a
kick or a backbeat. Its velocity is --ghost-velocity (from 0.05 to 0.5; by
default each added note varies like the pattern's ghost notes, from the two
softest layers), and it picks the snare layer whose velocity range in the
kit's drumkit.xml holds it (the softer one where two ranges overlap).
Delays from 20 to 300 ms are allowed; at fast tempos a long delay can reach
the next note of the pattern.

--hits FILE writes one line per note, sorted by time, tab-separated:
    time_s  instrument  layer  velocity  role
role is "hit" (kick, backbeat), "ghost" (snare ghost note) or "bleed"
(hi-hat). A line starting with "#" is a comment.

Only the Python standard library is used; the kit comes from the
hydrogen-drumkits package (scripts/install-deps.sh installs both).
"""

import argparse
import array
import os
import random
import sys
import wave

DEFAULT_KIT = "/usr/share/hydrogen/data/drumkits/The Black Pearl 1.0"
RATE = 44100

# Instrument -> (sample file prefix, left gain, right gain). Kick in the
# centre, snare a little left, hi-hat right: the channels differ.
INSTRUMENTS = {
    "kick": ("PearlKick", 0.45, 0.45),
    "snare": ("PearlSnare", 0.55, 0.40),
    "hihat": ("SabianHatClosed", 0.30, 0.50),
}

# Layers as the kit's drumkit.xml names them, with the velocity range that
# each note drawn from that layer gets (inside the kit's range for the layer).
LAYERS = {
    "Hardest": (0.86, 1.00),
    "Hard": (0.70, 0.78),
    "Soft": (0.21, 0.25),
    "Softest": (0.14, 0.19),
}

# One bar in sixteenths: (step, instrument, layer, role).
PATTERN = [
    (0, "kick", "Hardest", "hit"),
    (4, "snare", "Hardest", "hit"),
    (6, "snare", "Soft", "ghost"),
    (7, "snare", "Softest", "ghost"),
    (8, "kick", "Hard", "hit"),
    (10, "kick", "Hard", "hit"),
    (12, "snare", "Hard", "hit"),
    (14, "snare", "Softest", "ghost"),
    (15, "snare", "Soft", "ghost"),
]
HIHAT_STEPS = (0, 2, 4, 6, 8, 10, 12, 14)
HIHAT_LAYER, HIHAT_VELOCITY = "Softest", (0.07, 0.10)

# --ghost-after: the notes followed for each --ghost-follows, and the limits.
FOLLOWED = {"kick": ("kick",), "snare": ("snare",), "both": ("kick", "snare")}
GHOST_AFTER_MS = (20.0, 300.0)
GHOST_VELOCITY = (0.05, 0.5)


def read_sample(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getframerate() != RATE:
            sys.exit(f"groove.py: {path}: expected 16-bit {RATE} Hz samples")
        frames = array.array("h", w.readframes(w.getnframes()))
        channels = w.getnchannels()
    if sys.byteorder != "little":
        frames.byteswap()
    # Mono: the first channel of a multi-channel sample.
    return [x / 32768.0 for x in frames[::channels]]


def snare_layers(kit):
    """The snare's layers from the kit's drumkit.xml: [(min, max, layer)], softest first."""
    import xml.etree.ElementTree as ElementTree
    path = os.path.join(kit, "drumkit.xml")
    if not os.path.isfile(path):
        sys.exit(f"groove.py: {path} not found (install hydrogen-drumkits or give --kit)")
    prefix = INSTRUMENTS["snare"][0] + "-"
    layers = []
    for element in ElementTree.parse(path).getroot().iter():
        if element.tag.rsplit("}", 1)[-1] != "layer":
            continue
        fields = {child.tag.rsplit("}", 1)[-1]: (child.text or "").strip() for child in element}
        name = fields.get("filename", "")
        if name.startswith(prefix) and name.endswith(".wav"):
            layers.append((float(fields["min"]), float(fields["max"]), name[len(prefix):-len(".wav")]))
    if not layers:
        sys.exit(f"groove.py: {path} lists no {prefix}*.wav layers")
    return sorted(layers)


def snare_layer(layers, velocity):
    """The layer whose velocity range holds the velocity, the softer one where two overlap."""
    for low, high, layer in layers:
        if low <= velocity <= high:
            return layer
    sys.exit(f"groove.py: no snare layer holds velocity {velocity}")


def build_notes(bars, bpm, seed):
    rng = random.Random(seed)
    step = 60.0 / bpm / 4.0
    notes = []
    for bar in range(bars):
        for s, instrument, layer, role in PATTERN:
            notes.append((bar * 16 + s, instrument, layer, rng.uniform(*LAYERS[layer]), role))
        for s in HIHAT_STEPS:
            notes.append((bar * 16 + s, "hihat", HIHAT_LAYER, rng.uniform(*HIHAT_VELOCITY), "bleed"))
    notes.sort(key=lambda n: (n[0], n[1]))
    # A quarter-note's rest before the first note; times in samples.
    lead = int(round(4 * step * RATE))
    return [(lead + int(round(s * step * RATE)), i, l, v, r) for s, i, l, v, r in notes], lead


def render(notes, length, kit, cut=None):
    cache = {}
    left = [0.0] * length
    right = [0.0] * length
    for start, instrument, layer, velocity, _ in notes:
        prefix, gain_l, gain_r = INSTRUMENTS[instrument]
        name = f"{prefix}-{layer}.wav"
        if name not in cache:
            path = os.path.join(kit, name)
            if not os.path.isfile(path):
                sys.exit(f"groove.py: {path} not found (install hydrogen-drumkits or give --kit)")
            cache[name] = read_sample(path)
        sample = cache[name]
        if cut is not None:
            sample = sample[:cut]
        end = min(length, start + len(sample))
        gl, gr = velocity * gain_l, velocity * gain_r
        for i in range(start, end):
            x = sample[i - start]
            left[i] += x * gl
            right[i] += x * gr
    return left, right


def add_ghosts_after(notes, seed, delay_ms, velocity, followed, kit):
    """notes (times in samples) with a snare ghost note delay_ms after each
    kick or backbeat in followed; velocity None varies them (seeded apart from
    the pattern's velocities, so the pattern stays what the seed makes it)."""
    rng = random.Random(f"ghost-after {seed}")
    layers = snare_layers(kit)
    delay = int(round(delay_ms * 0.001 * RATE))
    added = []
    for start, instrument, _, _, role in notes:
        if role == "hit" and instrument in followed:
            if velocity is None:
                layer = ("Soft", "Softest")[len(added) % 2]
                v = rng.uniform(*LAYERS[layer])
            else:
                layer, v = snare_layer(layers, velocity), velocity
            added.append((start + delay, "snare", layer, v, "ghost"))
    return sorted(notes + added, key=lambda n: (n[0], n[1]))


def write_wav(path, left, right):
    out = array.array("h", [0]) * (2 * len(left))
    for i, (l, r) in enumerate(zip(left, right)):
        out[2 * i] = max(-32768, min(32767, int(round(l * 32767.0))))
        out[2 * i + 1] = max(-32768, min(32767, int(round(r * 32767.0))))
    if sys.byteorder != "little":
        out.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(out.tobytes())


def main():
    parser = argparse.ArgumentParser(description="Builds a stereo 44.1 kHz drum groove from hydrogen-drumkits samples.")
    parser.add_argument("output", help="the WAV file to write")
    parser.add_argument("--hits", help="also write the notes (time, instrument, layer, velocity, role) to this file")
    parser.add_argument("--bars", type=int, default=8, help="number of bars (default 8)")
    parser.add_argument("--bpm", type=float, default=96.0, help="tempo (default 96)")
    parser.add_argument("--seed", type=int, default=1, help="seed for the velocity variation (default 1)")
    parser.add_argument("--kit", default=DEFAULT_KIT, help="the drum kit's folder (default: The Black Pearl 1.0)")
    parser.add_argument("--cut", type=float, metavar="MS",
                        help="cut every note off hard after MS milliseconds, as a sampler or an edit does: "
                             "digital silence between the notes")
    parser.add_argument("--ghost-after", type=float, metavar="MS",
                        help="also play a snare ghost note MS milliseconds after every kick and backbeat")
    parser.add_argument("--ghost-velocity", type=float, metavar="V",
                        help="the velocity of those ghost notes (default: varied, from the two softest layers)")
    parser.add_argument("--ghost-follows", choices=sorted(FOLLOWED), default="both",
                        help="which notes those ghost notes follow (default both)")
    args = parser.parse_args()

    if args.bars < 1 or not 30.0 <= args.bpm <= 300.0:
        parser.error("--bars must be at least 1 and --bpm from 30 to 300")
    if args.cut is not None and args.cut <= 0.0:
        parser.error("--cut must be above 0 ms")

    if args.ghost_after is not None:
        if not GHOST_AFTER_MS[0] <= args.ghost_after <= GHOST_AFTER_MS[1]:
            parser.error("--ghost-after must be from %g to %g ms" % GHOST_AFTER_MS)
        if args.ghost_velocity is not None and not GHOST_VELOCITY[0] <= args.ghost_velocity <= GHOST_VELOCITY[1]:
            parser.error("--ghost-velocity must be from %g to %g" % GHOST_VELOCITY)
    elif args.ghost_velocity is not None or args.ghost_follows != "both":
        parser.error("--ghost-velocity and --ghost-follows need --ghost-after")

    notes, lead = build_notes(args.bars, args.bpm, args.seed)
    if args.ghost_after is not None:
        notes = add_ghosts_after(notes, args.seed, args.ghost_after, args.ghost_velocity, FOLLOWED[args.ghost_follows], args.kit)
    length = notes[-1][0] + lead + RATE  # room for the last note's decay
    cut = None if args.cut is None else int(round(args.cut * 0.001 * RATE))
    left, right = render(notes, length, args.kit, cut)
    write_wav(args.output, left, right)

    if args.hits:
        with open(args.hits, "w") as f:
            f.write("# time_s\tinstrument\tlayer\tvelocity\trole\n")
            for start, instrument, layer, velocity, role in notes:
                f.write(f"{start / RATE:.6f}\t{instrument}\t{layer}\t{velocity:.4f}\t{role}\n")


if __name__ == "__main__":
    main()
