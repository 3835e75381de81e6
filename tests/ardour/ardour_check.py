#!/usr/bin/env python3
"""Trivanta in a real DAW: Ardour 7 (Debian's), headless, for one plug-in format.

  ardour_check.py --format vst3|lv2|vst2 --plugin PATH --render TRIVANTA-RENDER --work DIR

Makes an Ardour session (Dummy backend) with a generated stereo region and
Trivanta on its track, a factory preset loaded right after insertion and a few
parameters set; saves it, exports it with ardour7-export, reopens it and checks:

  (a) the export equals trivanta-render with the same program and settings,
      sample for sample, before and after Ardour reopened and saved the session
      again (the analog switches are off: their noise is random);
  (b) VST3 and VST2: all 62 values Ardour shows after reopening, and on a fresh
      instance, are the plug-in's own (the renderer's saved states). Ardour 7.3
      shows JUCE LV2 plug-ins' values as 0.0 whatever they are, so for LV2 the
      sound stands in for them;
  (c) Ardour crashes no more with Trivanta than without it: a plug-in-free twin
      of the session is exported too and must equal the generated region.
      ardour7-export 7.3 now and then aborts on its own heap corruption
      (glibc's "double free or corruption", "munmap_chunk(): invalid
      pointer" and the like), crashes, or hangs as it starts exporting, with
      or without plug-ins; such an export is retried a bounded number of
      times and every retry is reported. A crash counts as Ardour's own only
      in the plug-in-free twin or when its core shows no thread inside
      Trivanta. Any other failure of Ardour fails the check;
  (d) a region loud from its first sample (test_signal_loud.lua) exports
      exactly as trivanta-render makes it when fed first the silence Ardour
      runs the track over before the export's first sample: ardour7-export
      runs the routes with the transport stopped for its export pre-roll
      (2 s by default) and for the latency it makes up before rolling. A
      probe after Trivanta counts those cycles and writes its notes into the
      export's tail; how far a plain render is from the export over its
      first 512 and 2048 samples is logged.

Everything lives under --work, including Ardour's HOME and configuration, so
nothing of the machine's own folders is read or written.
"""

import argparse
import array
import glob
import math
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from wavfiles import WavError, describe, difference, read_wav, write_wav  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

ARDOUR_TIMEOUT = 180  # seconds for one Ardour call; a normal one takes 3 to 10
EXPORT_TIMEOUT = 30   # an export that has not finished by then has hung (they take 3 to 12)
EXPORT_ATTEMPTS = 6   # one export and at most five more after Ardour's own faults
EXPORT_PROGRAM = "/usr/lib/ardour7/utils/ardour7-export"  # what the command's wrapper script runs
SECONDS = 3
RATE = 48000
PRESET = (2, "DRUMS- Bus")
SIGNAL = "Trivanta Check Signal"            # test_signal.lua
LOUD_SIGNAL = "Trivanta Check Loud Start"   # test_signal_loud.lua
LOUD_START = -20.0  # dBFS RMS the loud region's first 512 samples must reach
PROBE_TAIL = 0.25   # seconds of session range past the loud region, for the probe's notes
PROBE_MARKER = (12345.0, 54321.0)
# Trivanta's output over silence with these settings is exactly 0 in the VST3
# and VST2 builds. The LV2's first cycles after loading carry a residue of
# about 4e-14 that dies away in the pre-roll; likely source: Ardour runs an LV2
# plug-in with a latency port on a cycle of silence at its defaults (analog
# noise on) before it restores its state, and JUCE's LV2 wrapper ignores the
# deactivate and activate around that run. Sound is louder than this.
SOUND = 1e-6
# Analog switches off (deterministic output), plus a few knobs moved from the preset.
SETTINGS = {
    "EQ Analog": 0.0,
    "Comp. Analog ON": 0.0,
    "Pre. Analog": 0.0,
    "Comp. Input": 0.3,
    "EQ Hi boost": 0.25,
    "Pre. Lo boost": 0.4,
}
# glibc's words when it finds its heap corrupted and aborts.
HEAP_ABORT = re.compile(r"double free or corruption|corrupted [a-z -]+|(free|munmap_chunk|malloc|realloc)\(\): [a-z ]+")
FORMAT_TYPES = {"vst3": "VST3", "lv2": "LV2", "vst2": "VST2"}
VALUE_TOLERANCE = 1e-6  # Ardour holds values as float; the states hold them to 20 digits


