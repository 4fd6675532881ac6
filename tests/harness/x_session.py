"""A private X server (Xvfb), optionally with a window manager, and the tools that act on it:
xdotool for input, xwininfo/xprop for window facts, ImageMagick's import for screenshots."""
import os
import re
import shutil
import subprocess
import tempfile

from harness import child_processes
from harness.child_processes import wait_until

SCREEN_WIDTH = 1280
SCREEN_HEIGHT = 1024


class Image:
    """An RGB screenshot: width, height and 3 bytes a pixel, rows top down."""

    def __init__(self, width, height, data):
        assert len(data) == width * height * 3, "screenshot of unexpected size"
        self.width = width
        self.height = height
        self.data = data

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def lit_fraction(self, threshold=40):
        """The share of pixels with any channel above threshold: how much is not black."""
        data = self.data
        lit = sum(1 for i in range(0, len(data), 3)
                  if data[i] > threshold or data[i + 1] > threshold or data[i + 2] > threshold)
        return lit / (self.width * self.height)

    def differing_fraction(self, other, tolerance=24):
        assert (self.width, self.height) == (other.width, other.height)
        a, b = self.data, other.data
        differing = sum(1 for i in range(0, len(a), 3)
                        if abs(a[i] - b[i]) > tolerance or abs(a[i + 1] - b[i + 1]) > tolerance
                        or abs(a[i + 2] - b[i + 2]) > tolerance)
        return differing / (self.width * self.height)


def make_videos_folder(home):
    """A home's Videos folder, named where the desktop names it (user-dirs.dirs)."""
    videos = os.path.join(home, "Videos")
    os.makedirs(videos, exist_ok=True)
    os.makedirs(os.path.join(home, ".config"), exist_ok=True)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_VIDEOS_DIR="$HOME/Videos"\n')
    return videos


class XSession:
    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="zentavi-e2e-x-")
        # The one place under the home the confined program reads media files from.
        self.videos = make_videos_folder(self.home)
        self.server = None
        self.window_manager = None
        self.display = None
        self.env = None

    # --- life ---------------------------------------------------------------------------

    def start(self):
        read_end, write_end = os.pipe()
        self.server = child_processes.start(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (SCREEN_WIDTH, SCREEN_HEIGHT), "-nolisten", "tcp", "-noreset",
             "+extension", "GLX", "+extension", "RANDR"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        # Nothing of the calling desktop leaks in: no other display, platform or settings.
        self.env = {key: value for key, value in os.environ.items()
                    if not key.startswith(("QT_", "XDG_", "WAYLAND_", "XAUTHORITY"))}
        self.env.update(DISPLAY=self.display, HOME=self.home)
        return self

    def stop(self):
        self.stop_window_manager()
        if self.server:
            child_processes.end(self.server)
            self.server = None
        shutil.rmtree(self.home, ignore_errors=True)

    def start_window_manager(self):
        """openbox with its stock settings; returns once it manages the screen."""
        if self.window_manager:
            return
        self.window_manager = child_processes.start(
            ["openbox", "--sm-disable"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.xprop_root(
            "_NET_SUPPORTING_WM_CHECK"), 30, "openbox to manage the screen")

    def stop_window_manager(self):
        if self.window_manager:
            child_processes.end(self.window_manager)
            self.window_manager = None
            # openbox leaves its check window's id on the root; the next program must not
            # think a window manager is still there.
            self.run(["xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"], check=False)

    # --- tools --------------------------------------------------------------------------

    def run(self, args, check=True, timeout=60):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=check,
                              timeout=timeout)

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args]).stdout

    def xprop_root(self, name):
        return self.run(["xprop", "-root", name], check=False).stdout

    def xprop(self, window, name):
        return self.run(["xprop", "-id", str(window), name], check=False).stdout

    def pointer(self):
        out = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def visible_windows(self, pid):
        """Ids of the mapped top-level windows that carry the process's _NET_WM_PID (the child
        windows inside one, such as the picture's surface, carry it too and are left out)."""
        result = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], check=False)
        windows = [int(line) for line in result.stdout.split()]
        return [w for w in windows if not set(self.ancestors(w)) & set(windows)]

    def ancestors(self, window):
        """The window's parents below the root, nearest first."""
        chain = []
        while True:
            result = self.run(["xwininfo", "-children", "-id", str(window)], check=False)
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)( \(the root window\))?",
                               result.stdout)
            if result.returncode != 0 or not parent or parent.group(2):
                return chain
            window = int(parent.group(1), 16)
            chain.append(window)

    def geometry(self, window):
        """(x, y, width, height, viewable) of the window on the screen, or None if it is gone."""
        result = self.run(["xwininfo", "-id", str(window)], check=False)
        if result.returncode != 0:
            return None
        text = result.stdout

        def number(label):
            return int(re.search(label + r":\s+(-?\d+)", text).group(1))

        return (number("Absolute upper-left X"), number("Absolute upper-left Y"),
                number("Width"), number("Height"), "IsViewable" in text)

    def net_wm_state(self, window):
        return self.xprop(window, "_NET_WM_STATE")

    def screenshot(self, x=0, y=0, width=SCREEN_WIDTH, height=SCREEN_HEIGHT):
        result = subprocess.run(
            ["import", "-silent", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
             "-depth", "8", "rgb:-"], env=self.env, capture_output=True, check=True, timeout=60)
        return Image(width, height, result.stdout)

    def save_screenshot(self, path):
        subprocess.run(["import", "-silent", "-window", "root", path], env=self.env,
                       capture_output=True, check=False, timeout=60)
