# Run in the test machine by run-host-tests-x86.sh (as the job, with sh):
# host_tests.exe under 32-bit Wine against the x86 modules, replaying the
# reference the Linux build recorded. The host put everything in
# /mnt/host/in:
#   host_tests.exe, host-reference.bin, VST2/Quillanthorpe.dll, CLAP/Quillanthorpe.clap,
#   Quillanthorpe.vst3/ (the bundle), material/ (the test material)
# The program's gtest report goes back as /mnt/host/out/host-tests.xml; the
# job's exit status is the program's.
set -eu

# 32-bit Wine crashes at random running programs and DLLs straight from the
# 9p folder: everything is copied onto the machine's own disk first.
work=/var/tmp/host-tests
rm -rf "$work"
mkdir -p "$work"
cp -R /mnt/host/in/. "$work/"
cd "$work"

export WINEPREFIX=/root/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset QUILLANTHORPE_HOST_REFERENCE_OUT

echo "host-tests-job: $(wine --version), $(uname -m) kernel $(uname -r), $(nproc) processors"

# Through a pipe: on a terminal (the console) Wine's console would wrap every
# character in cursor escapes, and gtest would colour its lines.
run()
{
    status=0
    QUILLANTHORPE_HOST_REFERENCE='Z:\var\tmp\host-tests\host-reference.bin' \
    QUILLANTHORPE_TEST_VST2='Z:\var\tmp\host-tests\VST2\Quillanthorpe.dll' \
    QUILLANTHORPE_TEST_VST3='Z:\var\tmp\host-tests\Quillanthorpe.vst3' \
    QUILLANTHORPE_TEST_CLAP='Z:\var\tmp\host-tests\CLAP\Quillanthorpe.clap' \
    QUILLANTHORPE_TEST_MATERIAL='Z:\var\tmp\host-tests\material' \
        wine host_tests.exe --gtest_brief=1 --gtest_output=xml:host-tests.xml || status=$?
    echo "$status" > host-tests.status
}
run 2>&1 | cat
status="$(cat host-tests.status)"
wineserver -w

mkdir -p /mnt/host/out
if [ -f host-tests.xml ]; then
    cp host-tests.xml /mnt/host/out/host-tests.xml
fi
exit "$status"
