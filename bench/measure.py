#!/usr/bin/env python3
"""Times two programs that show the configuration dialog, run after run in alternation.

Run inside a Wine session (tests/wine-session run DIR ...), which provides DISPLAY and WINEPREFIX:

    measure.py RUNS PROGRAM BASELINE CLICKER [SETTINGS_FILE]

For each run: delete drive_c/dxerror.ini (or put a copy of SETTINGS_FILE in its place), start the
program with wine, wait until its dialog is mapped, click the "no sound" check box five times from
another process (CLICKER, which times each click until the dialog has handled it), check that the
file holds nosound=1, read the process's peak memory, click OK and wait for the process to end. The
same steps, the same code path, for both programs. Prints one line per run and then a Markdown table
of medians and ratios.

Timing uses X events, not polling, for the dialog: the display tells us the moment the window is
mapped. The clicks are timed inside the session by CLICKER: a BM_CLICK sent from another process
returns when the dialog's handler has returned, which is what the player waits for.
"""

import ctypes
import ctypes.util
import os
import random
import re
import select
import shutil
import statistics
import subprocess
import sys
import time

CAPTION = b"WavrelConfigTool"

# Points inside the dialog, in pixels from the window's top-left corner. Both programs show the
# same template with the same font, so the controls lie at the same place in both; under Wine's
# defaults a dialog unit is 7/4 by 13/8 pixels, the frame 3 pixels and the caption 19. A click
# that misses shows up as a run that never writes the file.
OK_BUTTON = (140, 400)

SETTLE_SECONDS = 0.3  # after the dialog appears, before the clicks
HOVER_SECONDS = 0.1  # after the pointer moves, before the button goes down
# The first click on a key, then four more on the same box: the file ends with nosound=1.
CLICKS = 5
TIMEOUT_SECONDS = 30

# --- Xlib through ctypes -------------------------------------------------------------------------

MAP_NOTIFY = 19
PROPERTY_NOTIFY = 28
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
PROPERTY_CHANGE_MASK = 1 << 22
IS_VIEWABLE = 2

Window = ctypes.c_ulong


class XAnyEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", Window),
        ("window", Window),  # XMapEvent.window; XPropertyEvent has its window in "event"
    ]


class XEvent(ctypes.Union):
    _fields_ = [("any", XAnyEvent), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("border_width", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p),
        ("root", Window),
        ("class", ctypes.c_int),
        ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int),
        ("colormaps", ctypes.c_ulong),
        ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


def load(name, soname):
    return ctypes.CDLL(ctypes.util.find_library(name) or soname)


