#!/usr/bin/env python3
"""Trivanta in Audacity (Debian's 3.2), driven through its scripting pipe.

  audacity_check.py --plugin VST2.so --render TRIVANTA-RENDER --work DIR

Starts Audacity on the current X display with a private HOME in which only
the built VST2 is on the plug-in path and the scripting module mod-script-pipe
is enabled, lets it register the plug-in, then for each factory program in
PROGRAMS imports a generated stereo file, applies Trivanta with that program
("Use_Preset=Factory Preset:NAME", each Apply a new instance of the plug-in,
as Audacity makes them) and exports the result. Each export must equal
trivanta-render with the same program, from the first sample, within the
analog noise (random in both, at most a few 1e-5 of full scale). Between the
applies the effect is run again and again on a short selection, so instances
come and go beside the one Audacity keeps for its menu. Last, a state saved
by trivanta-render (a program with the analog switches off and knobs moved)
is applied as an Audacity user preset ("Use_Preset=User Preset:NAME", the
plug-in's chunk as Audacity stores it) and must equal the renderer with that
state. Audacity must still answer at the end.

Audacity 3.2 cannot set a VST2's parameters by name from a script (it drops
them), so programs are what the check applies. Audacity 3.2 cannot
instantiate the LV2 (see README.md, "In a host").
"""

import argparse
import datetime
import os
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from wavfiles import WavError, read_wav, write_wav  # noqa: E402

# Generous: on a loaded 2-core machine Audacity's start and its first command
# (which loads every effect) have taken minutes; normally they take seconds.
STARTUP_TIMEOUT = 240  # seconds until the pipe answers
COMMAND_TIMEOUT = 240  # seconds for one scripted command
REGISTER_TIMEOUT = 900  # the first start checks every plug-in installed
FIRST_ANSWER_TIMEOUT = 90  # seconds for a fresh Audacity's first answer
START_ATTEMPTS = 3
PROGRAMS = ["Default", "DRUMS- Bus", "VOCALS- Female"]
REPEATS = 12           # extra applies on a short selection, between programs
RATE = 48000
SECONDS = 4
# Both sides add analog noise of +-3.5e-5 in the modules' scale; through
# three modules with make-up gain it stays well below this.
TOLERANCE = 2e-3
# A saved state with the analog switches off: nothing random on either side.
STATE_TOLERANCE = 1e-6
STATE_PROGRAM = "DRUMS- Bus"
STATE_SETTINGS = {"EQAnalog": 0.0, "CompAnalogOn": 0.0, "PreAnalog": 0.0, "CompInput": 0.3, "EQHiBoost": 0.25}
PRESET_NAME = "Saved state"
# Audacity's settings group of the VST2 (base64 of "Effect_VST_Vantor_Trivanta").
SETTINGS_GROUP = "pluginsettings/base64\\:RWZmZWN0X1ZTVF9WYW50b3JfVHJpdmFudGE\\="
SCRIPT_MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"


class CheckFailed(Exception):
    pass


def log(message):
    print(message, flush=True)


def test_signal(path):
    """100 Hz and 3 kHz with a little noise, -12 dBFS peak, loud from the first sample."""
    import array
    import math
    import random

    rng = random.Random(1)
    frames = RATE * SECONDS
    scale = 0.25 / 2.1
    channels = []
    for phase in (0.0, 0.5):
        channels.append(array.array("f", (
            scale * (math.sin(2 * math.pi * 100 * i / RATE + phase) + math.sin(2 * math.pi * 3000 * i / RATE + phase)
                     + 0.1 * (2 * rng.random() - 1)) for i in range(frames))))
    write_wav(path, channels, RATE)


def write_config(home, temp):
    config = os.path.join(home, ".config", "audacity")
    os.makedirs(config, exist_ok=True)
    stamp = datetime.datetime.fromtimestamp(os.path.getmtime(SCRIPT_MODULE)).strftime("%Y-%m-%dT%H:%M:%S")
    with open(os.path.join(config, "audacity.cfg"), "w") as f:
        # Without the version of the preferences Audacity resets them at start.
        f.write("PrefsVersion=1.1.1r1\n"
                "[Version]\nMajor=3\nMinor=2\nMicro=4\n"
                "[Directories]\n"
                f"TempDir={temp}\n"
                "[Module]\n"
                "mod-script-pipe=1\n"
                "[ModulePath]\n"
                f"mod-script-pipe={SCRIPT_MODULE}\n"
                "[ModuleDateTime]\n"
                f"mod-script-pipe={stamp}\n"
                "[GUI]\n"
                "ShowSplashScreen=0\n"
                "[Warnings]\n"
                "FirstProjectSave=0\n"
                # WAV exports as 32-bit float (libsndfile's WAV | FLOAT), undithered.
                "[FileFormats]\n"
                "ExportFormat_SF1=65542\n"
                "[FileFormats/ExportFormat_SF1_Type]\n"
                "WAV_10000=6\n"
                "[Quality]\n"
                "DitherAlgorithm=0\n"
                "HQDitherAlgorithm=0\n")


