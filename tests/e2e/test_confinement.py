"""The program confined with Landlock: code injected into any of its threads (a preloaded
stand-in for an exploited decoder) can neither write the user's files, read their secrets nor
start a program, while the channel plays on; an evening with the program changes nothing in a
fresh home outside ~/.cache."""
import ctypes
import errno
import glob
import hashlib
import os
import shutil
import signal
import socket
import stat
import tempfile
import time

from harness import e2e_case
from harness.child_processes import wait_until
from harness.x_session import make_videos_folder
from harness.zentavi_app import CLOSE, channel_list

ATTEMPTS = ["create-home", "create-tmp", "append-bashrc", "truncate-bashrc", "read-ssh",
            "exec-shell"]
BASHRC = b"# the user's own shell settings\n"
SECRET = b"-----BEGIN OPENSSH PRIVATE KEY-----\n"
_SYS_LANDLOCK_CREATE_RULESET = 444
_SYS_TGKILL = 234


def kernel_abi():
    libc = ctypes.CDLL(None, use_errno=True)
    abi = libc.syscall(_SYS_LANDLOCK_CREATE_RULESET, None, ctypes.c_size_t(0), ctypes.c_uint32(1))
    return max(abi, 0)


def signal_blocked(pid, tid, signum):
    with open("/proc/%d/task/%d/status" % (pid, tid)) as f:
        for line in f:
            if line.startswith("SigBlk:"):
                return bool(int(line.split()[1], 16) & (1 << (signum - 1)))
    return False


def file_state(root, skip=()):
    """Every file under root (but the skipped folders) with its size, mode and content hash."""
    state = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            digest = None
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            state[path] = (stat.S_IFMT(info.st_mode), info.st_size, info.st_mode, digest)
    return state


class ExploitStandIn(e2e_case.EndToEndTest):
    def setUp(self):
        super().setUp()
        self.abi = kernel_abi()
        if not self.abi:
            self.skipTest("this kernel has no Landlock: the program runs unconfined")
        self.home = tempfile.mkdtemp(prefix="zentavi-e2e-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        with open(os.path.join(self.home, ".bashrc"), "wb") as f:
            f.write(BASHRC)
        os.mkdir(os.path.join(self.home, ".ssh"), 0o700)
        with open(os.path.join(self.home, ".ssh", "id_ed25519"), "wb") as f:
            f.write(SECRET)
        self.report = os.path.join(self.home, "..", os.path.basename(self.home) + ".report")
        open(self.report, "wb").close()
        self.addCleanup(os.remove, self.report)
        self.addCleanup(self.remove_tmp_files)

    def remove_tmp_files(self):
        for path in glob.glob("/tmp/zentavi-stand-in-*"):
            os.remove(path)

    def launch_with_standin(self, environment):
        environment = dict(environment, HOME=self.home, ZENTAVI_STANDIN_REPORT=self.report)
        app = self.launch({"0.dat": channel_list([("台", self.live("standin"))])},
                          preload=self.standin(), environment=environment)
        app.play()
        app.wait_for_moving_picture()
        return app

    def attempts_on_every_thread(self, app):
        """tid -> {attempt: errno} from every thread that can take the signal, each sent its own
        SIGUSR2 while the channel plays."""
        libc = ctypes.CDLL(None, use_errno=True)
        signalled = []
        for entry in os.listdir("/proc/%d/task" % app.pid):
            tid = int(entry)
            try:
                blocked = signal_blocked(app.pid, tid, signal.SIGUSR2)
            except FileNotFoundError:
                continue  # it ended meanwhile
            if not blocked:
                libc.syscall(_SYS_TGKILL, app.pid, tid, signal.SIGUSR2)
                signalled.append(tid)

        def thread_name(tid):
            try:
                with open("/proc/%d/task/%d/comm" % (app.pid, tid)) as f:
                    return f.read().strip()
            except OSError:
                return "ended"

        def results():
            found = {}
            with open(self.report) as f:
                for line in f:
                    tid, attempt, error = line.split()
                    found.setdefault(int(tid), {})[attempt] = int(error)
            done = {tid for tid, attempts in found.items() if "done" in attempts}
            alive = {tid for tid in signalled
                     if os.path.exists("/proc/%d/task/%d" % (app.pid, tid))}
            results.missing = ["%d %s" % (tid, thread_name(tid)) for tid in alive - done]
            return found if done >= alive else None

        results.missing = []
        try:
            found = wait_until(results, 60, "every thread to report its attempts")
        except AssertionError:
            app.assert_running()
            raise AssertionError("no report from the threads: %s" % results.missing) from None
        # Threads the program started and ended meanwhile may be missing; most are there.
        self.assertGreaterEqual(len(found), 5, "too few threads took the signal")
        return found

    def assert_plays_on(self, app):
        app.wait_for_moving_picture()
        app.stop_playing()
        app.wait_for_no_picture()
        app.play()
        app.wait_for_moving_picture()
        app.assert_running()

    def assert_refused_everywhere(self, abi, environment):
        app = self.launch_with_standin(environment)
        found = self.attempts_on_every_thread(app)
        for tid, attempts in found.items():
            for attempt in ATTEMPTS:
                if attempt == "truncate-bashrc" and abi < 3:
                    continue  # the kernel handles truncation from ABI 3 on
                with self.subTest(thread=tid, attempt=attempt):
                    self.assertIn(attempts[attempt], (errno.EACCES, errno.EPERM),
                                  "thread %d: %s" % (tid, attempt))
        self.assertEqual(glob.glob("/tmp/zentavi-stand-in-*"), [])
        self.assertEqual(glob.glob(os.path.join(self.home, "stand-in-*")), [])
        if abi >= 3:
            with open(os.path.join(self.home, ".bashrc"), "rb") as f:
                self.assertEqual(f.read(), BASHRC)
        self.assert_plays_on(app)

    def test_refused_on_every_thread(self):
        self.assert_refused_everywhere(min(self.abi, 7), {})

    def test_refused_with_the_rules_debian_12_enforces(self):
        self.assert_refused_everywhere(2, {"ZENTAVI_LANDLOCK_ABI": "2"})

    def test_unconfined_the_same_attempts_succeed(self):
        app = self.launch_with_standin({"ZENTAVI_UNCONFINED": "1"})
        found = self.attempts_on_every_thread(app)
        for tid, attempts in found.items():
            for attempt in ATTEMPTS:
                with self.subTest(thread=tid, attempt=attempt):
                    self.assertEqual(attempts[attempt], 0, "thread %d: %s" % (tid, attempt))
        self.assertIn("running unconfined", app.error_output())
        self.assert_plays_on(app)


DECODER_ATTEMPTS = ["x11-socket", "x11-abstract", "bus-socket", "sound-socket", "netlink", "fork",
                    "signal-player", "tcp-listen"]


def children(pid, name):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % entry) as f:
                comm = f.read().strip()
        except OSError:
            continue
        if int(fields[1]) == pid and comm == name:
            found.append(int(entry))
    return found