class CheckFailed(Exception):
    pass


def log(message):
    print(message, flush=True)


# ----------------------------------------------------------------------------
# Ardour

class Ardour:
    """Runs Ardour's tools in a private home, time-bounded, counting its own aborts."""

    def __init__(self, work, fmt, plugin):
        self.home = os.path.join(work, "home")
        self.fmt = fmt
        self.faults = {}   # session name -> counts of exports and of Ardour's own faults
        self.env = dict(os.environ)
        config = os.path.join(self.home, ".config")
        lv2 = os.path.join(self.home, ".lv2")
        vst3 = os.path.join(self.home, ".vst3")
        lxvst = os.path.join(self.home, ".lxvst")
        for folder in (os.path.join(config, "ardour7", "scripts"), lv2, vst3, lxvst, os.path.join(self.home, "ladspa")):
            os.makedirs(folder)
        self.env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": config,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "LV2_PATH": lv2,
            "LXVST_PATH": lxvst,
            "VST_PATH": lxvst,
            "LADSPA_PATH": os.path.join(self.home, "ladspa"),
        })
        # Ardour's own LV2 bundles (it falls back to one of them for MIDI and
        # crashes without it); the machine's other LV2 plug-ins stay out, and so
        # does its ~/.lv2.
        own = [b for b in glob.glob("/usr/lib/lv2/*.lv2") if re.match(r"(a-[a-z]+|reasonablesynth)\.lv2$", os.path.basename(b))]
        if not own:
            raise CheckFailed("Ardour's own LV2 plug-ins (package ardour-lv2-plugins) are missing")
        for bundle in own:
            os.symlink(bundle, os.path.join(lv2, os.path.basename(bundle)))
        with open(os.path.join(config, "ardour7", "config"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                    f'    <Option name="plugin-path-vst3" value="{vst3}"/>\n'
                    f'    <Option name="plugin-path-lxvst" value="{lxvst}"/>\n'
                    '  </Config>\n</Ardour>\n')
        for script in ("test_signal.lua", "test_signal_loud.lua", "probe.lua"):
            shutil.copy(os.path.join(HERE, script), os.path.join(config, "ardour7", "scripts"))

        # The plug-in under test, linked from the build folder.
        if fmt == "vst3":
            self.installed = os.path.join(vst3, "Trivanta.vst3")
        elif fmt == "lv2":
            self.installed = os.path.join(lv2, "Trivanta.lv2")
        else:
            self.installed = os.path.join(lxvst, "Trivanta.so")
        os.symlink(os.path.abspath(plugin), self.installed)

    def run(self, what, command, marker=None, limit=ARDOUR_TIMEOUT, program=None):
        """Runs an Ardour tool for at most LIMIT seconds; returns (exit status
        or None when it hung, output, its threads' stacks when it hung or,
        given the tool's PROGRAM file, when it crashed leaving a core)."""
        started = time.monotonic()
        core = os.path.join(self.home, "core")  # the kernel's pattern here is "core", in the working folder
        if program is not None and os.path.exists(core):
            os.remove(core)
        try:
            process = subprocess.Popen(command, env=self.env, cwd=self.home, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True,
                                       preexec_fn=allow_core if program is not None else None)
        except FileNotFoundError as error:
            raise CheckFailed(f"{what}: {error}")
        stacks = ""
        try:
            output, _ = process.communicate(timeout=limit)
            status = process.returncode
            if program is not None and status < 0 and os.path.exists(core):
                stacks = thread_stacks(program, core)
        except subprocess.TimeoutExpired:
            stacks = thread_stacks(str(process.pid))
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            status = None
        finally:
            if program is not None and os.path.exists(core):
                os.remove(core)
        output = output.decode("utf-8", "replace").replace("\r", "\n")
        log(f"  {what}: {'hung, stopped after' if status is None else f'exit {status} in'} {time.monotonic() - started:.1f} s")
        if marker is not None and (status != 0 or marker not in output.splitlines()):
            raise CheckFailed(f"{what} failed ({'hung' if status is None else f'exit {status}'})\n{tail(output)}")
        return status, output, stacks

    def scan(self):
        """Ardour's headless tools only read the plug-in cache; its scanner fills it."""
        if self.fmt == "lv2":
            return  # LV2 bundles are read at start-up
        scanner = "ardour-vst3-scanner" if self.fmt == "vst3" else "ardour-vst-scanner"
        env_library = self.env.get("LD_LIBRARY_PATH")
        self.env["LD_LIBRARY_PATH"] = "/usr/lib/ardour7" + (":" + env_library if env_library else "")
        try:
            status, output, _ = self.run("scan", [f"/usr/lib/ardour7/{scanner}", "-f", self.installed])
        finally:
            if env_library is None:
                del self.env["LD_LIBRARY_PATH"]
            else:
                self.env["LD_LIBRARY_PATH"] = env_library
        if status != 0 or "Trivanta" not in output:
            raise CheckFailed(f"Ardour's scanner did not take Trivanta (exit {status})\n{tail(output)}")

    def lua(self, what, script, args, marker):
        return self.run(what, ["ardour7-lua", os.path.join(HERE, script)] + args, marker)[1]

    def export(self, session_dir, name, out):
        """ardour7-export, tried again after one of Ardour's own faults (counted)."""
        counts = self.faults.setdefault(name, {"exports": 0, "abort": 0, "crash": 0, "hang": 0})
        for attempt in range(1, EXPORT_ATTEMPTS + 1):
            if os.path.exists(out):
                os.remove(out)
            status, output, stacks = self.run(f"export {name} (try {attempt})",
                                              ["ardour7-export", "-b", "float", "-o", out, session_dir, name],
                                              limit=EXPORT_TIMEOUT, program=EXPORT_PROGRAM)
            counts["exports"] += 1
            if status == 0 and "* Done." in output and os.path.exists(out):
                return
            fault = ardours_own_fault(status, output, stacks, plugin_free=name == "twin")
            if fault is None:
                raise CheckFailed(f"ardour7-export failed on {name} ({'hung' if status is None else f'exit {status}'}), "
                                  f"not in one of Ardour's own known ways\n{tail(output)}\n{tail(stacks, 60)}")
            counts[fault[0]] += 1
            if stacks:
                kept = f"{os.path.splitext(out)[0]}-{fault[0]}{counts[fault[0]]}.txt"
                with open(kept, "w", encoding="utf-8") as f:
                    f.write(stacks)
                log(f"  (its threads' stacks: {kept})")
            log(f"  Ardour's own export {fault[0]}: {fault[1]}; trying again")
        raise CheckFailed(f"ardour7-export failed {EXPORT_ATTEMPTS} times in a row on {name}")


def ardours_own_fault(status, output, stacks, plugin_free):
    """("abort", "crash" or "hang", what showed it) for a failed export that is
    one of ardour7-export 7.3's own faults, which plug-in-free sessions show
    too; None for anything else."""
    if status in (-signal.SIGABRT, 128 + signal.SIGABRT):
        words = HEAP_ABORT.search(output)
        if words:
            return ("abort", f"glibc found the heap corrupted ('{words.group(0).strip()}')")
    if status is not None and status < 0:
        killer = signal.Signals(-status).name if -status in signal.valid_signals() else f"signal {-status}"
        if plugin_free:
            return ("crash", f"killed by {killer} with no plug-in in the session")
        # Its core read with gdb: the crashing thread (the stack before the
        # list of all threads) must not pass through the plug-in.
        crashed = re.split(r"^Thread \d+ ", stacks, maxsplit=1, flags=re.M)[0]
        if re.search(r"^#0 ", crashed, re.M) and "Trivanta" not in crashed:
            return ("crash", f"killed by {killer} outside Trivanta")
        return None
    if status is None:
        # Stuck before the first cycle: the main thread waits for the butler
        # inside start_audio_export, and no audio thread is inside the plug-in.
        threads = re.split(r"\n(?=Thread \d+ )", stacks)
        main = [t for t in threads if t.startswith("Thread 1 ")]
        audio = [t for t in threads if re.match(r'Thread \d+ \([^)]*\) "(audioengine|RT-|dummy|process)', t)]
        if (main and "Butler::wait_until_finished" in main[0] and "Session::start_audio_export" in main[0]
                and not any("Trivanta" in t for t in audio)):
            return ("hang", "stuck in Session::start_audio_export waiting for its butler thread")
    return None


def allow_core():
    """In the child before it runs: a crash leaves a core to read."""
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def thread_stacks(*target):
    """Every thread's stack (gdb) of a running process (its pid) or of a
    crashed one (its program file and core; the crashing thread's first),
    or why there are none."""
    # For a core, the crashing thread's stack comes first.
    commands = ["-ex", "thread apply all bt 30"] if len(target) == 1 else ["-ex", "bt 30", "-ex", "thread apply all bt 30"]
    attach = ["-p", target[0]] if len(target) == 1 else list(target)
    try:
        done = subprocess.run(["gdb"] + attach + ["-batch", "-nx"] + commands,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        return done.stdout.decode("utf-8", "replace")
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"no stacks: {error}"


def tail(text, lines=25):
    """The last lines of a tool's output that say something."""
    return "\n".join([line for line in text.splitlines() if line.strip()][-lines:])


def make_session(ardour, work, name, fmt, signal=SIGNAL, tail=0):
    """Makes a session (FORMAT "none": no plug-in) whose region the named signal
    script generates, with the probe after Trivanta and TAIL seconds of range
    past the region when TAIL is given; returns its folder and the region's
    stereo WAV."""
    folder = os.path.join(work, name)
    settings = ";".join(f"{label}={value!r}" for label, value in SETTINGS.items())
    output = ardour.lua(f"make {name}", "make_session.lua",
                        [folder, name, str(SECONDS), fmt, PRESET[1], settings, signal, str(tail)], "session made")
    for line in output.splitlines():
        if line.startswith("load_preset"):
            log(f"  Ardour: {line}")
    sources = [line.split(None, 1)[1] for line in output.splitlines() if line.startswith("source ")]
    if len(sources) != 2:
        raise CheckFailed(f"expected a stereo region, Ardour reported {sources}")

    # Ardour 7.3's Lua API cannot mark the session range; the script left a
    # range marker over the region, which becomes it.
    path = os.path.join(folder, name + ".ardour")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text, count = re.subn(r'name="range1"( start="a0" end="[^"]*") flags="IsRangeMarker"',
                          r'name="session"\1 flags="IsSessionRange"', text)
    if count != 1:
        raise CheckFailed(f"no range marker to turn into the session range in {path}")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)

    # The renderer reads one stereo file; Ardour keeps one mono file per channel.
    region = os.path.join(work, name + "-region.wav")
    channels = [read_wav(source)[0][0] for source in sources]
    write_wav(region, channels, RATE)
    return folder, region


# ----------------------------------------------------------------------------
# The renderer: what Trivanta itself makes of the same input and settings

class Renderer:
    def __init__(self, path):
        self.path = path
        listing = subprocess.run([path, "--list-parameters"], check=True, stdout=subprocess.PIPE, timeout=60).stdout
        # "index  identifier  default  name"
        self.identifiers = {}
        for line in listing.decode().splitlines()[1:]:
            parts = line.split(None, 3)
            if len(parts) == 4:
                self.identifiers[parts[3]] = parts[1]
        if len(self.identifiers) != 62:
            raise CheckFailed(f"trivanta-render lists {len(self.identifiers)} parameters, not 62")

    def render(self, source, out, program=None, settings=None, block=None, state=None, restore=None):
        command = [self.path, source, out]
        if restore is not None:
            command += ["--state", restore]
        if program is not None:
            command += ["--program", str(program)]
        for label, value in (settings or {}).items():
            command += ["--set", f"{self.identifiers[label]}={value!r}"]
        if block is not None:
            command += ["--block", str(block)]
        if state is not None:
            command += ["--save-state", state]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, timeout=120)

    def state_values(self, state):
        """Parameter values by name from a saved state (attributes named by identifier)."""
        with open(state, "rb") as f:
            data = f.read()
        root = ET.fromstring(data[data.index(b"<"):].rstrip(b"\0"))
        return {label: float(root.attrib[identifier]) for label, identifier in self.identifiers.items()
                if identifier in root.attrib}


