"""What a person does and sees at a Wine session's display: its windows, the pointer, the keyboard
and the screen's pixels. Everything goes through tests/wine-session, so only that session's
throwaway prefix and private display are ever touched."""

import os
import re
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

TIMEOUT = 10.0
POLL = 0.05

# Wine's message boxes give their text this control ID.
MESSAGE_TEXT = 0xFFFF


@dataclass
class Rect:
    left: int
    top: int
    right: int
    bottom: int

    @property
    def width(self):
        return self.right - self.left

    @property
    def height(self):
        return self.bottom - self.top

    def centre(self):
        return (self.left + self.right) // 2, (self.top + self.bottom) // 2


@dataclass
class Control:
    id: int
    rect: Rect
    cls: str
    text: str


@dataclass(frozen=True)
class Keyboard:
    """Where the keys go in a dialog: the control with the focus, the button Enter means
    (DM_GETDEFID), and the buttons drawn with the default frame; 0 stands for none."""

    focus: int
    default: int
    framed: frozenset


@dataclass
class Window:
    hwnd: int
    rect: Rect
    client: Rect
    caption: str
    controls: dict = field(default_factory=dict)

    def text(self, control_id):
        return self.controls[control_id].text


def _unescape(text):
    return text.replace("\\n", "\n")


class Session:
    def __init__(self, script, directory, windows_exe):
        self.script = str(script)
        self.directory = str(directory)
        self.windows_exe = str(windows_exe)
        # Inside a virtual desktop Wine's windows are drawn into one X window, and its screen
        # begins where that window does.
        self.desktop = None
        self.desktop_name = None
        self.origin = (0, 0)

    def use_virtual_desktop(self, name):
        """Looks at the windows of the virtual desktop of this name (explorer /desktop=NAME,...)
        from now on, once it is shown."""
        title = f"{name} - Wine desktop"
        self.desktop = self.wait_for(f'the desktop "{name}"', lambda: self.x_windows(title))[0]
        self.desktop_name = name
        geometry = self._geometry(self.desktop)
        self.origin = (geometry["X"], geometry["Y"])

    @property
    def drive_c(self):
        return Path(self.directory) / "prefix" / "drive_c"

    def run(self, *command, **kwargs):
        """Runs a Linux command (xdotool, import) on the session's display."""
        kwargs.setdefault("check", True)
        kwargs.setdefault("timeout", TIMEOUT)
        return subprocess.run([self.script, "run", self.directory, *command], **kwargs)

    def start_linux(self, *command):
        """Starts a Linux program (an X client) on the session's display and returns its process."""
        return subprocess.Popen(
            [self.script, "run", self.directory, *command],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )

    def start(self, program, *args, **kwargs):
        """Starts a Windows program in the session, in a process group of its own, and returns its
        process."""
        for stream in ("stdin", "stdout", "stderr"):
            kwargs.setdefault(stream, subprocess.DEVNULL)
        return subprocess.Popen(
            [self.script, "exec", self.directory, str(program), *args], start_new_session=True, **kwargs
        )

    def listed(self, *args, timeout=TIMEOUT):
        """What the lister (tests/e2e/windows.cpp) prints with these arguments."""
        # Into a file, not a pipe: a Wine service that this run happens to start inherits the
        # output and would hold a pipe open long after the lister has ended.
        with tempfile.TemporaryFile() as listing:
            subprocess.run(
                [self.script, "exec", self.directory, self.windows_exe, *args],
                stdin=subprocess.DEVNULL,
                stdout=listing,
                check=True,
                timeout=timeout,
            )
            listing.seek(0)
            return listing.read().decode("utf-8")

    def windows(self):
        """Every visible top-level window with a caption, topmost first."""
        output = self.listed(*([self.desktop_name] if self.desktop_name else []))
        found = []
        for line in output.splitlines():
            kind, rest = line.split(" ", 1)
            if kind == "window":
                hwnd, *edges, caption = (rest.split(" ", 9) + [""])[:10]
                rect, client = self._rect(*edges[:4]), self._rect(*edges[4:])
                found.append(Window(int(hwnd), rect, client, _unescape(caption)))
            else:
                ident, left, top, right, bottom, cls, text = (rest.split(" ", 6) + [""])[:7]
                control = Control(int(ident), self._rect(left, top, right, bottom), cls, _unescape(text))
                found[-1].controls.setdefault(control.id, control)
        return found

    def keyboard(self, window):
        """Where the keys go in this dialog now, as its own process sees it."""
        shown = self.listed("--focus", str(window.hwnd)).split()
        # focus <id> default <id> framed <id>...
        return Keyboard(int(shown[1]), int(shown[3]), frozenset(int(i) for i in shown[5:]))

    def _rect(self, left, top, right, bottom):
        x, y = self.origin
        return Rect(int(left) + x, int(top) + y, int(right) + x, int(bottom) + y)

    def wait_for(self, what, condition, timeout=TIMEOUT):
        """Polls condition() until it returns something true and returns that."""
        deadline = time.monotonic() + timeout
        while True:
            result = condition()
            if result:
                return result
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
            time.sleep(POLL)

    def find_window(self, caption, *control_ids):
        for window in self.windows():
            if window.caption == caption and all(i in window.controls for i in control_ids):
                return window
        return None

    def wait_for_window(self, caption, *control_ids, timeout=TIMEOUT):
        """The window with this caption that holds controls of these IDs, once it is shown and
        its X window takes input: a click that comes before that lands on the desktop."""
        window = self.wait_for(
            f'a window "{caption}" with controls {control_ids}',
            lambda: self.find_window(caption, *control_ids),
            timeout,
        )
        self.wait_for(f'the X window of "{caption}"', lambda: self.x_window(window), timeout)
        return window

    def wait_until_closed(self, window, timeout=TIMEOUT):
        self.wait_for(
            f'window "{window.caption}" to close',
            lambda: all(w.hwnd != window.hwnd for w in self.windows()),
            timeout,
        )

    def click(self, window, control_id):
        """Moves the pointer to the middle of a control and clicks."""
        self.click_at(*window.controls[control_id].rect.centre())

    def click_box(self, window, control_id):
        """Clicks the box of a check box or radio button, where a person aims."""
        self.click_at(*_box(window.controls[control_id].rect).centre())

    def click_at(self, x, y):
        """Moves the pointer there, in screen pixels, and clicks."""
        # No --sync: xdotool then waits for ever when the pointer is there already. The X server
        # delivers the motion before the click in any case.
        self.run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def keys(self, window, *keys):
        """Gives the window the keyboard focus, then types the keys into it."""
        x_window = self.x_window(window)
        if not x_window:
            raise AssertionError(f'no X window for "{window.caption}" at {window.rect}')
        self.run("xdotool", "windowfocus", "--sync", x_window, "key", "--delay", "30", *keys)

    def x_window(self, window):
        """The id of the mapped X window that shows this window, or None: one as large as the window
        or, where a window manager draws the title bar and frame, as what is left (the client area,
        and a menu bar)."""
        if self.desktop:
            return self.desktop
        for x_window in self.x_windows(window.caption):
            geometry = self._geometry(x_window)
            left, top = geometry["X"], geometry["Y"]
            right, bottom = left + geometry["WIDTH"], top + geometry["HEIGHT"]
            outer, inner = window.rect, window.client
            if (outer.left <= left <= inner.left and outer.top <= top <= inner.top
                    and inner.right <= right <= outer.right and inner.bottom <= bottom <= outer.bottom):
                return x_window
        return None

    def x_windows(self, name):
        """The mapped X windows of this name."""
        search = self.run(
            "xdotool",
            "search",
            "--onlyvisible",
            "--name",
            f"^{name}$",
            capture_output=True,
            text=True,
            check=False,
        )
        return search.stdout.split()

    # What the window manager says of the windows it manages (EWMH and ICCCM properties).

    def x_property(self, x_window, name, form=()):
        """The values of a property of an X window (the root for None), as xprop reads them (in the
        form given, as "32c"), or None without the property."""
        where = ["-root"] if x_window is None else ["-id", str(x_window)]
        shown = self.run("xprop", "-notype", *where, *form, name, capture_output=True, text=True).stdout.strip()
        # "NAME = 1, 2", "NAME: window id # 0x1, 0x2", or "NAME:  not found."
        value = re.split(r" = |: ", shown, maxsplit=1)[1].strip()
        if value in ("not found.", "no such atom on any window."):
            return None
        value = value.removeprefix("window id #").strip()
        return [v.strip() for v in value.split(",")] if value else []

    def active_x_window(self):
        """The X window the window manager has made active (_NET_ACTIVE_WINDOW), as a number."""
        return int(self.x_property(None, "_NET_ACTIVE_WINDOW")[0], 16)

    def stacking(self):
        """The managed X windows from the bottom to the top (_NET_CLIENT_LIST_STACKING)."""
        return [int(w, 16) for w in self.x_property(None, "_NET_CLIENT_LIST_STACKING")]

    def wm_state(self, x_window):
        """Normal or Iconic (minimised), from the window's WM_STATE."""
        shown = self.run("xprop", "-id", str(x_window), "WM_STATE", capture_output=True, text=True).stdout
        return shown.split("window state:", 1)[1].split()[0] if "window state:" in shown else None

    def frame(self, x_window):
        """The screen's rectangle of the window with the frame and title bar the window manager
        draws around it (_NET_FRAME_EXTENTS)."""
        left, right, top, bottom = (int(v) for v in self.x_property(x_window, "_NET_FRAME_EXTENTS"))
        geometry = self._geometry(x_window)
        x, y = geometry["X"], geometry["Y"]
        return Rect(x - left, y - top, x + geometry["WIDTH"] + right, y + geometry["HEIGHT"] + bottom)

    def close_button(self, x_window):
        """Where a person clicks the close button that the window manager draws: at the right end of
        the title bar (Debian's openbox puts it last), half the bar's height in and down."""
        frame, title = self.frame(x_window), int(self.x_property(x_window, "_NET_FRAME_EXTENTS")[2])
        return frame.right - title // 2, frame.top + title // 2

    def _geometry(self, x_window):
        """Where an X window is on the screen and its size. xwininfo, not xdotool: under a window
        manager that puts each window in a frame, xdotool adds the frame's offset once too often."""
        shown = self.run("xwininfo", "-id", str(x_window), capture_output=True, text=True).stdout
        names = {"Absolute upper-left X": "X", "Absolute upper-left Y": "Y", "Width": "WIDTH", "Height": "HEIGHT"}
        return {
            names[key.strip()]: int(value)
            for key, value in (line.split(":", 1) for line in shown.splitlines() if ":" in line)
            if key.strip() in names
        }

    def screenshot(self, rect, path):
        """Saves the screen's pixels in rect as a picture file."""
        self.run("import", "-window", "root", "-crop", _geometry_of(rect), "+repage", str(path))

    def capture(self, rect):
        """The screen's pixels in rect, as raw RGB bytes, row by row."""
        command = ["import", "-window", "root", "-crop", _geometry_of(rect), "-depth", "8", "rgb:-"]
        raw = self.run(*command, capture_output=True).stdout
        assert len(raw) == 3 * rect.width * rect.height, "short screenshot"
        return raw

    def pixels(self, rect):
        """The screen's pixels in rect, as rows of (r, g, b)."""
        raw = self.capture(rect)
        rgb = [tuple(raw[i : i + 3]) for i in range(0, len(raw), 3)]
        return [rgb[row * rect.width : (row + 1) * rect.width] for row in range(rect.height)]

    def marked(self, window, control_id):
        """Whether a check box or radio button shows its mark: dark pixels inside its box.

        The box is found, not assumed: it is whatever differs from the background in a square
        as high as the control at its left, where no text reaches."""
        rect = window.controls[control_id].rect
        square = self.pixels(Rect(rect.left, rect.top, rect.left + rect.height, rect.bottom))
        background = square[0][0]
        drawn = [
            (x, y)
            for y, row in enumerate(square)
            for x, pixel in enumerate(row)
            if max(abs(a - b) for a, b in zip(pixel, background)) > 24
        ]
        if not drawn:
            return False
        # Inside the frame and its shading.
        left, right = min(x for x, _ in drawn) + 2, max(x for x, _ in drawn) - 2
        top, bottom = min(y for _, y in drawn) + 2, max(y for _, y in drawn) - 2
        # The mark is black, or blue while the pointer is over it; the box itself is near white.
        inside = [square[y][x] for y in range(top, bottom + 1) for x in range(left, right + 1)]
        return sum(1 for pixel in inside if min(pixel) < 160) >= 3


def _geometry_of(rect):
    return f"{rect.width}x{rect.height}+{rect.left}+{rect.top}"


def _box(rect):
    # Where a person clicks a check box or radio button: on its box, at the control's left.
    return Rect(rect.left, rect.top, rect.left + rect.height, rect.bottom)


def session_from_environment():
    return Session(
        os.environ["KASTRU_WINE_SESSION"],
        os.environ["KASTRU_WINE_SESSION_DIR"],
        os.environ["KASTRU_WINDOWS_EXE"],
    )