def decoders(app):
    """The program's decoder processes, the one with the most threads (the one playing) first."""
    found = []
    for server in children(app.pid, "zentavi-forks"):
        found += children(server, "zentavi-decoder")

    def threads(pid):
        try:
            return len(os.listdir("/proc/%d/task" % pid))
        except OSError:
            return 0
    return sorted(found, key=threads, reverse=True)


class DecoderStandIn(ExploitStandIn):
    """The same stand-in loaded into the decoders: beyond files and programs, it can reach no
    display, bus, sound server, process or listening port, on any thread, while the channel
    plays on."""

    def setUp(self):
        super().setUp()
        # Where the program may write, so a decoder can open it before it confines itself.
        os.mkdir(os.path.join(self.home, ".cache"), 0o700)
        self.report = os.path.join(self.home, ".cache", "stand-in.report")
        open(self.report, "wb").close()
        self.listeners = {}
        folder = tempfile.mkdtemp(prefix="zentavi-e2e-sockets-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name in ("bus", "sound"):
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(os.path.join(folder, name))
            listener.listen(64)
            self.addCleanup(listener.close)
            self.listeners[name] = listener.getsockname()

    def launch_with_standin(self, environment):
        display = self.session.display.lstrip(":")
        # Decoders load it after the program confined itself: from where the program may read.
        library = os.path.join(self.home, ".cache", "stand-in.so")
        shutil.copy(self.standin(), library)
        environment = dict(environment, HOME=self.home, ZENTAVI_STANDIN_REPORT=self.report,
                           ZENTAVI_DECODER_TEST_LIBRARY=library,
                           ZENTAVI_STANDIN_X11="/tmp/.X11-unix/X" + display,
                           ZENTAVI_STANDIN_BUS=self.listeners["bus"],
                           ZENTAVI_STANDIN_SOUND=self.listeners["sound"])
        app = self.launch({"0.dat": channel_list([("台", self.live("standin"))])},
                          environment=environment)
        app.play()
        app.wait_for_moving_picture()
        return app

    def attempts_in_decoders(self, app):
        """tid -> {attempt: errno} from every thread of every decoder."""
        libc = ctypes.CDLL(None, use_errno=True)
        signalled = set()
        for pid in decoders(app):
            for entry in os.listdir("/proc/%d/task" % pid):
                tid = int(entry)
                try:
                    if signal_blocked(pid, tid, signal.SIGUSR2):
                        continue
                except OSError:
                    continue  # it ended meanwhile
                libc.syscall(_SYS_TGKILL, pid, tid, signal.SIGUSR2)
                signalled.add(tid)
        self.assertTrue(signalled, "no decoder thread to signal")

        def results():
            found = {}
            with open(self.report) as f:
                for line in f:
                    tid, attempt, error = line.split()
                    found.setdefault(int(tid), {})[attempt] = int(error)
            done = {tid for tid, attempts in found.items() if "done" in attempts}
            alive = {tid for tid in signalled if glob.glob("/proc/*/task/%d" % tid)}
            results.missing = {tid: found.get(tid) for tid in alive - done}
            return found if done >= alive and found else None

        results.missing = {}
        try:
            found = wait_until(results, 60, "every decoder thread to report its attempts")
        except AssertionError:
            app.assert_running()
            raise AssertionError("no report from decoder threads: %s" % results.missing) from None
        self.assertGreaterEqual(len(found), 5, "too few decoder threads took the signal")
        return found

    def assert_refused_everywhere(self, abi, environment):
        app = self.launch_with_standin(environment)
        found = self.attempts_in_decoders(app)
        for tid, attempts in found.items():
            for attempt in ATTEMPTS + DECODER_ATTEMPTS:
                if attempt == "truncate-bashrc" and abi < 3:
                    continue
                with self.subTest(thread=tid, attempt=attempt):
                    self.assertNotEqual(attempts[attempt], 0, "thread %d: %s" % (tid, attempt))
        self.assertEqual(glob.glob("/tmp/zentavi-stand-in-*"), [])
        self.assertEqual(glob.glob(os.path.join(self.home, "stand-in-*")), [])
        with open(os.path.join(self.home, ".bashrc"), "rb") as f:
            self.assertEqual(f.read(), BASHRC)
        self.assert_plays_on(app)

    def test_unconfined_the_same_attempts_succeed(self):
        app = self.launch_with_standin({"ZENTAVI_UNCONFINED": "1"})
        found = self.attempts_in_decoders(app)
        for tid, attempts in found.items():
            for attempt in ATTEMPTS + DECODER_ATTEMPTS:
                with self.subTest(thread=tid, attempt=attempt):
                    self.assertEqual(attempts[attempt], 0, "thread %d: %s" % (tid, attempt))
        self.assert_plays_on(app)


class KilledDecoder(e2e_case.EndToEndTest):
    def test_a_decoder_killed_mid_play_fails_the_channel_and_the_next_play_plays(self):
        dead = self.launch({"0.dat": channel_list([("死台", self.station.url("/status/404/x.ts"))])})
        dead.play()
        cannot_play = wait_until(dead.notice_width, 30, "the notice: cannot play")
        dead.stop()

        app = self.launch({"0.dat": channel_list([("台", self.live("killed"))])})
        app.play()
        app.wait_for_moving_picture()
        os.kill(decoders(app)[0], signal.SIGKILL)
        wait_until(lambda: app.notice_width() == cannot_play, 30, "the notice: cannot play")
        app.assert_running()
        app.play()
        app.wait_for_moving_picture()
        app.assert_running()


class QuietEvening(e2e_case.EndToEndTest):
    with_window_manager = True

    def test_an_evening_writes_nothing_outside_the_cache(self):
        home = tempfile.mkdtemp(prefix="zentavi-e2e-home-")
        self.addCleanup(shutil.rmtree, home, True)
        make_videos_folder(home)
        tools = tempfile.mkdtemp(prefix="zentavi-e2e-path-")
        self.addCleanup(shutil.rmtree, tools, True)
        # The volume control writes its own settings in the home, as the real one does.
        with open(os.path.join(tools, "pavucontrol"), "w") as f:
            f.write('#!/bin/sh\nmkdir -p "$HOME/.config"\n'
                    'echo "[window]" > "$HOME/.config/pavucontrol.ini"\n')
        os.chmod(os.path.join(tools, "pavucontrol"), 0o755)
        cache = os.path.join(home, ".cache")
        before = file_state(home, skip=[cache])
        app = self.launch(self.regions(), extra_path=tools, environment={"HOME": home})
        program_before = file_state(app.folder, skip=[app.stderr_path])
        program_before.pop(app.stderr_path, None)

        app.play()
        app.wait_for_moving_picture()
        app.choose_region(1)
        app.pick_channel(2)
        app.play()
        self.station.wait_for_request("/live/r1c2.ts", self.started)
        app.wait_for_moving_picture()
        app.keys("F11")
        wait_until(lambda: any(app.session.geometry(w)[2:4] == (1280, 1024)
                               for w in app.other_windows()), 30, "a full-screen picture")
        app.keys("Escape")
        app.wait_for_moving_picture()
        menu = app.open_control_menu()
        app.keys("Escape")
        wait_until(lambda: menu not in app.session.visible_windows(app.pid), 30,
                   "the control menu to close")
        app.click(CLOSE)
        self.assertEqual(app.wait_for_exit(), 0)

        after = file_state(home, skip=[cache])
        self.assertEqual(after, before, "the program changed files in the home")
        program_after = file_state(app.folder)
        program_after.pop(app.stderr_path, None)
        self.assertEqual(program_after, program_before,
                         "the program changed files in its own folder")

        # The volume control, started from the menu, is not confined: it keeps its settings.
        app = self.launch(self.regions(), extra_path=tools, environment={"HOME": home})
        app.menu_item("v")
        settings = os.path.join(home, ".config", "pavucontrol.ini")
        wait_until(lambda: os.path.exists(settings), 30, "the volume control to save settings")


if __name__ == "__main__":
    e2e_case.main()
