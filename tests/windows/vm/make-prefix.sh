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
    wineserver -w
} 2>&1 | cat

grep -q '^#arch=win32' "$WINEPREFIX/system.reg" || { echo "make-prefix: the prefix is not a 32-bit one"; exit 1; }

# In a new prefix `wine reg add` now and then returns without having written
# anything (seen on a busy host): each value is looked for in the registry
# once the wineserver has saved it, and set again while it is missing.
settings_saved()
{
    grep -q '^"Graphics"="null"' "$WINEPREFIX/user.reg" && grep -q '^"winedbg.exe"=""' "$WINEPREFIX/user.reg"
}

for attempt in 1 2 3 4 5; do
    settings_saved && break
    echo "make-prefix: setting the graphics driver and the debugger (attempt $attempt)"
    {
        wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f || true
        wine reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d "" /f || true
        wineserver -w
    } 2>&1 | cat
done

settings_saved || { echo "make-prefix: the settings did not reach the registry"; exit 1; }
echo "make-prefix: the 32-bit Wine prefix is ready"
