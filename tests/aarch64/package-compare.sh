#!/usr/bin/env bash
# Checks the arm64 Debian package against the amd64 one, which
# tests/package/package-test.sh installs and tries (the arm64 one cannot be
# installed on this machine beside the amd64 build's tests, and its programs
# would only run under emulation):
#
#   tests/aarch64/package-compare.sh quillanthorpe_V_amd64.deb quillanthorpe_V_arm64.deb
#
# - the control fields are the same but for Architecture (and the sizes),
#   Depends included: dpkg-shlibdeps found the same libraries for arm64;
# - the same paths, modes and owners (dpkg-deb -c), the VST 3 module in
#   Contents/aarch64-linux instead of Contents/x86_64-linux;
# - every binary is an aarch64 ELF file needing the same libraries as its
#   amd64 twin; every other file (LV2 Turtle files, man page, documentation)
#   is the same bytes;
# - lintian reports no errors.
set -euo pipefail

amd64="$(realpath "${1:?usage: package-compare.sh AMD64.deb ARM64.deb}")"
arm64="$(realpath "${2:?usage: package-compare.sh AMD64.deb ARM64.deb}")"

fail()
{
    echo "package-compare: FAILED: $*" >&2
    exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "dpkg-deb -I $(basename "$arm64"):"
dpkg-deb -I "$arm64"

# Control fields.
[ "$(dpkg-deb -f "$arm64" Architecture)" = arm64 ] || fail "Architecture is $(dpkg-deb -f "$arm64" Architecture)"
[ "$(dpkg-deb -f "$amd64" Architecture)" = amd64 ] || fail "the amd64 package's Architecture is $(dpkg-deb -f "$amd64" Architecture)"
for f in Package Version Section Priority Maintainer Description Depends; do
    [ "$(dpkg-deb -f "$arm64" "$f")" = "$(dpkg-deb -f "$amd64" "$f")" ] \
        || fail "$f differs: arm64 '$(dpkg-deb -f "$arm64" "$f")', amd64 '$(dpkg-deb -f "$amd64" "$f")'"
done
depends="$(dpkg-deb -f "$arm64" Depends)"
for library in libc6 libstdc++6 libsndfile1; do
    [[ "$depends" == *"$library "* ]] || fail "Depends ($depends) lacks $library"
done

# Contents: mode, owner and path of every entry, the architecture folder named alike.
# (Listings go to files before grep reads them: grep -q stops reading early,
# which would make dpkg-deb fail.)
contents()
{
    dpkg-deb -c "$1" | awk '{print $1, $2, $6}' | sed 's|/Contents/x86_64-linux/|/Contents/ARCH-linux/|; s|/Contents/aarch64-linux/|/Contents/ARCH-linux/|' | sort
}
contents "$amd64" >"$work/amd64.txt"
contents "$arm64" >"$work/arm64.txt"
diff -u "$work/amd64.txt" "$work/arm64.txt" || fail "the packages hold different files"
dpkg-deb -c "$arm64" >"$work/arm64-listing.txt"
grep -q '/Contents/aarch64-linux/Quillanthorpe.so$' "$work/arm64-listing.txt" || fail "no VST 3 module in Contents/aarch64-linux"

dpkg-deb -x "$amd64" "$work/amd64"
dpkg-deb -x "$arm64" "$work/arm64"
# What readelf makes of a file: its machine ("" for a file that is not ELF)
# and the libraries it needs, the C library's loader left out (its name
# differs between the architectures).
machine() { aarch64-linux-gnu-readelf -h "$1" 2>/dev/null | sed -n 's/^ *Machine: *//p'; }
needed() { aarch64-linux-gnu-readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | sort; }

binaries=0
while read -r path; do
    a="$work/amd64/${path//aarch64-linux/x86_64-linux}"
    b="$work/arm64/$path"
    if [ -n "$(machine "$b")" ]; then
        [ "$(machine "$b")" = AArch64 ] || fail "$path is not an aarch64 ELF file: $(machine "$b")"
        [ "$(needed "$a")" = "$(needed "$b")" ] || fail "$path needs other libraries than on amd64: $(needed "$b" | tr '\n' ' ')"
        binaries=$((binaries + 1))
    else
        cmp "$a" "$b" || fail "$path differs from the amd64 package's"
    fi
done < <(cd "$work/arm64" && find . -type f | sed 's|^\./||')
[ "$binaries" -eq 5 ] || fail "$binaries binaries in the package, expected 5 (VST 3, VST 2, LV2, CLAP, renderer)"

lintian --fail-on error --no-tag-display-limit "$arm64" >"$work/lintian.txt" 2>&1 || {
    cat "$work/lintian.txt"
    fail "lintian reports errors"
}
grep -E '^[EW]:' "$work/lintian.txt" || echo "lintian: no errors or warnings"

echo "package-compare: the arm64 package matches the amd64 one ($binaries aarch64 binaries)"
