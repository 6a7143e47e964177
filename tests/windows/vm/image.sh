#!/usr/bin/env bash
# The emulated machine that runs the 32-bit Windows tests: a Debian 12
# (bookworm) amd64 system with i386 added and 32-bit Wine in it, booted by
# tests/windows/vm/run.sh under qemu-system-x86_64 (TCG: these machines'
# kernel runs no 32-bit code and there is no KVM).
#
#   tests/windows/vm/image.sh       prints the image's folder, building the
#                                   image first if the cache does not hold it
#
# The image is a folder with the guest's kernel (vmlinuz), a small initramfs
# of our own (initrd.img: virtio, ext4 and 9p drivers, busybox, the
# initramfs-init script) and the root file system (root.ext4), which holds a
# 32-bit Wine prefix made at build time. It is cached outside the checkout,
# in $QUILLANTHORPE_VM_CACHE (default /var/cache/quillanthorpe/x86-vm), in a
# folder named by a hash of the files that make it, so a machine builds it
# once per version of those files. It is built in a temporary folder beside
# the cache entry and renamed into place when complete: a build that is
# killed leaves no entry behind. Building takes 10 to 20 minutes (mostly
# mmdebstrap and Wine's first start in the emulated machine) and needs root
# (mmdebstrap, and mkfs.ext4 copying files with their owners); without root
# the script runs itself again with sudo.
#
# Packages come from the Debian archive the host's apt uses (its bookworm
# suites), with no recommended packages and without documentation.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
cache="${QUILLANTHORPE_VM_CACHE:-/var/cache/quillanthorpe/x86-vm}"

# Everything the image is made from; run.sh only boots it.
key="$(cat "$here/image.sh" "$here/initramfs-init" "$here/guest-init" "$here/make-prefix.sh" \
    | sha256sum | cut -c1-16)"
image="$cache/$key"

say() { echo "vm image: $*" >&2; }
fail() { say "$*"; say "FAILED"; exit 1; }

if [ -f "$image/complete" ]; then
    echo "$image"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    say "building the image needs root: running with sudo"
    exec sudo QUILLANTHORPE_VM_CACHE="$cache" "$here/image.sh"
fi

mkdir -p "$cache"

# One build at a time; a second caller waits and then finds the image.
exec 9>"$cache/lock"
flock 9
if [ -f "$image/complete" ]; then
    echo "$image"
    exit 0
fi

# The image's folder is all this script prints on its standard output: what
# the tools print while building goes to the standard error.
exec 3>&1 1>&2

# What a killed build left (no other build runs while this one holds the lock).
rm -rf "$cache"/building.*

for tool in mmdebstrap mkfs.ext4 cpio qemu-system-x86_64; do
    command -v "$tool" >/dev/null || fail "$tool not found (scripts/install-deps.sh installs it)"
done

started=$SECONDS
work="$(mktemp -d "$cache/building.XXXXXX")"
trap 'rm -rf "$work"' EXIT
root="$work/root"

# The host's Debian archive: every bookworm suite apt knows (the release,
# its updates and its security updates), as sources.list lines.
debian_sources()
{
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
        'Origin: Debian' 'Created-By: Packages' \
        | awk '$2 ~ /^bookworm(-updates|-security)?$/ { print "deb " $0 }' | sort -u
}
sources="$(debian_sources)"
if [ -z "$sources" ]; then
    apt-get update -q
    sources="$(debian_sources)"
fi
[ -n "$sources" ] || fail "apt on this machine knows no Debian bookworm archive to take the packages from"
printf '%s\n' "$sources" > "$work/sources.list"
say "packages from:"
sed 's/^/    /' "$work/sources.list"

# The root: the Essential packages, the kernel, busybox (for the initramfs
# and to power off) and Wine with its 32-bit half. No documentation or
# translations. Debian's initramfs is never made: the initramfs is ours.
say "bootstrapping the guest's root with mmdebstrap"
mmdebstrap --variant=essential --architectures=amd64,i386 \
    --include=linux-image-amd64,kmod,mount,busybox-static,wine,wine64,wine32:i386 \
    --aptopt='APT::Install-Recommends "false"' \
    --dpkgopt='path-exclude=/usr/share/doc/*' \
    --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/info/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    --dpkgopt='path-exclude=/etc/kernel/postinst.d/initramfs-tools' \
    bookworm "$root" "$work/sources.list" \
    || fail "mmdebstrap failed"