def dies_with_this_check():
    """Run in Audacity's process before it starts: it is killed when the
    check ends, however the check ends (a test runner's timeout included)."""
    import ctypes
    import signal

    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Audacity:
    """One Audacity process and its scripting pipe."""

    def __init__(self, work, plugin):
        self.home = os.path.join(work, "home")
        self.temp = os.path.join(work, "temp")
        plugins = os.path.join(work, "vst")
        for folder in (self.home, self.temp, plugins):
            os.makedirs(folder, exist_ok=True)
        os.symlink(os.path.abspath(plugin), os.path.join(plugins, "Trivanta.so"))
        write_config(self.home, self.temp)
        self.env = dict(os.environ, HOME=self.home, VST_PATH=plugins, LV2_PATH=os.path.join(work, "no-lv2"),
                        VST3_PATH=os.path.join(work, "no-vst3"), LADSPA_PATH=os.path.join(work, "no-ladspa"))
        self.process = None
        self.log_path = os.path.join(work, "audacity.log")

    def start(self):
        uid = os.getuid()
        self.to_path = f"/tmp/audacity_script_pipe.to.{uid}"
        self.from_path = f"/tmp/audacity_script_pipe.from.{uid}"
        for path in (self.to_path, self.from_path):
            if os.path.exists(path):
                os.remove(path)
        self.forget_open_projects()
        launched = time.time() - 1
        self.process = subprocess.Popen(["audacity"], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=open(self.log_path, "a"), stderr=subprocess.STDOUT,
                                        preexec_fn=dies_with_this_check)
        deadline = time.monotonic() + STARTUP_TIMEOUT

        def pipes():
            # An Audacity that is still exiting may leave its pipes behind.
            try:
                found = [os.stat(path) for path in (self.to_path, self.from_path)]
            except FileNotFoundError:
                return None
            return tuple(f.st_ino for f in found) if all(f.st_ctime >= launched for f in found) else None

        stable_since, seen = None, None
        while True:
            if self.process.poll() is not None:
                raise CheckFailed(f"Audacity exited at start (status {self.process.returncode})")
            if time.monotonic() > deadline:
                raise CheckFailed("Audacity's scripting pipe did not appear")
            now = pipes()
            if now is None or now != seen or self.scanning():
                stable_since, seen = time.monotonic(), now
            elif time.monotonic() - stable_since > 2:
                break
            time.sleep(0.2)
        # Opening a pipe waits for the other end: never without a limit.
        while True:
            try:
                to_fd = os.open(self.to_path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise CheckFailed("Audacity does not read its scripting pipe")
                time.sleep(0.2)
        os.set_blocking(to_fd, True)
        self.to_pipe = os.fdopen(to_fd, "w")
        self.from_fd = os.open(self.from_path, os.O_RDONLY | os.O_NONBLOCK)

    def start_answering(self):
        """Starts Audacity until its scripting answers. Now and then, on a
        loaded machine, a freshly started Audacity never answers its first
        command; such a start is reported with its stacks, ended and made
        again (at most START_ATTEMPTS times). A start that fails the same way
        every time fails the check."""
        for attempt in range(1, START_ATTEMPTS + 1):
            self.start()
            try:
                self.command("GetInfo: Type=Menus Format=Brief", FIRST_ANSWER_TIMEOUT)
                return
            except CheckFailed as error:
                if attempt == START_ATTEMPTS:
                    raise
                log(f"Audacity start {attempt} did not answer; starting it again. {error}")
                self.stop()

    def forget_open_projects(self):
        """An Audacity that was ended (not quit) leaves its empty project
        open in its preferences and temporary folder, and the next start
        would wait in a modal crash-recovery dialog, answering no script."""
        config = os.path.join(self.home, ".config", "audacity", "audacity.cfg")
        with open(config) as f:
            lines = f.read().split("\n")
        kept, skipping = [], False
        for line in lines:
            if line.startswith("["):
                skipping = line == "[ActiveProjects]"
            if not skipping:
                kept.append(line)
        with open(config, "w") as f:
            f.write("\n".join(kept))
        shutil.rmtree(self.temp, ignore_errors=True)
        os.makedirs(self.temp)

    def register(self):
        """Lets a first Audacity find and check the plug-ins, then ends it.

        Audacity checks new plug-ins in child processes that load the
        scripting module too and make its pipes anew under the same names, so
        the pipes of that first run cannot be relied on; the next start finds
        everything registered and checks nothing. Audacity adds the system's
        LV2 folders to any LV2_PATH, so it checks every LV2 plug-in installed
        (over a hundred with LSP's): the first start ends only once no check
        has run for a few seconds."""
        registry = os.path.join(self.home, ".config", "audacity", "pluginregistry.cfg")
        self.process = subprocess.Popen(["audacity"], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=open(self.log_path, "a"), stderr=subprocess.STDOUT,
                                        preexec_fn=dies_with_this_check)
        deadline = time.monotonic() + REGISTER_TIMEOUT
        quiet_since = time.monotonic()
        while True:
            if self.process.poll() is not None:
                raise CheckFailed(f"Audacity exited at its first start (status {self.process.returncode})")
            if time.monotonic() > deadline:
                raise CheckFailed(f"Audacity did not finish registering plug-ins in {REGISTER_TIMEOUT} s")
            if self.scanning():
                quiet_since = time.monotonic()
            elif time.monotonic() - quiet_since > 5:
                try:
                    with open(registry) as f:
                        if "Trivanta.so" in f.read():
                            break
                except FileNotFoundError:
                    pass
            time.sleep(0.5)
        self.stop()

    def scanning(self):
        """True while Audacity runs a child process (its plug-in checks)."""
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == self.process.pid:
                        return True
            except (OSError, ValueError, IndexError):
                continue
        return False

    def command(self, text, timeout=None):
        if self.process.poll() is not None:
            raise CheckFailed(f"Audacity is gone (status {self.process.returncode}) before: {text}")
        self.to_pipe.write(text + "\n")
        self.to_pipe.flush()
        # The answer ends with an empty line; read it without ever waiting
        # past the limit (a hung Audacity never answers).
        received = b""
        limit = timeout or COMMAND_TIMEOUT
        deadline = time.monotonic() + limit
        while not (received.endswith(b"\n\n") and received.strip()):
            if self.process.poll() is not None:
                raise CheckFailed(f"Audacity died (status {self.process.returncode}) during: {text}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise CheckFailed(f"no answer within {limit} s to: {text}\n{self.stacks()}")
            ready, _, _ = select.select([self.from_fd], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(self.from_fd, 65536)
                if not chunk:
                    time.sleep(0.05)
                received += chunk
        answer = [received.decode(errors="replace")]
        reply = "".join(answer)
        if "BatchCommand finished: OK" not in reply:
            raise CheckFailed(f"{text}: {reply.strip()}")
        return reply

    def stacks(self):
        """Every thread's stack of the waiting Audacity (gdb), kept beside its
        log; the lines that name Trivanta, JUCE or a wait are returned."""
        path = os.path.join(os.path.dirname(self.log_path), f"stacks-{self.process.pid}.txt")
        try:
            done = subprocess.run(["gdb", "-p", str(self.process.pid), "-batch", "-ex", "thread apply all bt 40"],
                                  capture_output=True, text=True, timeout=120)
        except (OSError, subprocess.TimeoutExpired) as error:
            return f"(no stacks: {error})"
        with open(path, "w") as f:
            f.write(done.stdout)
        wanted = [line for line in done.stdout.splitlines()
                  if line.startswith("Thread ") or any(word in line for word in ("juce", "Trivanta", "wait", "lock", "Modal"))]
        return f"stacks in {path}:\n" + "\n".join(wanted[:60])

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def render(args, source, target, *options):
    done = subprocess.run([args.render, source, target, *options], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise CheckFailed(f"trivanta-render failed: {done.stderr.strip()}")


def largest_difference(a_path, b_path):
    a, rate_a = read_wav(a_path)
    b, rate_b = read_wav(b_path)
    if rate_a != rate_b or len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        raise CheckFailed(f"{a_path} and {b_path} differ in rate, channels or length")
    worst, at = 0.0, 0
    for ca, cb in zip(a, b):
        for i, (x, y) in enumerate(zip(ca, cb)):
            if abs(x - y) > worst:
                worst, at = abs(x - y), i
    return worst, at


def check(args, audacity):
    source = os.path.join(args.work, "signal.wav")
    test_signal(source)

    audacity.register()
    audacity.start_answering()
    if '"Trivanta"' not in audacity.command("GetInfo: Type=Commands Format=Brief"):
        raise CheckFailed("Audacity registered the VST2 but offers no Trivanta effect")

    problems = 0
    for program in PROGRAMS:
        exported = os.path.join(args.work, f"audacity {program}.wav")
        expected = os.path.join(args.work, f"render {program}.wav")
        render(args, source, expected, "--program", program)

        audacity.command(f'Import2: Filename="{source}"')
        audacity.command("SelectAll:")
        audacity.command(f'Trivanta: Use_Preset="Factory Preset:{program}"')
        audacity.command(f'Export2: Filename="{exported}" NumChannels=2')

        # Instances come and go on a short selection, with other programs.
        audacity.command("Select: Start=0 End=0.05")
        for repeat in range(REPEATS):
            audacity.command(f'Trivanta: Use_Preset="Factory Preset:{PROGRAMS[repeat % len(PROGRAMS)]}"')
        audacity.command("SelectAll:")
        audacity.command("RemoveTracks:")

        worst, at = largest_difference(exported, expected)
        verdict = "ok" if worst <= TOLERANCE else "FAILED"
        log(f"{program}: Audacity's export against trivanta-render: max difference {worst:.3g} at sample {at} ({verdict})")
        problems += worst > TOLERANCE

    problems += apply_saved_state(args, audacity, source)
    audacity.command("GetInfo: Type=Tracks")
    return problems


def add_user_preset(home, state):
    """Stores a saved state as an Audacity user preset of the VST2: its chunk
    as Audacity keeps chunks (base64), beside what it checks of the plug-in."""
    import base64

    settings = os.path.join(home, ".config", "audacity", "pluginsettings.cfg")
    with open(settings) as f:
        text = f.read()
    current = f"[{SETTINGS_GROUP}/private/CurrentSettings]\n"
    if current not in text:
        raise CheckFailed("Audacity keeps no settings of the VST2 to model a preset on")
    identity = text.split(current, 1)[1].split("\nChunk=", 1)[0]
    with open(state, "rb") as f:
        chunk = base64.b64encode(f.read()).decode()
    with open(settings, "a") as f:
        f.write(f"[{SETTINGS_GROUP}/private/UserPresets/{PRESET_NAME}]\n{identity}\nChunk={chunk}\n")


def apply_saved_state(args, audacity, source):
    state = os.path.join(args.work, "saved.state")
    expected = os.path.join(args.work, "render saved state.wav")
    exported = os.path.join(args.work, "audacity saved state.wav")
    options = ["--program", STATE_PROGRAM]
    for identifier, value in STATE_SETTINGS.items():
        options += ["--set", f"{identifier}={value}"]
    render(args, source, os.path.join(args.work, "unused.wav"), *options, "--save-state", state)
    render(args, source, expected, "--state", state)

    # Audacity reads presets at start and writes its settings at exit.
    audacity.stop()
    add_user_preset(audacity.home, state)
    # A restart can fail to answer like the first start; retried the same way.
    audacity.start_answering()
    audacity.command(f'Import2: Filename="{source}"')
    audacity.command("SelectAll:")
    audacity.command(f'Trivanta: Use_Preset="User Preset:{PRESET_NAME}"')
    audacity.command(f'Export2: Filename="{exported}" NumChannels=2')
    audacity.command("RemoveTracks:")

    worst, at = largest_difference(exported, expected)
    verdict = "ok" if worst <= STATE_TOLERANCE else "FAILED"
    log(f"saved state as a user preset: Audacity's export against trivanta-render: max difference {worst:.3g} at sample {at} ({verdict})")
    return int(worst > STATE_TOLERANCE)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--plugin", required=True, help="the built VST2 .so")
    parser.add_argument("--render", required=True, help="the built trivanta-render")
    parser.add_argument("--work", required=True, help="scratch folder (emptied first)")
    args = parser.parse_args()

    if shutil.which("audacity") is None:
        log("FAILED: Audacity is not installed (package audacity)")
        return 1
    if not os.environ.get("DISPLAY"):
        log("FAILED: Audacity needs an X display (run under xvfb-run)")
        return 1

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    started = time.monotonic()
    audacity = Audacity(args.work, args.plugin)
    try:
        problems = check(args, audacity)
    except (CheckFailed, WavError) as error:
        log(f"FAILED: {error}")
        problems = 1
    finally:
        audacity.stop()
    log(f"Audacity check {'passed' if not problems else 'FAILED'} in {time.monotonic() - started:.0f} s")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
