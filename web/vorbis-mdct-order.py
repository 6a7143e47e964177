#!/usr/bin/env python3
"""Writes web/patches/libvorbis-mdct-as-debian.patch: libvorbis's MDCT with
its sums in the order Debian's build evaluates them.

    python3 web/vorbis-mdct-order.py LIBVORBIS-SOURCE > web/patches/libvorbis-mdct-as-debian.patch

Debian builds libvorbis with GCC and the flags its configure script gives
x86 (-O2 -ffast-math, ...). Of all that -ffast-math allows, only GCC's
reassociation of sums in lib/mdct.c changes what a file decodes to: the
16 and 32-point butterflies, and two negated sums in mdct_backward (a sign
of zero). Clang, which emscripten compiles with, reassociates otherwise. So
the web engine's libvorbis gets these functions written out in GCC's order,
one IEEE operation a statement, from GCC's optimised GIMPLE of the same
file, and is compiled without -ffast-math: it decodes every sample as
Debian's library does (tests/web checks it against the renderer).
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile


def gimple(source):
    """GCC's optimised GIMPLE of lib/mdct.c, with Debian's flags."""
    with tempfile.TemporaryDirectory() as work:
        dump = os.path.join(work, "mdct.gimple")
        subprocess.run(["gcc", "-O2", "-ffast-math", "-mno-ieee-fp", "-fsigned-char", "-D_REENTRANT",
                        f"-I{source}/include", f"-I{source}/lib", "-c", f"{source}/lib/mdct.c",
                        "-o", os.devnull, f"-fdump-tree-optimized={dump}"], check=True)
        with open(dump) as f:
            return f.read().splitlines()


def function(lines, name):
    body, current = [], None
    for line in lines:
        match = re.match(r";; Function (\w+)", line)
        if match:
            current = match.group(1)
        elif current == name:
            body.append(line.strip())
    return body


def operand(token):
    if re.match(r"^-?[0-9.]+(e[-+]?[0-9]+)?$", token) and "." in token:
        return token + "f"
    return "v_" + re.sub(r"[^A-Za-z0-9]", "_", token.replace("(D)", ""))


def translate(name, lines):
    """A straight-line GIMPLE function over float *x as C, statement for statement."""
    out, vectors, offset = [f"STIN void {name}(DATA_TYPE *x){{"], {}, 0
    rules = [
        (r"^(\S+) = MEM\[\(float \*\)x_\d+\(D\) \+ (\d+)B\];$", lambda m: f"  const float {operand(m[1])} = x[{int(m[2]) // 4}];"),
        (r"^(\S+) = \*x_\d+\(D\);$", lambda m: f"  const float {operand(m[1])} = x[0];"),
        (r"^(\S+) = -(\S+);$", lambda m: f"  const float {operand(m[1])} = -{operand(m[2])};"),
        (r"^(\S+) = (\S+) ([-+*]) (\S+);$", lambda m: f"  const float {operand(m[1])} = {operand(m[2])} {m[3]} {operand(m[4])};"),
        (r"^MEM\[\(float \*\)x_\d+\(D\) \+ (\d+)B\] = (\S+);$", lambda m: f"  x[{int(m[1]) // 4}] = {operand(m[2])};"),
        (r"^\*x_\d+\(D\) = (\S+);$", lambda m: f"  x[0] = {operand(m[1])};"),
    ]
    for line in lines:
        if not line or re.match(r"^(float|vector|sizetype|<bb|void|\{|\}|return)", line):
            continue
        match = re.match(r"^vectp\S* = x_\d+\(D\) \+ (\d+);$", line)
        if match:
            offset = int(match[1]) // 4
            continue
        match = re.match(r"^(\S+) = \{(.*)\};$", line)
        if match:
            vectors[match[1]] = [operand(t.strip()) for t in match[2].split(",")]
            continue
        match = re.match(r"^MEM <vector\(4\) float> \[\(float \*\)x_\d+\(D\)(?: \+ (\d+)B)?\] = (\S+);$", line)
        if match:
            base = int(match[1] or 0) // 4
            out += [f"  x[{base + k}] = {v};" for k, v in enumerate(vectors[match[2]])]
            continue
        match = re.match(r"^(mdct_\w+) \((\S+)\);( \[tail call\])?$", line)
        if match:
            out.append(f"  {match[1]}(x{'' if match[2].startswith('x_') else f' + {offset}'});")
            continue
        for pattern, write in rules:
            match = re.match(pattern, line)
            if match:
                out.append(write(match))
                break
        else:
            sys.exit(f"vorbis-mdct-order: cannot translate: {line}")
    return "\n".join(out + ["}"])


NOTE = """/* Quillanthorpe's web engine: mdct_butterfly_16 and mdct_butterfly_32 as
   GCC 12 evaluates them in Debian's build, whose -ffast-math lets GCC
   reassociate their sums (web/vorbis-mdct-order.py writes them from GCC's
   optimised GIMPLE of this file), and mdct_backward's negated sums as GCC
   folds them; compiled without -ffast-math, they decode to Debian's
   samples. */
"""

NEGATED = {
    "MULT_NORM(-iX[2] * T[3] - iX[0]  * T[2])": "MULT_NORM(-(iX[0] * T[2] + iX[2] * T[3]))",
    "MULT_NORM(-iX[6] * T[1] - iX[4]  * T[0])": "MULT_NORM(-(iX[4] * T[0] + iX[6] * T[1]))",
}


def main():
    source = sys.argv[1]
    with open(f"{source}/lib/mdct.c") as f:
        original = f.read()
    lines = gimple(source)
    patched = original
    for name in ("mdct_butterfly_16", "mdct_butterfly_32"):
        start = patched.index(f"STIN void {name}(")
        end = patched.index("\n}\n", start) + 3
        note = NOTE if name == "mdct_butterfly_16" else ""
        patched = patched[:start] + note + translate(name, function(lines, name)) + "\n" + patched[end:]
    for old, new in NEGATED.items():
        if old not in patched:
            sys.exit(f"vorbis-mdct-order: mdct_backward no longer holds {old}")
        patched = patched.replace(old, new)
    sys.stdout.writelines(difflib.unified_diff(original.splitlines(True), patched.splitlines(True),
                                               "a/lib/mdct.c", "b/lib/mdct.c"))


if __name__ == "__main__":
    main()