install -m 755 "$here/guest-init" "$root/sbin/quillanthorpe-init"
echo quillanthorpe-x86 > "$root/etc/hostname"

# The kernel, and the initramfs: busybox, the init script and the modules for
# the virtio disk, ext4 and the 9p shared folder, each after the modules it
# depends on (from the kernel's modules.dep; built-in ones are skipped).
kernel_file="$(ls "$root"/boot/vmlinuz-* | head -n 1)"
[ -f "$kernel_file" ] || fail "the guest's root has no kernel"
version="${kernel_file##*/vmlinuz-}"
modules="$root/lib/modules/$version"
cp "$kernel_file" "$work/vmlinuz"

initramfs="$work/initramfs"
mkdir -p "$initramfs/bin" "$initramfs/modules"
cp "$root/bin/busybox" "$initramfs/bin/busybox"
install -m 755 "$here/initramfs-init" "$initramfs/init"

declare -A added=()
module_order=()
add_module()
{
    local name="$1" path dep line
    name="${name//-/_}"
    [ -z "${added[$name]:-}" ] || return 0
    added[$name]=1
    # modules.dep: "kernel/fs/ext4/ext4.ko: kernel/fs/jbd2/jbd2.ko ..."
    line="$(awk -v n="$name" -F: '{ b = $1; sub(/.*\//, "", b); sub(/\.ko.*$/, "", b); gsub(/-/, "_", b) } b == n { print; exit }' "$modules/modules.dep")"
    if [ -z "$line" ]; then
        grep -Eq "/${name//_/[-_]}\.ko\$" "$modules/modules.builtin" \
            || fail "the kernel $version has no module $name"
        return 0
    fi
    path="${line%%:*}"
    for dep in ${line#*:}; do
        dep="${dep##*/}"
        add_module "${dep%%.ko*}"
    done
    case "$path" in
        *.ko) ;;
        *) fail "module $path is compressed; the initramfs loads plain .ko files" ;;
    esac
    cp "$modules/$path" "$initramfs/modules/"
    module_order+=("${path##*/}")
}
# crc32c: ext4's checksums, which it asks the crypto API for by name.
for module in virtio_pci virtio_blk crc32c_generic ext4 9pnet_virtio 9p; do
    add_module "$module"
done
printf '%s\n' "${module_order[@]}" > "$initramfs/modules/order"
(cd "$initramfs" && find . | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0) | gzip -9 > "$work/initrd.img"

# The root file system, with room for the Wine prefix and the test runs.
# The kernel and its modules are not needed in it: the initramfs loads the
# few the machine uses.
rm -rf "$root/var/cache/apt" "$root/var/lib/apt/lists" "$root/boot"/* "$modules"
mkdir -p "$root/var/cache/apt" "$root/var/lib/apt/lists"
say "the root holds $(du -sm "$root" | cut -f1) MiB"
size_mib=$(( $(du -sm "$root" | cut -f1) + 1024 ))
mkfs.ext4 -q -F -L quillanthorpe -d "$root" "$work/root.ext4" "${size_mib}M" \
    || fail "mkfs.ext4 failed"
rm -rf "$root" "$initramfs"

# The 32-bit Wine prefix: made once, in the emulated machine, on the image
# itself (the one run that writes to it).
say "making the 32-bit Wine prefix in the emulated machine"
mkdir -p "$work/share"
cp "$here/make-prefix.sh" "$work/share/job.sh"
QUILLANTHORPE_VM_WRITABLE=1 "$here/run.sh" "$work" "$work/share" 1800 \
    || fail "making the Wine prefix failed"
rm -rf "$work/share"

date -u '+%Y-%m-%dT%H:%M:%SZ' > "$work/complete"
chmod 755 "$work"
rm -rf "$image"   # an entry without "complete" is not an image
mv -T "$work" "$image"
trap - EXIT

# Older images (made by earlier versions of these scripts) are of no more use.
for old in "$cache"/*/; do
    [ "${old%/}" = "$image" ] || rm -rf "${old%/}"
done

say "built $image in $((SECONDS - started)) s"
echo "$image" >&3
