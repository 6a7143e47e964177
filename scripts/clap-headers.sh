#!/usr/bin/env bash
# The CLAP headers the CLAP face is built against: CLAP 1.1.6 (Expat licence)
# as it comes in Debian 12's qtractor source package (src/clap/include),
# fetched with apt-get source from this machine's own Debian archive and
# unpacked once into FOLDER; prints the include folder.
#
#   scripts/clap-headers.sh [FOLDER]     (default: build-deps/clap)
#
# The machine needs no deb-src entry: the source index is read into a private
# apt state under FOLDER (the machine's own Debian sources as source indexes,
# scripts/debian-sources.py; signatures checked with the machine's keyrings),
# so nothing is added to the machine's apt configuration and no root is
# needed. The version the headers declare is checked.
set -euo pipefail
cd "$(dirname "$0")/.."

folder="$(realpath -m "${1:-build-deps/clap}")"
version=1.1.6
include="$folder/$version/include"
mkdir -p "$folder"
# Build folders configured side by side fetch once, one after the other.
exec 9>"$folder/.lock"
flock 9

declared() {
    local header="$1/clap/version.h"
    [ -f "$header" ] || return 1
    printf '%s.%s.%s' "$(sed -n 's/^#define CLAP_VERSION_MAJOR \([0-9]*\).*/\1/p' "$header")" \
        "$(sed -n 's/^#define CLAP_VERSION_MINOR \([0-9]*\).*/\1/p' "$header")" \
        "$(sed -n 's/^#define CLAP_VERSION_REVISION \([0-9]*\).*/\1/p' "$header")"
}

if [ "$(declared "$include" || true)" = "$version" ]; then
    echo "$include"
    exit 0
fi

work="$folder/work"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/source"

entries="$(python3 scripts/debian-sources.py)"
[ -n "$entries" ] || { echo "clap-headers: apt knows no Debian archive to take qtractor's source package from" >&2; exit 1; }
printf '%s\n' "$entries" >"$work/sources.sources"

apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts"
     -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o Debug::NoLocking=1)
mkdir -p "$work/parts"
mv "$work/sources.sources" "$work/parts/debian-src.sources"

"${apt[@]}" update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; echo "clap-headers: the source index could not be read" >&2; exit 1; }
(cd "$work/source" && "${apt[@]}" source --download-only qtractor >"$work/source.log" 2>&1) \
    || { cat "$work/source.log" >&2; echo "clap-headers: qtractor's source package could not be fetched" >&2; exit 1; }
dpkg-source -q -x "$(ls "$work/source"/qtractor_*.dsc | head -n 1)" "$work/qtractor" >"$work/unpack.log" 2>&1 \
    || { cat "$work/unpack.log" >&2; echo "clap-headers: qtractor's source package could not be unpacked" >&2; exit 1; }

found="$(declared "$work/qtractor/src/clap/include" || true)"
[ "$found" = "$version" ] || { echo "clap-headers: qtractor's source holds CLAP ${found:-none}, not $version" >&2; exit 1; }

rm -rf "$folder/$version"
mkdir -p "$include"
cp -r "$work/qtractor/src/clap/include/clap" "$include/"
cp "$work/qtractor/src/clap/LICENSE" "$folder/$version/LICENSE" 2>/dev/null || true
rm -rf "$work"
echo "$include"