xlib = load("X11", "libX11.so.6")
xtst = load("Xtst", "libXtst.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
xlib.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
xlib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# A window can vanish between its event and our question about it; Xlib's default handler would
# end the process for that.
X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
xlib.XSetErrorHandler(ctypes.cast(X_ERROR_HANDLER, ctypes.c_void_p))


class Display:
    def __init__(self):
        self.handle = xlib.XOpenDisplay(None)
        if not self.handle:
            sys.exit("measure.py: cannot open the X display")
        self.root = xlib.XDefaultRootWindow(self.handle)
        xlib.XSelectInput(self.handle, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        xlib.XSync(self.handle, 0)
        self.fd = xlib.XConnectionNumber(self.handle)

    def discard_events(self):
        xlib.XSync(self.handle, 0)
        event = XEvent()
        while xlib.XPending(self.handle):
            xlib.XNextEvent(self.handle, ctypes.byref(event))

    def name(self, window):
        text = ctypes.c_char_p()
        if not xlib.XFetchName(self.handle, window, ctypes.byref(text)) or not text.value:
            return b""
        value = text.value
        xlib.XFree(text)
        return value

    def attributes(self, window):
        attributes = XWindowAttributes()
        if not xlib.XGetWindowAttributes(self.handle, window, ctypes.byref(attributes)):
            return None
        return attributes

    def wait_for_dialog(self, deadline):
        """Returns (time, window) of the moment a viewable window with the caption appeared."""
        event = XEvent()
        watched = set()
        while True:
            while xlib.XPending(self.handle):
                xlib.XNextEvent(self.handle, ctypes.byref(event))
                now = time.perf_counter()
                if event.any.type == MAP_NOTIFY:
                    window = event.any.window
                elif event.any.type == PROPERTY_NOTIFY and event.any.event in watched:
                    window = event.any.event
                else:
                    continue
                if self.name(window) == CAPTION:
                    attributes = self.attributes(window)
                    if attributes and attributes.map_state == IS_VIEWABLE:
                        return now, window
                elif window not in watched:
                    # Mapped before it was named: look again when its properties change.
                    watched.add(window)
                    xlib.XSelectInput(self.handle, window, PROPERTY_CHANGE_MASK)
                    xlib.XFlush(self.handle)
            remaining = deadline - time.perf_counter()
            if remaining <= 0:
                raise TimeoutError("the dialog did not appear")
            select.select([self.fd], [], [], remaining)

    def click(self, x, y):
        """Moves the pointer, waits, presses and releases; returns the moment of the press."""
        xtst.XTestFakeMotionEvent(self.handle, -1, x, y, 0)
        xlib.XFlush(self.handle)
        time.sleep(HOVER_SECONDS)
        started = time.perf_counter()
        xtst.XTestFakeButtonEvent(self.handle, 1, 1, 0)
        xtst.XTestFakeButtonEvent(self.handle, 1, 0, 0)
        xlib.XFlush(self.handle)
        return started


# --- one run ---------------------------------------------------------------------------------------

SETTINGS_FILE = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c", "dxerror.ini")
NOSOUND_ON = re.compile(rb"^\s*nosound\s*=\s*1\s*$", re.MULTILINE | re.IGNORECASE)


def put_settings_file(template):
    if template:
        shutil.copyfile(template, SETTINGS_FILE)
    else:
        remove_settings_file()


def remove_settings_file():
    try:
        os.remove(SETTINGS_FILE)
    except FileNotFoundError:
        pass


def wait_for_nosound(deadline):
    while True:
        try:
            with open(SETTINGS_FILE, "rb") as file:
                content = file.read()
                # A megabyte is searched for the plain line first: the pattern alone takes longer than a poll.
                if b"nosound" in content and NOSOUND_ON.search(content):
                    return time.perf_counter()
        except FileNotFoundError:
            pass
        if time.perf_counter() > deadline:
            raise TimeoutError("the click did not reach " + SETTINGS_FILE)
        time.sleep(0.0005)


def peak_memory_kib(pid, exe):
    # wine execs its loader, which becomes the Windows process: same pid, the exe's name.
    with open(f"/proc/{pid}/comm") as file:
        name = file.read().strip()
    if name != os.path.basename(exe)[:15]:
        raise RuntimeError(f"process {pid} is {name!r}, not {os.path.basename(exe)!r}")
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmHWM for process {pid}")


def timed_clicks(clicker):
    done = subprocess.run(
        ["wine", clicker, str(CLICKS)], stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT_SECONDS * CLICKS
    )
    if done.returncode != 0:
        raise RuntimeError("the clicker failed: " + done.stderr.decode(errors="replace"))
    times = [float(line) for line in done.stdout.split()]
    if len(times) != CLICKS:
        raise RuntimeError(f"the clicker reported {len(times)} clicks, not {CLICKS}")
    return times


def run_once(display, exe, clicker, template):
    put_settings_file(template)
    display.discard_events()
    started = time.perf_counter()
    process = subprocess.Popen(
        ["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL
    )
    try:
        deadline = started + TIMEOUT_SECONDS
        shown, window = display.wait_for_dialog(deadline)
        time.sleep(SETTLE_SECONDS)
        origin = display.attributes(window)
        clicks = timed_clicks(clicker)
        wait_for_nosound(time.perf_counter() + TIMEOUT_SECONDS)
        memory = peak_memory_kib(process.pid, exe)
        display.click(origin.x + OK_BUTTON[0], origin.y + OK_BUTTON[1])
        process.wait(TIMEOUT_SECONDS)
    except BaseException:
        if process.poll() is None:
            process.kill()
            process.wait()
        raise
    remove_settings_file()
    return {
        "start_ms": (shown - started) * 1000,
        "first_click_ms": clicks[0],
        "later_click_ms": statistics.median(clicks[1:]),
        "memory_kib": memory,
    }


# --- how far one series can be off -----------------------------------------------------------------

RESAMPLES = 2000


def median_interval(values, generator):
    """Where 95 % of the medians of resamples of the values fall: how far one series can be off."""
    medians = sorted(
        statistics.median(generator.choices(values, k=len(values))) for _ in range(RESAMPLES)
    )
    return medians[int(RESAMPLES * 0.025)], medians[int(RESAMPLES * 0.975) - 1]


# --- the series ------------------------------------------------------------------------------------

def main():
    if len(sys.argv) not in (5, 6):
        sys.exit("usage: measure.py RUNS PROGRAM BASELINE CLICKER [SETTINGS_FILE]")
    runs = int(sys.argv[1])
    clicker = os.path.abspath(sys.argv[4])
    template = os.path.abspath(sys.argv[5]) if len(sys.argv) == 6 else None
    programs = {"program": os.path.abspath(sys.argv[2]), "baseline": os.path.abspath(sys.argv[3])}
    display = Display()

    # One run of each first, not counted: it brings both files and Wine's DLLs into the page cache.
    for exe in programs.values():
        run_once(display, exe, clicker, template)

    results = {name: [] for name in programs}
    for round_number in range(runs):
        # program, baseline, baseline, program, ...: neither always goes first.
        order = list(programs) if round_number % 2 == 0 else list(reversed(programs))
        for name in order:
            result = run_once(display, programs[name], clicker, template)
            results[name].append(result)
            print(
                f"run {round_number + 1:2} {name:8}  start {result['start_ms']:7.1f} ms"
                f"  first click {result['first_click_ms']:6.2f} ms  later {result['later_click_ms']:6.2f} ms"
                f"  peak {result['memory_kib']} KiB",
                flush=True,
            )

    clicks = [
        ("first click until it is handled", "first_click_ms", "ms", 2, "≤ 1.3"),
        ("later clicks until handled (median of 4)", "later_click_ms", "ms", 2, "≤ 1.0"),
    ]
    if template:
        size = os.path.getsize(template)
        rows = [(f"{label}, {size} bytes", key, unit, digits, goal) for label, key, unit, digits, goal in clicks]
        rows.append(("peak memory (VmHWM)", "memory_kib", "KiB", 0, "≤ 1.05"))
    else:
        rows = [("start until the dialog is visible", "start_ms", "ms", 1, "≤ 1.02")] + clicks
        rows.append(("peak memory (VmHWM)", "memory_kib", "KiB", 0, "≤ 1.05"))
    seed = int(os.environ.get("KASTRU_BENCH_SEED", "1"))
    print()
    print(f"{runs} runs each: medians, and in brackets the first and third quartile. The rounds' ratio:")
    print("the median of the two programs' ratio in each round, and in brackets where 95 % of its")
    print(f"{RESAMPLES} resamples of the rounds fall (seed {seed}, KASTRU_BENCH_SEED)")
    print()
    print("| figure | Kastru.exe | baseline | ratio | rounds' ratio | goal |")
    print("|---|---:|---:|---:|---:|---|")
    for label, key, unit, digits, goal in rows:
        cells = []
        for name in programs:
            low, median, high = statistics.quantiles([r[key] for r in results[name]], n=4)
            cells.append((median, f"{median:.{digits}f} {unit} [{low:.{digits}f}–{high:.{digits}f}]"))
        ratio = cells[0][0] / cells[1][0]
        rounds = [p[key] / b[key] for p, b in zip(results["program"], results["baseline"])]
        low, high = median_interval(rounds, random.Random(seed))
        print(
            f"| {label} | {cells[0][1]} | {cells[1][1]} | {ratio:.3f}"
            f" | {statistics.median(rounds):.3f} [{low:.3f}–{high:.3f}] | {goal} |"
        )
    if template:
        return
    program_size = os.path.getsize(programs["program"])
    baseline_size = os.path.getsize(programs["baseline"])
    print(
        f"| size of the executable | {program_size} bytes | {baseline_size} bytes"
        f" | {program_size / baseline_size:.2f} | | ≤ 100 KB |"
    )


if __name__ == "__main__":
    main()
