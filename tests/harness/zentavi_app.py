"""The built zentavi, run from a folder of its own with the channel lists a test gives it, and
driven as a user would: pointer and keys through xdotool, what it shows through screenshots."""
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time

from harness import child_processes
from harness.child_processes import wait_until

# Window coordinates of the controls, from the window's layout; the desktop benchmark reads the
# same file.
with open(os.path.join(os.path.dirname(__file__), "..", "support", "window_points.json"),
          encoding="utf-8") as _points_file:
    _POINTS = json.load(_points_file)
WIDTH, HEIGHT = _POINTS["size"]
REGION_BUTTONS = [tuple(p) for p in _POINTS["region_buttons"]]  # 国内, 国外, 港台: on their indicators
CHANNEL_LIST = tuple(_POINTS["channel_list"])
PLAY = tuple(_POINTS["play"])
STOP = tuple(_POINTS["stop"])
CONTROL = tuple(_POINTS["control"])
MINIMIZE = tuple(_POINTS["minimize"])
CLOSE = tuple(_POINTS["close"])
# Places on the bare skin image, away from every control.
SKIN_POINTS = [tuple(p) for p in _POINTS["skin_points"]]
# The panel's client area, where the picture is.
PICTURE = tuple(_POINTS["picture"])
# A row of the status notice's padding, from the picture's corner, and its colour.
NOTICE = (8, 9)
NOTICE_BACKGROUND = (40, 40, 40)
# Parts of the Play and Stop shapes that no caption covers.
PLAY_FILL = tuple(_POINTS["play_fill"])
STOP_FILL = tuple(_POINTS["stop_fill"])
SILVER = (0xC0, 0xC0, 0xC0)
GREY = (0x80, 0x80, 0x80)


def channel_list(entries, encoding="gb18030", newline="\r\n"):
    """The bytes of a channel list file holding (name, address) pairs."""
    text = "".join(name + newline + address + newline for name, address in entries)
    return text.encode(encoding)