def compare_values(what, shown, expected):
    """Failures of Ardour's values (label -> value) against the plug-in's own."""
    problems = []
    for label, value in expected.items():
        if label not in shown:
            problems.append(f"{what}: Ardour shows no '{label}'")
        elif abs(shown[label] - value) > VALUE_TOLERANCE:
            problems.append(f"{what}: '{label}' reads {shown[label]:.6g} in Ardour, the plug-in holds {value:.6g}")
    return problems


def parse_values(output, what):
    values = {}
    for line in output.splitlines():
        if line.startswith(f"value {what} "):
            head, value = line.rsplit("\t", 1)
            values[head.split(" ", 3)[3]] = float(value)
    return values


# ----------------------------------------------------------------------------
# A programme loud from its first sample, and what Ardour runs before it

def largest_difference(a, b, frames=None):
    """Largest sample difference of two lists of channels over their first FRAMES."""
    return max(max((abs(x - y) for x, y in zip(ca[:frames], cb[:frames])), default=0.0) for ca, cb in zip(a, b))


def probe_notes(export, start):
    """The probe's notes in an export's left channel from START on: the track's
    playback latency (how long before rolling Ardour starts playing it), and
    the runs of alike cycles (dicts)."""
    left = read_wav(export)[0][0]
    at = next((i for i in range(start, len(left) - 4) if (left[i], left[i + 1]) == PROBE_MARKER), None)
    if at is None:
        raise CheckFailed(f"the probe left no notes in {export}")
    latency, dropped, count = int(left[at + 2]), int(left[at + 3]), int(left[at + 4])
    if dropped:
        raise CheckFailed(f"the probe ran out of room for its notes ({dropped} cycles not noted)")
    runs = []
    for k in range(count):
        values = left[at + 5 + 6 * k:at + 11 + 6 * k]
        if len(values) < 6:
            raise CheckFailed(f"the probe's notes in {export} are cut short")
        runs.append({"freewheel": values[0] == 1, "moving": values[1] == 1, "rolling": values[2] == 1,
                     "length": int(values[3]), "cycles": int(values[4]), "peak": values[5]})
    return latency, runs


