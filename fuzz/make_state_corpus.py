#!/usr/bin/env python3
"""Writes the seed corpus of state_fuzzer: state chunks, good and bad.

    python3 fuzz/make_state_corpus.py [output directory]

The default output directory is fuzz/corpus/state next to this script; files
there are replaced, other files are left alone. Every seed is small (the
largest is a few kilobytes), so the corpus can live in the repository.

A chunk is JUCE's binary XML framing: the magic number 0x21324356 and the
length L of the text (both little-endian 32-bit), L bytes of UTF-8 text and a
zero byte.
"""

import os
import struct
import sys

MAGIC = 0x21324356
TAG = "QuillanthorpeSettings"
IDS = ["bypassed", "hq", "trimInput", "gateThr", "gateRel",
       "mixPops", "mixGhosts", "trimOut", "clipOutput"]


def as_float(x):
    """x rounded to single precision, back as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def value_text(x):
    """A normalised value as the plug-in writes it: up to 20 significant digits."""
    return "%.20g" % as_float(x)


DEFAULTS = [0.0, 1.0, 0.5, 0.5, 9.0 / 249.0, 1.0, 1.0, 0.0, 1.0]


def element(attributes, tag=TAG, inner=None):
    text = "<" + tag + "".join(' %s="%s"' % (k, v) for k, v in attributes)
    return text + ("/>" if inner is None else ">" + inner + "</" + tag + ">")


def default_attributes():
    return [(k, value_text(v)) for k, v in zip(IDS, DEFAULTS)]


def chunk(text, length=None, magic=MAGIC, terminator=b"\0"):
    body = text.encode("utf-8") if isinstance(text, str) else text
    if length is None:
        length = len(body)
    return struct.pack("<Ii", magic, length) + body + terminator


def seeds():
    default_text = element(default_attributes())
    s = {}

    # Valid chunks.
    s["default"] = chunk(default_text)
    s["all-off"] = chunk(element([(k, "0") for k in IDS]))
    s["all-on"] = chunk(element([(k, "1") for k in IDS]))
    s["exponent-forms"] = chunk(element(list(zip(IDS, [
        "1e-5", "5E-1", "0.25e0", "+0.75", "-0", "1.000000000000000000001",
        "9.99999974737875163555e-05", ".5", "1."]))))
    s["out-of-range"] = chunk(element(list(zip(IDS, [
        "2", "-1", "1.5", "-0.5", "100", "-100", "3.4e38", "-3.4e38", "0.4999999"]))))
    s["bool-halves"] = chunk(element([("bypassed", "0.5"), ("hq", "0.49999997"),
                                      ("clipOutput", "0.50000006")]))
    s["case-changed-tag"] = chunk(element(default_attributes(), tag=TAG.upper()))
    s["hq-attribute-upper"] = chunk(element([("HQ", "0")]))
    s["only-gateThr"] = chunk(element([("gateThr", "0.25")]))
    s["extra-attributes"] = chunk(element(default_attributes() + [
        ("gatethr", "0.1"), ("version", "2"), ("x", "")]))
    s["child-and-text"] = chunk(element(default_attributes(), inner=(
        "some text<PARAM id=\"gateThr\" value=\"0.1\"/><" + TAG + " hq=\"0\"/>")))
    s["duplicate-attribute"] = chunk('<%s hq="0" hq="1" gateThr="0.1" gateThr="0.9"/>' % TAG)
    s["not-numbers"] = chunk(element(list(zip(IDS, [
        "abc", "", " 1", "0x1p-1", "1,5", "--1", "0.5.5", "true", "on"]))))
    s["non-finite"] = chunk(element(list(zip(IDS, [
        "nan", "inf", "-inf", "1e999", "-1e999", "NaN", "Infinity", "1e-999", "4e38"]))))
    s["with-declaration"] = chunk('<?xml version="1.0" encoding="UTF-8"?>\n' + default_text)
    s["entities"] = chunk('<%s gateThr="&#48;.&#x33;" hq="&lt;" trimOut="&amp;1"/>' % TAG)
    s["whitespace"] = chunk("\n\t <%s\n gateThr = '0.3'\t/>  \n" % TAG)
    s["no-terminator"] = chunk(default_text, terminator=b"")
    s["trailing-bytes"] = chunk(default_text, terminator=b"\0garbage after the chunk")
    s["embedded-zero"] = chunk(element([("gateThr", "0.3")]) + "\0<x/>")
    s["length-short"] = chunk(default_text, length=len(default_text) // 2)
    s["length-one-less"] = chunk(default_text, length=len(default_text) - 1)

    # Chunks that restore nothing.
    s["empty"] = b""
    s["short-4"] = struct.pack("<I", MAGIC)
    s["exactly-8"] = struct.pack("<Ii", MAGIC, 10)
    s["wrong-magic"] = chunk(default_text, magic=0x21324357)
    s["magic-big-endian"] = struct.pack(">Ii", MAGIC, len(default_text)) + default_text.encode() + b"\0"
    s["length-zero"] = chunk(default_text, length=0)
    s["length-negative"] = chunk(default_text, length=-1)
    s["length-min"] = chunk(default_text, length=-2**31)
    s["length-larger-than-data"] = chunk(default_text, length=len(default_text) + 1000)
    s["length-huge"] = chunk(default_text, length=2**31 - 1)
    s["length-0x80000000-unsigned"] = struct.pack("<II", MAGIC, 0x80000000) + default_text.encode()
    s["garbled-xml"] = chunk(default_text[:-2] + "<<>\"")
    s["unclosed-element"] = chunk("<%s hq=\"0\">" % TAG)
    s["unterminated-attribute"] = chunk("<%s hq=\"0/>" % TAG)
    s["foreign-tag"] = chunk(element(default_attributes(), tag="OtherPluginSettings"))
    s["tag-prefix"] = chunk(element(default_attributes(), tag="Quillanthorpe"))
    s["tag-with-space"] = chunk(element(default_attributes(), tag="Quillanthorpe Settings"))
    s["not-xml"] = chunk("just some text, no element")
    s["only-declaration"] = chunk('<?xml version="1.0"?>')
    s["two-top-elements"] = chunk(element([("hq", "0")]) + element([("hq", "1")]))

    # Larger and stranger text.
    s["deep-nesting"] = chunk("<%s hq=\"0\">" % TAG + "<a>" * 300 + "</a>" * 300 + "</" + TAG + ">")
    s["deep-unclosed"] = chunk("<a>" * 400)
    s["many-attributes"] = chunk(element(default_attributes() +
                                         [("a%d" % i, str(i)) for i in range(300)]))
    s["long-value"] = chunk(element([("gateThr", "0." + "3" * 3000)]))
    s["long-tag"] = chunk(element([("hq", "0")], tag="Q" * 2000))
    s["invalid-utf8"] = chunk(b'<' + TAG.encode() + b' hq="\xff\xfe\xc0\x80" gateThr="0.\xe2\x82"/>')
    s["invalid-utf8-tag"] = chunk(b'<Quillanthorpe\xc3Settings hq="0"/>')
    s["utf8-attribute-name"] = chunk(element([("g\u00e4teThr", "0.2"), ("gateThr", "0.7")]))
    s["utf16-bom"] = chunk(b"\xff\xfe" + element([("hq", "0")]).encode("utf-16-le"))
    s["cdata-and-comment"] = chunk("<!-- c --><%s hq=\"0\"><![CDATA[<x>]]></%s>" % (TAG, TAG))
    s["doctype"] = chunk("<!DOCTYPE x [<!ENTITY e \"0.5\">]><%s gateThr=\"&e;\"/>" % TAG)

    # Chunks that made JUCE's XML reader loop forever or read past its text.
    s["hang-instruction-then-text"] = bytes.fromhex("56433221b00400053c613e3c3f3f3e3f")
    s["hang-instruction-then-text-closed"] = chunk("<a><?x?>y</a>")
    s["hang-instruction-then-text-in-settings"] = chunk('<%s hq="0"><?pi data?> text' % TAG)
    s["hang-self-referring-entity"] = bytes.fromhex(
        "56433221460000403c21444f435459504578205b3c21454e544954592065203c7e3b263e3e5d3e3c6720653d2226653b")
    s["overread-reference-without-digits"] = bytes.fromhex("5643322146fff6003c613e263c333e2623783b")
    s["overread-reference-without-digits-other-tags"] = chunk("<T>&<a>&#x;")
    s["valid-instruction-then-text"] = chunk(element(default_attributes(), inner="<?pi data?> text"))
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "state")
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(seeds().items()):
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
