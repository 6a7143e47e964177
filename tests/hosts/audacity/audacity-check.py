#!/usr/bin/env python3
"""Quillanthorpe in a real host: Audacity 3.2.4 (Debian's audacity package),
under Xvfb, driven through its mod-script-pipe module. For each format
Audacity hosts (LV2 and VST 2; Debian's build has neither VST 3 nor CLAP)
Audacity imports the demo groove, applies the plug-in to the whole of it
once at its defaults and once with settings away from them, and exports
each result as a 32-bit float WAV file. Checked: each export equals, bit for
bit, what the project's renderer makes of the groove with the same settings.

    tests/hosts/audacity/audacity-check.py [BUILD_DIR]     (default: build)

Needs audacity, xvfb (Xvfb) and python3 (scripts/install-deps.sh installs
them) and the plug-ins and the renderer built in BUILD_DIR. KEEP=1 keeps
the scratch folder.

How the settings reach the plug-in: Audacity 3.2.4 ignores parameters given
on an LV2 or VST 2 effect's script command, but applies a user preset named
in it (Use_Preset="User Preset:NAME"). The presets are written into
Audacity's pluginsettings.cfg before it starts, as Audacity writes them: for
LV2 each control port's name with its plain value, for VST 2 the plug-in's
state chunk (its program chunk) with the plug-in's ID, version and number of
parameters. Each format runs in a home folder of its own, where Audacity
finds that format's plug-in alone (plug-ins of one name share one scripting
command), with a temporary folder of its own (another run's unsaved
projects there would raise a recovery dialog). The script pipes are named
for the user in /tmp, so one Audacity runs at a time (a lock file).
"""

import base64
import datetime
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
WAVS = os.path.join(HERE, "..", "wavs.py")
PIPE_MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"

# The settings away from the defaults, as the renderer's options, as LV2
# control port values and as the renderer writes them into a state chunk.
SETTINGS = ["--trim", "-3", "--threshold", "-20", "--release", "63.25", "--boost", "3", "--ghosts", "0.35",
            "--hq", "off"]
LV2_DEFAULTS = {"Bypass": "0", "HQ": "1", "Trim": "0", "Threshold": "-40", "Release": "10", "Pops": "1",
                "Ghosts": "1", "Boost": "0", "Clip": "1"}
LV2_SETTINGS = dict(LV2_DEFAULTS, HQ="0", Trim="-3", Threshold="-20", Release="63.25", Boost="3", Ghosts="0.35")

VST2_UNIQUE_ID = 0x4C763364  # "Lv3d"
VST2_VERSION = 100
VST2_PARAMETERS = 9


def fail(message):
    print(f"audacity check: FAILED: {message}", file=sys.stderr)
    sys.exit(1)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        fail(f"{' '.join(command)}: {result.stdout}{result.stderr}")
    return result.stdout


def settings_key(family):
    """Where Audacity keeps a plug-in's private settings: its type, family,
    vendor and symbol, in base64."""
    identity = f"Effect_{family}_Orrin Tallowe_Quillanthorpe".encode()
    return "pluginsettings/base64:" + base64.b64encode(identity).decode()


def lv2_preset(values):
    return "Parameters=" + " ".join(f'{name}="{value}"' for name, value in values.items())


def vst2_preset(chunk):
    return "\n".join([f"UniqueID={VST2_UNIQUE_ID}", f"Version={VST2_VERSION}", f"Elements={VST2_PARAMETERS}",
                      "Chunk=" + base64.b64encode(chunk).decode()])


def write_preferences(home, temp, script_module):
    """Audacity's preferences: this version's own (older ones are migrated,
    which resets some), no welcome dialog, the script module on (1) or off
    (0), a temporary folder of the check's own, export as 32-bit float WAV
    (SF_FORMAT_WAV | SF_FORMAT_FLOAT)."""
    # Audacity asks about a module it has not seen (and leaves it off)
    # unless the module file's time matches the one recorded.
    stamp = datetime.datetime.fromtimestamp(os.path.getmtime(PIPE_MODULE)).strftime("%Y-%m-%dT%H:%M:%S")
    with open(os.path.join(home, ".config", "audacity", "audacity.cfg"), "w", encoding="utf-8") as f:
        f.write("PrefsVersion=1.1.1r1\n[Version]\nMajor=3\nMinor=2\nMicro=4\n"
                "[GUI]\nShowSplashScreen=0\n"
                f"[Module]\nmod-script-pipe={script_module}\n"
                f"[ModulePath]\nmod-script-pipe={PIPE_MODULE}\n"
                f"[ModuleDateTime]\nmod-script-pipe={stamp}\n"
                f"[Directories]\nTempDir={temp}\n"
                "[FileFormats]\n[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=65542\n")


