#!/usr/bin/env bash
# Boots the test machine (tests/windows/vm/image.sh) under
# qemu-system-x86_64 and runs one job in it:
#
#   tests/windows/vm/run.sh <image-folder> <shared-folder> <seconds>
#
# <shared-folder> is the guest's /mnt/host (9p). The guest runs
# <shared-folder>/job.sh with sh, its output on the console (this script's
# standard output), for at most <seconds>, writes the job's exit status to
# <shared-folder>/status and powers off. This script exits with that status;
# with 124 when the job ran out of time, and with 125 when the machine wrote
# no status (it crashed, or did not finish in <seconds> plus a margin for
# booting and powering off).
#
# The root disk is opened copy-on-write: runs never change the image (except
# with QUILLANTHORPE_VM_WRITABLE=1, which image.sh uses to make the Wine
# prefix). QUILLANTHORPE_VM_CPUS (default: the host's processors) and
# QUILLANTHORPE_VM_MEMORY (MiB, default 2048) size the machine.
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 <image-folder> <shared-folder> <seconds>" >&2
    exit 2
fi

[ -d "$1" ] || { echo "vm: no image folder $1" >&2; exit 125; }
[ -d "$2" ] || { echo "vm: no shared folder $2" >&2; exit 125; }
[[ "$3" =~ ^[1-9][0-9]*$ ]] || { echo "vm: not a number of seconds: $3" >&2; exit 125; }
image="$(realpath "$1")"
share="$(realpath "$2")"
seconds="$3"

for file in vmlinuz initrd.img root.ext4; do
    [ -f "$image/$file" ] || { echo "vm: no $file in $image" >&2; exit 125; }
done
[ -f "$share/job.sh" ] || { echo "vm: no job.sh in $share" >&2; exit 125; }
rm -f "$share/status"

snapshot=on
[ "${QUILLANTHORPE_VM_WRITABLE:-0}" != 1 ] || snapshot=off

# TCG, as there is no KVM; one emulation thread per guest processor.
# -cpu max with SMAP makes this QEMU's (7.2) guest kernel oops when 32-bit
# Wine returns to user mode, hence smap=off. No network, no display: the
# console is the first serial port, on this script's standard output.
# no_timer_check: on a busy host the emulated timer can miss the kernel's
# boot-time check of the IO-APIC timer, which then panics ("IO-APIC + timer
# doesn't work!"); the timer itself works, only the check is too impatient.
# A guest that hangs before its own timeout fires is stopped here.
started=$SECONDS
status=0
timeout -k 10 "$((seconds + 120))" \
    qemu-system-x86_64 \
        -nodefaults -no-user-config -no-reboot \
        -machine pc -accel tcg,thread=multi \
        -cpu max,smap=off \
        -smp "${QUILLANTHORPE_VM_CPUS:-$(nproc)}" -m "${QUILLANTHORPE_VM_MEMORY:-2048}" \
        -display none -serial stdio \
        -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
        -append "console=ttyS0 quiet loglevel=3 panic=-1 no_timer_check quillanthorpe.timeout=$seconds" \
        -drive "file=$image/root.ext4,format=raw,if=virtio,snapshot=$snapshot" \
        -virtfs "local,path=$share,mount_tag=host,security_model=none,id=host" \
        < /dev/null || status=$?
echo "vm: the machine ran for $((SECONDS - started)) s"

if [ "$status" -ne 0 ]; then
    [ "$status" -ne 124 ] || echo "vm: the machine did not power off within $((seconds + 120)) s: stopped" >&2
    [ "$status" -eq 124 ] || echo "vm: qemu-system-x86_64 exited with status $status" >&2
    exit 125
fi

if ! [ -f "$share/status" ] || ! job_status="$(cat "$share/status")" \
    || ! [[ "$job_status" =~ ^[0-9]+$ ]]; then
    echo "vm: the machine powered off without the job's exit status" >&2
    exit 125
fi
[ "$job_status" -ne 124 ] || echo "vm: the job ran out of its $seconds s" >&2
exit "$job_status"
