# Run in the test machine by image.sh, once: makes the 32-bit Wine prefix
# the tests run in, at /root/wine-prefix.
#  - Wine's null graphics driver: there is no display, and JUCE creates
#    hidden windows (its message window).
#  - no Mono or Gecko (nothing needs them, and there is no network);
#  - Wine's debugger disabled: a program that crashes ends at once instead
#    of waiting in winedbg.
set -eu
export WINEPREFIX=/root/wine-prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Through a pipe: on a terminal Wine's console wraps every character in
# cursor escapes.
{
    wine wineboot --init
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    wine reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d "" /f
    wineserver -w
} 2>&1 | cat

grep -q '^#arch=win32' "$WINEPREFIX/system.reg"
grep -q '^"Graphics"="null"' "$WINEPREFIX/user.reg"
grep -q '^"winedbg.exe"=""' "$WINEPREFIX/user.reg"
echo "make-prefix: the 32-bit Wine prefix is ready"