def check_loud_start(args, ardour, renderer, work):
    """A region loud from its first sample: Ardour's export must equal what
    Trivanta makes after the pre-roll the probe saw Ardour run it over; how
    far a plain render is from it is logged."""
    fmt = args.format
    session, region = make_session(ardour, work, "loud", fmt, LOUD_SIGNAL, PROBE_TAIL)
    programme = read_wav(region)[0]
    frames = len(programme[0])
    start_rms = math.sqrt(sum(x * x for c in programme for x in c[:512]) / (2 * 512))
    start_db = 20 * math.log10(start_rms) if start_rms > 0 else float("-inf")
    if start_db < LOUD_START:
        raise CheckFailed(f"the loud region starts at {start_db:.1f} dBFS RMS over its first 512 samples, "
                          f"not {LOUD_START:.0f} or more")
    export = os.path.join(work, "loud-export.wav")
    ardour.export(session, "loud", export)

    # Everything the track ran before rolling, less its playback latency (the
    # programme's first samples), was silence at Trivanta's input.
    latency, runs = probe_notes(export, frames)
    first_rolling = next((i for i, run in enumerate(runs) if run["rolling"]), None)
    if first_rolling is None:
        raise CheckFailed("the probe never saw the transport roll")
    before = runs[:first_rolling]
    lead = sum(run["length"] * run["cycles"] for run in before) - latency
    if lead < 0:
        raise CheckFailed(f"the probe saw {lead + latency} samples before rolling, less than the track's "
                          f"playback latency {latency}")

    def total(kind):
        chosen = [run for run in before if kind(run)]
        return sum(run["cycles"] for run in chosen), sum(run["length"] * run["cycles"] for run in chosen)
    idle = total(lambda run: not run["freewheel"] and not run["moving"])
    preroll = total(lambda run: run["freewheel"] and not run["moving"])
    starting = total(lambda run: run["moving"])
    stopped_peak = max((run["peak"] for run in before if not run["moving"]), default=0.0)
    # Cycle by cycle, Trivanta must not sound until the programme reaches it.
    first_sound = 0
    for run in runs:
        if run["peak"] > SOUND:
            break
        first_sound += run["length"] * run["cycles"]
    log(f"  Ardour ran Trivanta before the export's first sample: {idle[0]} idle cycles ({idle[1]} samples, engine "
        f"running, transport stopped), {preroll[0]} cycles ({preroll[1]} samples, {preroll[1] / RATE:.2f} s) of "
        f"export pre-roll (freewheeling, transport stopped) and {starting[1]} samples of latency pre-roll, the "
        f"last {latency} of them the programme's first (the track's playback latency): {lead} samples before the "
        f"programme; Trivanta's output peaked at {stopped_peak:.3g} while the transport stood")

    # The renderer fed that many samples of silence first, cut from its output.
    led = os.path.join(work, "loud-led.wav")
    write_wav(led, [array.array("f", bytes(4 * lead)) + c for c in programme], RATE)
    pre_rolled = os.path.join(work, "loud-expected.wav")
    renderer.render(led, pre_rolled, PRESET[0], SETTINGS, args.block)
    expected = [c[lead:lead + frames] for c in read_wav(pre_rolled)[0]]
    plain_path = os.path.join(work, "loud-plain.wav")
    renderer.render(region, plain_path, PRESET[0], SETTINGS, args.block)
    plain = read_wav(plain_path)[0]
    exported = read_wav(export)[0]
    if len(exported[0]) < frames:
        raise CheckFailed(f"the export of the loud session is {len(exported[0])} samples long, shorter than its region")

    diff = largest_difference(exported, expected, frames)
    verdict = (f"{FORMAT_TYPES[fmt]} export of a programme loud from its first sample: {describe(diff)} against "
               f"trivanta-render fed Ardour's {lead} samples of silence first")
    log(verdict)
    problems = [verdict] if diff != 0 else []
    if first_sound != lead:
        problem = (f"{FORMAT_TYPES[fmt]}: Trivanta's output first passed {SOUND:g} {first_sound} samples into what "
                   f"Ardour ran it over, the programme reached it after {lead}")
        log(problem)
        problems.append(problem)
    log(f"  against a plain render (no silence first): first 512 samples {describe(largest_difference(exported, plain, 512))}, "
        f"first 2048 {describe(largest_difference(exported, plain, 2048))}, "
        f"all {describe(largest_difference(exported, plain, frames))}")
    return problems


