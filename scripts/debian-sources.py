#!/usr/bin/env python3
"""Prints deb-src entries (deb822) for the Debian archives this machine's apt
uses, for `apt-get source`.

Each entry is one of the machine's own binary sources (deb822 stanzas in
/etc/apt/sources.list.d/*.sources, one-line entries in sources.list and
*.list), with the same addresses, suites, components and options (a mirror, a
proxy, a snapshot with Check-Valid-Until, a keyring), turned into a source
index. Only archives whose Release file apt has read as Origin: Debian are
taken: apt-get indextargets names them. Nothing is printed when there are
none; writes nothing itself.

    python3 scripts/debian-sources.py [--root /]
"""

import argparse
import glob
import os
import re
import subprocess
import sys


def debian_archives():
    """(address, suite) pairs of the Debian archives apt has indexes of."""
    out = subprocess.run(
        ["apt-get", "indextargets", "--format", "$(REPO_URI) $(RELEASE)", "Origin: Debian"],
        check=True, capture_output=True, text=True).stdout
    return {tuple(line.split()) for line in out.splitlines() if len(line.split()) == 2}


def normalised(address):
    return address if address.endswith("/") else address + "/"


def deb822_stanzas(path):
    """Each stanza of a .sources file as a list of (field, value) pairs."""
    stanzas, current, field = [], [], None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                if current:
                    stanzas.append(current)
                current, field = [], None
            elif line[0] in " \t" and field is not None:
                current[-1] = (current[-1][0], current[-1][1] + "\n" + line)
            elif ":" in line:
                field, value = line.split(":", 1)
                current.append((field.strip(), value.strip()))
    if current:
        stanzas.append(current)
    return stanzas


def one_line_entries(path):
    """The `deb` lines of a .list file as deb822 stanzas."""
    stanzas = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.split("#", 1)[0].strip()
            match = re.match(r"^deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
            if not match:
                continue
            options, address, suite, components = match.groups()
            stanza = [("Types", "deb"), ("URIs", address), ("Suites", suite)]
            if components:
                stanza.append(("Components", components))
            for option in (options or "").split():
                name, _, value = option.partition("=")
                key = {"signed-by": "Signed-By", "check-valid-until": "Check-Valid-Until",
                       "trusted": "Trusted", "arch": "Architectures"}.get(name.lower(), name)
                stanza.append((key, value.replace(",", " ")))
            stanzas.append(stanza)
    return stanzas


def source_stanzas(root):
    apt = os.path.join(root, "etc/apt")
    stanzas = []
    for path in [os.path.join(apt, "sources.list")] + sorted(glob.glob(os.path.join(apt, "sources.list.d/*.list"))):
        if os.path.isfile(path):
            stanzas += one_line_entries(path)
    for path in sorted(glob.glob(os.path.join(apt, "sources.list.d/*.sources"))):
        stanzas += deb822_stanzas(path)
    return stanzas


def as_source_index(stanza, archives):
    """The stanza as a deb-src stanza for its Debian suites, or None."""
    fields = dict(stanza)
    if "deb" not in fields.get("Types", "").split() or fields.get("Enabled", "yes").lower() == "no":
        return None
    addresses = fields.get("URIs", "").split()
    suites = [s for s in fields.get("Suites", "").split()
              if any((normalised(a), s) in archives for a in addresses)]
    if not suites:
        return None
    lines = []
    for field, value in stanza:
        if field == "Types":
            value = "deb-src"
        elif field == "Suites":
            value = " ".join(suites)
        elif field == "Architectures":
            continue
        lines.append(f"{field}: {value}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default="/")
    args = parser.parse_args()
    archives = {(normalised(a), s) for a, s in debian_archives()}
    entries = [e for e in (as_source_index(s, archives) for s in source_stanzas(args.root)) if e]
    print("\n\n".join(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main())