def make_home(home, temp, family, presets):
    config = os.path.join(home, ".config", "audacity")
    os.makedirs(config)
    os.makedirs(temp)
    with open(os.path.join(config, "pluginsettings.cfg"), "w", encoding="utf-8") as f:
        f.write("pluginsettingsversion=1.0\n")
        for name, body in presets.items():
            f.write(f"[{settings_key(family)}/private/UserPresets/{name}]\n{body}\n")


def scan_plugins(env, work, home, temp, log):
    """Audacity's first start, with the script module off: it scans the
    plug-ins in processes of its own (each of which would make the script
    pipes anew) and writes what it found into pluginregistry.cfg. It is
    ended once it has, with a temporary folder of its own, whose unsaved
    project the next start would otherwise offer to recover."""
    os.makedirs(temp)
    write_preferences(home, temp, 0)
    registry = os.path.join(home, ".config", "audacity", "pluginregistry.cfg")
    with open(log, "w") as output:
        process = subprocess.Popen(["audacity"], env=env, cwd=work, stdout=output, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        try:
            deadline = time.monotonic() + 180
            while not (os.path.exists(registry) and "Name=Quillanthorpe" in open(registry, errors="replace").read()):
                if process.poll() is not None or time.monotonic() > deadline:
                    fail(f"Audacity's scan did not find Quillanthorpe (see {log} and {registry})")
                time.sleep(0.5)
            time.sleep(2)
        finally:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


class Audacity:
    """One Audacity process and its script pipes."""

    def __init__(self, env, work, log):
        self.to_pipe = f"/tmp/audacity_script_pipe.to.{os.getuid()}"
        self.from_pipe = f"/tmp/audacity_script_pipe.from.{os.getuid()}"
        for pipe in (self.to_pipe, self.from_pipe):
            if os.path.exists(pipe):
                os.remove(pipe)
        self.log = open(log, "w")
        self.process = subprocess.Popen(["audacity"], env=env, cwd=work, stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        deadline = time.monotonic() + 180
        while not (os.path.exists(self.to_pipe) and os.path.exists(self.from_pipe)):
            if self.process.poll() is not None:
                fail(f"Audacity ended before its script pipes appeared (see {log})")
            if time.monotonic() > deadline:
                fail(f"Audacity's script pipes did not appear (see {log})")
            time.sleep(0.2)
        # The pipes appear before Audacity answers, and the first commands can
        # go unanswered: a harmless one, sent until a reply comes; late
        # replies are read away.
        self.writer = open(self.to_pipe, "w")
        self.reader = os.open(self.from_pipe, os.O_RDONLY)
        self.pending = b""
        deadline = time.monotonic() + 180
        while True:
            self.send("Help: Command=Help")
            if self.reply(timeout=2.0) is not None:
                break
            if time.monotonic() > deadline or self.process.poll() is not None:
                fail(f"Audacity does not answer on its script pipe (see {log})")
        while self.reply(timeout=1.0) is not None:
            pass

    def send(self, text):
        self.writer.write(text + "\n")
        self.writer.flush()

    def reply(self, timeout):
        """The lines of the next reply, up to its "BatchCommand finished"
        line and the empty line after it; None when none comes in time."""
        deadline = time.monotonic() + timeout
        marker = b"BatchCommand finished:"
        while marker not in self.pending or b"\n\n" not in self.pending[self.pending.index(marker):]:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.reader], [], [], left)[0]:
                return None
            data = os.read(self.reader, 65536)
            if not data:
                fail("Audacity closed its script pipe")
            self.pending += data
        end = self.pending.index(b"\n\n", self.pending.index(marker))
        text, self.pending = self.pending[:end], self.pending[end + 2:]
        return text.decode("utf-8", "replace").split("\n")

    def command(self, text, timeout=300.0):
        self.send(text)
        lines = self.reply(timeout)
        if lines is None:
            fail(f"no reply from Audacity to: {text}")
        if lines[-1] != "BatchCommand finished: OK":
            fail(f"{text}: {' / '.join(lines)}")
        return lines

    def close(self):
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        self.log.close()