# ----------------------------------------------------------------------------

def check(args, ardours):
    fmt = args.format
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for tool in ("ardour7-lua", "ardour7-export", "gdb"):
        if shutil.which(tool) is None:
            raise CheckFailed(f"{tool} is not installed (scripts/common.sh installs Debian's ardour and gdb)")

    renderer = Renderer(args.render)
    ardour = Ardour(work, fmt, args.plugin)
    ardours.append(ardour)
    ardour.scan()
    problems = []

    # The same session without Trivanta: Ardour's own path must be transparent.
    twin, twin_region = make_session(ardour, work, "twin", "none")
    twin_export = os.path.join(work, "twin-export.wav")
    ardour.export(twin, "twin", twin_export)
    diff = difference(twin_export, twin_region)
    if diff != 0:
        raise CheckFailed(f"Ardour's export of the plug-in-free session differs from its region ({describe(diff)}): "
                          "Ardour's own path is not transparent here, so nothing below could be judged")

    session, region = make_session(ardour, work, "strip", fmt)
    expected = os.path.join(work, "expected.wav")
    expected_state = os.path.join(work, "expected.state")
    renderer.render(region, expected, PRESET[0], SETTINGS, args.block, expected_state)
    # What the export would be had the preset been dropped, or had the state
    # lost what the program set beyond its parameters (the renderer's own save
    # and restore): named in the report, never accepted.
    near_misses = {"program 0 (preset dropped)": os.path.join(work, "preset-dropped.wav"),
                   "the renderer's own save and restore": os.path.join(work, "restored.wav")}
    renderer.render(region, near_misses["program 0 (preset dropped)"], 0, SETTINGS, args.block)
    renderer.render(region, near_misses["the renderer's own save and restore"], block=args.block, restore=expected_state)
    fresh_state = os.path.join(work, "fresh.state")
    renderer.render(region, os.path.join(work, "fresh.wav"), state=fresh_state, block=args.block)

    def judge_export(when, export):
        diff = difference(export, expected)
        verdict = f"{FORMAT_TYPES[fmt]} export {when}: {describe(diff)} against trivanta-render program {PRESET[0]} with the same settings"
        if diff != 0:
            for name, path in near_misses.items():
                verdict += f"; against {name}: {describe(difference(export, path))}"
            problems.append(verdict)
        log(verdict)

    first = os.path.join(work, "export-saved.wav")
    ardour.export(session, "strip", first)
    judge_export("of the session as saved", first)

    output = ardour.lua("reopen strip", "inspect_session.lua", [session, "strip", fmt], "session inspected")
    preset = [line[len("preset "):] for line in output.splitlines() if line.startswith("preset")]
    log(f"  Ardour names the preset after reopening: '{preset[0] if preset else ''}'")
    reopened, fresh = parse_values(output, "reopened"), parse_values(output, "fresh")

    second = os.path.join(work, "export-reopened.wav")
    ardour.export(session, "strip", second)
    judge_export("after Ardour reopened and saved it again", second)

    value_problems = compare_values("after reopening", reopened, renderer.state_values(expected_state))
    value_problems += compare_values("fresh instance", fresh, renderer.state_values(fresh_state))
    summary = (f"{FORMAT_TYPES[fmt]} values: {len(reopened)} shown after reopening, {len(fresh)} on a fresh instance, "
               f"{len(value_problems)} differ from the plug-in's own")
    if fmt == "lv2":
        # Ardour before 9.0 never reads a JUCE LV2 plug-in's values into its
        # controls (they read 0.0); the sound above stands in for them.
        log(summary + " (not judged: Ardour 7.3 cannot show JUCE LV2 values)")
    else:
        log(summary)
        for problem in value_problems:
            log(f"  {problem}")
        problems += value_problems

    problems += check_loud_start(args, ardour, renderer, work)
    return problems


def report_faults(ardour):
    for name, counts in sorted(ardour.faults.items()):
        log(f"Ardour's own export faults, {'plug-in-free twin' if name == 'twin' else f'Trivanta session {name!r}'}: "
            f"{counts['abort']} heap aborts, {counts['crash']} crashes and {counts['hang']} hangs "
            f"in {counts['exports']} exports (each tried again)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--format", required=True, choices=sorted(FORMAT_TYPES))
    parser.add_argument("--plugin", required=True, help="the built plug-in: VST3 or LV2 bundle, or VST2 .so")
    parser.add_argument("--render", required=True, help="the built trivanta-render")
    parser.add_argument("--work", required=True, help="scratch folder (emptied first)")
    parser.add_argument("--block", type=int, default=1024,
                        help="Ardour's cycle in samples (the Dummy backend's default)")
    args = parser.parse_args()
    started = time.monotonic()
    ardours = []
    try:
        problems = check(args, ardours)
    except (CheckFailed, WavError) as error:
        log(f"FAILED: {error}")
        return 1
    finally:
        for ardour in ardours:
            report_faults(ardour)
    log(f"{FORMAT_TYPES[args.format]} check {'passed' if not problems else 'FAILED'} in {time.monotonic() - started:.0f} s")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
