#!/usr/bin/env python3
"""Writes a Qtractor 0.9.31 session for the Qtractor check: one stereo audio
track for each plug-in instance, each playing the same clip through its
instance into an output bus of its own (named after the track), so that one
recording of the buses' JACK ports captures every instance at once.

    session.py SESSION.qtr CLIP.wav FRAMES RATE TRACK...

Each TRACK is NAME:TYPE:FILE:SETTINGS, where TYPE is Qtractor's plug-in type
(CLAP, LV2 or VST), FILE the module's path (the plug-in's URI for LV2) and
SETTINGS how the plug-in's settings reach it:
  -           none (the plug-in's defaults);
  state=PATH  the plug-in's state chunk in PATH, as Qtractor keeps a CLAP
              plug-in's state (<config key="state">);
  chunk=PATH  the same, as Qtractor keeps a VST 2 plug-in's chunk
              (<config key="chunk">);
  params=I=V,...  control port I set to the plain value V (LV2).
Qtractor keeps a state or chunk as Qt's qCompress form in base64: the
length as four big-endian bytes, then a zlib stream.
"""

import base64
import struct
import sys
import zlib
from xml.sax.saxutils import escape, quoteattr


def q_compressed(data):
    return base64.b64encode(struct.pack(">I", len(data)) + zlib.compress(data, 9)).decode("ascii")


def plugin_xml(kind, module, settings):
    inner = [f"<filename>{escape(module)}</filename>", "<index>0</index>", "<activated>1</activated>"]
    if settings.startswith(("state=", "chunk=")):
        key, path = settings.split("=", 1)
        with open(path, "rb") as f:
            inner.append(f'<configs><config key="{key}">{q_compressed(f.read())}</config></configs>')
    elif settings.startswith("params="):
        params = []
        for item in settings[len("params="):].split(","):
            index, value = item.split("=")
            params.append(f'<param index="{int(index)}">{float(value)!r}</param>')
        inner.append("<params>" + "".join(params) + "</params>")
    elif settings != "-":
        raise SystemExit(f"session.py: unknown settings {settings!r}")
    return f'<plugin type={quoteattr(kind)}>' + "".join(inner) + "</plugin>"


def main():
    if len(sys.argv) < 6:
        raise SystemExit(__doc__)
    session, clip, frames, rate = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    # FILE may hold colons (an LV2 URI): NAME and TYPE come first, SETTINGS last.
    tracks = []
    for track in sys.argv[5:]:
        name, kind, rest = track.split(":", 2)
        tracks.append((name, kind) + tuple(rest.rsplit(":", 1)))

    buses, track_xml = [], []
    for name, kind, module, settings in tracks:
        buses.append(
            f'<audio-bus name={quoteattr(name)} mode="output"><channels>2</channels>'
            "<auto-connect>0</auto-connect><output-gain>1</output-gain>"
            "<output-panning>0</output-panning></audio-bus>")
        track_xml.append(
            f'<track name={quoteattr(name)} type="audio">'
            f"<properties><input-bus>Master</input-bus><output-bus>{escape(name)}</output-bus></properties>"
            "<state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor>"
            "<gain>1</gain><panning>0</panning></state>"
            f'<clips><clip name="clip"><properties><start>0</start><offset>0</offset>'
            f"<length>{frames}</length><gain>1</gain><panning>0</panning></properties>"
            f"<audio-clip><filename>{escape(clip)}</filename></audio-clip></clip></clips>"
            f"<plugins>{plugin_xml(kind, module, settings)}</plugins></track>")

    with open(session, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE qtractorSession>\n<session name="check" version="0.9.31">\n')
        f.write(f"<properties><sample-rate>{rate}</sample-rate></properties>\n")
        f.write('<devices><audio-engine><audio-bus name="Master" mode="duplex"><channels>2</channels>'
                "<auto-connect>0</auto-connect></audio-bus>" + "".join(buses) + "</audio-engine></devices>\n")
        f.write("<tracks>" + "".join(track_xml) + "</tracks>\n</session>\n")


if __name__ == "__main__":
    main()
