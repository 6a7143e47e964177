#!/usr/bin/env bash
# How many packages each install-deps profile adds to a fresh Debian 12: a
# minimal root (mmdebstrap --variant=minbase, from the Debian archive this
# machine's apt uses) in which apt-get simulates installing each profile's
# packages, as install-deps.sh installs them (no recommended packages).
# Needs root and mmdebstrap; writes nothing outside a temporary folder.
#
#   tools/measure/fresh-install-counts.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Origin: Debian' 'Created-By: Packages' \
    | awk '$2 ~ /^bookworm(-updates|-security)?$/ { print "deb " $0 }' | sort -u >"$work/sources.list"
[ -s "$work/sources.list" ] || { echo "fresh-install-counts: apt knows no Debian bookworm archive" >&2; exit 1; }
mmdebstrap --quiet --variant=minbase bookworm "$work/root" "$work/sources.list" >/dev/null
chroot "$work/root" apt-get -q update >/dev/null

for profile in run package windows web all; do
    option="--$profile"
    [ "$profile" = all ] && option=""
    mapfile -t packages < <(scripts/install-deps.sh --list $option)
    [ "$profile" = all ] && chroot "$work/root" dpkg --add-architecture arm64 && chroot "$work/root" apt-get -q update >/dev/null
    added="$(chroot "$work/root" apt-get install --simulate --no-install-recommends "${packages[@]}" 2>/dev/null | grep -c '^Inst ' || true)"
    echo "$profile: ${#packages[@]} packages named, $added installed on a fresh Debian 12 (minbase)"
done