def main():
    build = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "..", "build"))
    artefacts = os.path.join(build, "Quillanthorpe_artefacts", "Release")
    render = os.path.join(build, "tools", "render", "quillanthorpe-render")
    lv2_bundle = os.path.join(artefacts, "LV2", "Quillanthorpe.lv2")
    vst2_module = os.path.join(artefacts, "VST", "Quillanthorpe.so")
    for tool in ("audacity", "Xvfb"):
        if shutil.which(tool) is None:
            fail(f"{tool} not found (scripts/install-deps.sh installs what this check needs)")
    for path in (os.path.join(lv2_bundle, "Quillanthorpe.so"), vst2_module, render, PIPE_MODULE):
        if not os.path.isfile(path):
            fail(f"{path} is missing")
    version = run(["dpkg-query", "-W", "-f=${Version}", "audacity"])
    print(f"audacity check: Audacity {version}, through mod-script-pipe under Xvfb")

    work = tempfile.mkdtemp(prefix="audacity-check.")
    lock = open(os.path.join(tempfile.gettempdir(), f"quillanthorpe-audacity-{os.getuid()}.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ok = False
    try:
        number = xvfb.stdout.readline().strip()  # -displayfd: the display's number, once it is ready
        if not number:
            fail("Xvfb did not start")
        display = ":" + number

        print("--- audacity check: the groove and the renderer's results")
        run([render, "--demo", os.path.join(work, "demo"), "--quiet"])
        groove = os.path.join(work, "demo", "groove.wav")
        expected = {"Defaults": os.path.join(work, "expected-defaults.wav"),
                    "Settings": os.path.join(work, "expected-settings.wav")}
        run([render, groove, expected["Defaults"], "--float", "--quiet"])
        run([render, groove, expected["Settings"], "--float", "--quiet"] + SETTINGS)
        chunk_path = os.path.join(work, "settings.chunk")
        run([render, "--save-preset", chunk_path, "--quiet"] + SETTINGS)
        defaults_chunk = os.path.join(work, "defaults.chunk")
        run([render, "--save-preset", defaults_chunk, "--quiet"])
        if subprocess.run([sys.executable, WAVS, "compare", expected["Settings"], expected["Defaults"]],
                          capture_output=True).returncode == 0:
            fail("the settings sound as the defaults do: the check could not tell settings that never arrived")

        with open(chunk_path, "rb") as f:
            settings_chunk = f.read()
        with open(defaults_chunk, "rb") as f:
            default_chunk = f.read()

        formats = [
            ("LV2", {"Defaults": lv2_preset(LV2_DEFAULTS), "Settings": lv2_preset(LV2_SETTINGS)},
             {"LV2_PATH": os.path.dirname(lv2_bundle)}),
            ("VST", {"Defaults": vst2_preset(default_chunk), "Settings": vst2_preset(settings_chunk)},
             {"VST_PATH": os.path.dirname(vst2_module)}),
        ]
        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        for family, presets, paths in formats:
            label = {"LV2": "LV2", "VST": "VST 2"}[family]
            print(f"--- audacity check: {label}")
            home = os.path.join(work, family, "home")
            make_home(home, os.path.join(work, family, "temp"), family, presets)
            env = dict(os.environ, HOME=home, DISPLAY=display, LV2_PATH=empty, VST_PATH=empty,
                       XDG_RUNTIME_DIR=os.path.join(work, family, "runtime"))
            env.update(paths)
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
            # An empty working folder: Audacity adds a relative "lv2" to LV2_PATH.
            folder = os.path.join(work, family, "cwd")
            os.makedirs(folder)
            scan_plugins(env, folder, home, os.path.join(work, family, "scan-temp"),
                         os.path.join(work, family, "scan.log"))
            write_preferences(home, os.path.join(work, family, "temp"), 1)
            audacity = Audacity(env, folder, os.path.join(work, family, "audacity.log"))
            try:
                for name in ("Defaults", "Settings"):
                    exported = os.path.join(work, f"{family}-{name}.wav")
                    audacity.command(f'Import2: Filename="{groove}"')
                    audacity.command("SelectAll:")
                    audacity.command(f'Quillanthorpe: Use_Preset="User Preset:{name}"')
                    audacity.command(f'Export2: Filename="{exported}" NumChannels=2')
                    audacity.command("SelectAll:")
                    audacity.command("RemoveTracks:")
                    result = subprocess.run([sys.executable, WAVS, "compare", exported, expected[name]],
                                            capture_output=True, text=True)
                    # An export starts at the track's start: no offset either.
                    if result.returncode != 0 or "(offset 0 in the recording)" not in result.stdout:
                        fail(f"{label}, {name}: {result.stdout.strip()}")
                    print(f"audacity check: {label}, {name}: {result.stdout.strip()}")
            finally:
                audacity.close()
        ok = True
        print(f"audacity check: passed (Audacity {version}: LV2 and VST 2 at their defaults and with settings,"
              " the renderer's bits)")
    finally:
        xvfb.terminate()
        xvfb.wait()
        if ok and os.environ.get("KEEP") != "1":
            shutil.rmtree(work)
        else:
            print(f"audacity check: scratch folder {work}", file=sys.stderr)


if __name__ == "__main__":
    main()