def close_to(colour, expected, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class ZentaviApp:
    """One run of the program. database maps a file name in Database/ to its bytes, or to a
    callable that makes that entry itself given its path; None: no Database folder at all.
    environment: variables to set or change for this run only."""

    def __init__(self, session, executable, database, extra_path=None, user=None, search_path=None,
                 preload=None, environment=None):
        self.session = session
        self.folder = tempfile.mkdtemp(prefix="zentavi-e2e-app-")
        os.chmod(self.folder, 0o755)
        self.executable = os.path.join(self.folder, "zentavi")
        shutil.copy2(executable, self.executable)
        if database is not None:
            os.mkdir(os.path.join(self.folder, "Database"))
            for name, content in database.items():
                path = os.path.join(self.folder, "Database", name)
                if callable(content):
                    content(path)
                else:
                    with open(path, "wb") as f:
                        f.write(content)
        env = dict(session.env)
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        if search_path is not None:
            env["PATH"] = search_path
        if extra_path:
            env["PATH"] = extra_path + os.pathsep + env.get("PATH", "")
        if preload:
            env["LD_PRELOAD"] = preload
        env.update(environment or {})
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        args = [self.executable]
        if user is not None:
            for root, dirs, files in os.walk(self.folder):
                for entry in dirs + files:
                    shutil.chown(os.path.join(root, entry), user=user)
            shutil.chown(self.folder, user=user)
            env["HOME"] = self.folder
            gid = pwd.getpwnam(user).pw_gid
            args = ["setpriv", "--reuid", user, "--regid", str(gid), "--clear-groups", "--"] + args
        with open(self.stderr_path, "wb") as stderr:
            self.process = child_processes.start(args, cwd="/", env=env,
                                                 stdout=subprocess.DEVNULL, stderr=stderr)
        self.window = None
        self._kept_errors = None

    # --- life ---------------------------------------------------------------------------

    @property
    def pid(self):
        return self.process.pid

    def wait_for_window(self, timeout=60):
        """The main window once it is mapped; the program's only visible 600 x 450 window."""

        def main_window():
            self.assert_running()
            for window in self.session.visible_windows(self.pid):
                geometry = self.session.geometry(window)
                if geometry and geometry[2:4] == (WIDTH, HEIGHT) and geometry[4]:
                    return window
            return None

        self.window = wait_until(main_window, timeout, "the main window to appear")
        # Painted: the skin's white body shows under the channel list.
        wait_until(lambda: close_to(self.screen_pixel(300, 380), (255, 255, 255), 24), timeout,
                   "the window to be painted")
        return self.window

    def assert_running(self):
        code = self.process.poll()
        if code is not None:
            raise AssertionError("zentavi ended with code %s; its error output:\n%s"
                                 % (code, self.error_output()))

    def wait_for_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("zentavi did not end") from None

    def stop(self):
        """Ends the run whatever state it is in, and removes its folder."""
        child_processes.end(self.process)
        if self._kept_errors is None:
            self._kept_errors = self.error_output()
        shutil.rmtree(self.folder, ignore_errors=True)

    def error_output(self):
        if self._kept_errors is not None:
            return self._kept_errors
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read()[-4000:].decode(errors="replace")
        except OSError:
            return ""

    def status_field(self, name):
        """A number of /proc/PID/status, such as VmRSS (in KiB) or Threads."""
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
        raise AssertionError("no %s for zentavi" % name)

    def open_files(self):
        return len(os.listdir("/proc/%d/fd" % self.pid))

    def resident_bytes(self):
        with open("/proc/%d/statm" % self.pid) as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

    def wildcard_sockets(self):
        """(protocol, port) of the program's sockets bound to 0.0.0.0 or ::, reachable from any
        network the machine is on."""
        inodes = set()
        folder = "/proc/%d/fd" % self.pid
        for fd in os.listdir(folder):
            try:
                target = os.readlink(os.path.join(folder, fd))
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
        found = set()
        for table in ("tcp", "tcp6", "udp", "udp6"):
            with open("/proc/%d/net/%s" % (self.pid, table)) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if len(fields) < 10 or fields[9] not in inodes:
                        continue
                    address, port = fields[1].split(":")
                    if int(port, 16) and (set(address) == {"0"} or
                                          address == "0000000000000000FFFF000000000000"):
                        found.add((table[:3], int(port, 16)))
        return found

    def notice_width(self):
        """The width of the status notice over the picture (0 when none): each notice text has
        its own width."""
        row = self.shot(PICTURE[0] + NOTICE[0], PICTURE[1] + NOTICE[1], 300, 1)
        width = 0
        while width < row.width and close_to(row.pixel(width, 0), NOTICE_BACKGROUND, 4):
            width += 1
        return width

    def zombie_children(self):
        zombies = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if fields[0] == "Z" and int(fields[1]) == self.pid:
                zombies.append(int(entry))
        return zombies

    # --- where it is --------------------------------------------------------------------

    def position(self):
        geometry = self.session.geometry(self.window)
        assert geometry, "the main window is gone"
        return geometry[0], geometry[1]

    def viewable(self):
        geometry = self.session.geometry(self.window)
        return bool(geometry and geometry[4])

    def other_windows(self):
        """The program's visible windows besides the main one: menus, dialogs, full screen."""
        return [w for w in self.session.visible_windows(self.pid) if w != self.window]

    def screen_point(self, point):
        x, y = self.position()
        return x + point[0], y + point[1]

    def screen_pixel(self, x, y):
        if self.window is None:
            return self.session.screenshot(x, y, 1, 1).pixel(0, 0)
        sx, sy = self.screen_point((x, y))
        return self.session.screenshot(sx, sy, 1, 1).pixel(0, 0)

    def shot(self, x, y, width, height):
        sx, sy = self.screen_point((x, y))
        return self.session.screenshot(sx, sy, width, height)

    def picture(self):
        return self.shot(*PICTURE)

    # --- input --------------------------------------------------------------------------

    def move_to(self, point):
        x, y = self.screen_point(point)
        self.session.xdotool("mousemove", "--sync", x, y)

    def click(self, point, button=1):
        self.move_to(point)
        self.session.xdotool("click", button)

    def press(self, point, button=1):
        self.move_to(point)
        self.session.xdotool("mousedown", button)

    def release(self, button=1):
        self.session.xdotool("mouseup", button)

    def keys(self, *names):
        self.session.xdotool("key", "--delay", "60", *names)

    def choose_region(self, index):
        self.click(REGION_BUTTONS[index])

    def pick_channel(self, index):
        """Opens the channel list and picks the entry at index, or the "last", with the keys."""
        before = set(self.other_windows())
        self.click(CHANNEL_LIST)
        wait_until(lambda: set(self.other_windows()) - before, 30, "the channel list to open")
        self.keys(*(["End"] if index == "last" else ["Home"] + ["Down"] * index), "Return")
        wait_until(lambda: not (set(self.other_windows()) - before), 30,
                   "the channel list to close")

    def play(self):
        self.click(PLAY)

    def stop_playing(self):
        self.click(STOP)

    def open_control_menu(self):
        before = set(self.other_windows())
        self.click(CONTROL)
        return wait_until(lambda: list(set(self.other_windows()) - before), 30,
                          "the control menu to open")[0]

    def menu_item(self, access_key):
        """Chooses a control menu item by its access key."""
        menu = self.open_control_menu()
        self.keys(access_key)
        wait_until(lambda: menu not in self.session.visible_windows(self.pid), 30,
                   "the control menu to close")

    # --- what it shows ------------------------------------------------------------------

    def shape_is(self, fill_point, colour):
        return close_to(self.screen_pixel(*fill_point), colour)

    def moving_picture(self):
        """True when the picture area shows a picture that changes."""
        first = self.picture()
        if first.lit_fraction() < 0.1:
            return False
        time.sleep(0.3)
        second = self.picture()
        return second.lit_fraction() >= 0.1 and first.differing_fraction(second) > 0.002

    def wait_for_moving_picture(self, timeout=60):
        wait_until(self.moving_picture, timeout, "a moving picture", interval=0.3)

    def dark_still_picture(self):
        first = self.picture()
        if first.lit_fraction() > 0.01:
            return False
        time.sleep(0.3)
        return first.differing_fraction(self.picture()) < 0.001

    def wait_for_no_picture(self, timeout=30):
        wait_until(self.dark_still_picture, timeout, "the picture to end", interval=0.3)

    def responds(self, fill_point=STOP_FILL, timeout=30):
        """Proves the window handles input: a left press greys a skin button (its action waits
        for the release). Leaves the button pressed."""
        self.press(fill_point)
        wait_until(lambda: self.shape_is(fill_point, GREY), timeout,
                   "the pressed button to turn grey")
