#!/usr/bin/env bash
# scripts/run.sh on a fresh Debian 12 as a new user meets it: a minimal root
# (mmdebstrap, the Debian archive this machine's apt uses, with git and
# ca-certificates added), this repository cloned into it, run.sh run twice
# as root. Prints the packages the first run installed, the time of each run,
# and the foreign architectures and apt sources after it.
#
#   sudo tools/measure/fresh-run.sh [FOLDER]     (default: a new temporary folder)
#
# Needs mmdebstrap and root. The root is kept in FOLDER for a look afterwards.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
root="${1:-$(mktemp -d)}/root"
[ "$(id -u)" -eq 0 ] || { echo "fresh-run.sh: needs root" >&2; exit 1; }

# The machine's own Debian bookworm sources, as sources.list lines.
sources="$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Origin: Debian' 'Created-By: Packages' \
           | awk '$2 ~ /^bookworm(-updates|-security)?$/ { print "deb " $0 }' | sort -u)"
[ -n "$sources" ] || { echo "fresh-run.sh: apt knows no Debian bookworm archive" >&2; exit 1; }
list="$(mktemp)"
printf '%s\n' "$sources" >"$list"

mmdebstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$list"
git clone -q "$repo" "$root/root/quillanthorpe"

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
cp /etc/resolv.conf "$root/etc/resolv.conf"
trap 'umount -R "$root/dev" "$root/sys" "$root/proc" 2>/dev/null || true; rm -f "$list"' EXIT

chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$root/../before.txt"
for run in 1 2; do
    started=$SECONDS
    chroot "$root" env HOME=/root bash -c 'cd /root/quillanthorpe && ./scripts/run.sh' >"$root/../run-$run.log" 2>&1
    echo "run $run: $((SECONDS - started)) s"
    [ "$run" = 2 ] || chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$root/../after.txt"
done

echo "packages the first run installed: $(comm -13 "$root/../before.txt" "$root/../after.txt" | wc -l)"
comm -13 "$root/../before.txt" "$root/../after.txt" >"$root/../installed.txt"
echo "foreign architectures: [$(chroot "$root" dpkg --print-foreign-architectures)]"
echo "apt sources: $(ls "$root/etc/apt/sources.list.d/" | tr '\n' ' ')"
echo "explicitly named by install-deps.sh --run: $(chroot "$root" bash -c 'cd /root/quillanthorpe && scripts/install-deps.sh --list --run' | tr '\n' ' ')"
