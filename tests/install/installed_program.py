"""What the install and package tests share: the build and source folders from the command line,
a scratch folder per run, and the installed program started as a menu would start it."""
import argparse
import configparser
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import child_processes
from harness.child_processes import wait_until
from harness.x_session import XSession
from harness.zentavi_app import ZentaviApp
from harness import runner

options = None


def as_user(user, args):
    """args run as user (by name) through setpriv; needs root."""
    account = pwd.getpwnam(user)
    return ["setpriv", "--reuid", str(account.pw_uid), "--regid", str(account.pw_gid),
            "--clear-groups", "--"] + args


class InstalledZentavi(ZentaviApp):
    """The program started through an installed command, as it stands: nothing is copied or
    added beside it, so it reads the channel lists that were installed with it, and the home's
    (the X session's scratch home unless given), as user when one is given."""

    def __init__(self, session, command, user=None, home=None):
        self.session = session
        self.folder = tempfile.mkdtemp(prefix="zentavi-run-", dir=options.work)
        self.executable = command
        env = dict(session.env)
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        if home:
            env["HOME"] = home
        args = [command]
        if user:
            os.chmod(self.folder, 0o755)
            shutil.chown(runtime, user=user)
            args = as_user(user, args)
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.process = child_processes.start(args, cwd="/", env=env,
                                                 stdout=subprocess.DEVNULL, stderr=stderr)
        self.window = None
        self._kept_errors = None


def run_tool(*args, env=None):
    """Runs a command line; its output, or an AssertionError with what it said."""
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True, env=env,
                            stdin=subprocess.DEVNULL, timeout=600)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(str(a) for a in args),
                                                       result.returncode, result.stdout,
                                                       result.stderr))
    return result.stdout


def scratch_folder():
    return tempfile.mkdtemp(prefix="zentavi-install-", dir=options.work)


def desktop_entry(path):
    """The [Desktop Entry] group of a menu entry file, keys as written."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


class InstalledProgramTest(unittest.TestCase):

    def assert_starts_and_plays_the_first_channel(self, command, user=None, home=None):
        """Started by command on a private X server: the window appears with the domestic list
        (the installed one, unless home holds the user's own), and Play plays that list's first
        channel, whatever it is. The picture only has to show: a still test card plays as well
        as a moving one."""
        session = XSession().start()
        self.addCleanup(session.stop)
        app = InstalledZentavi(session, command, user, home)
        self.addCleanup(app.stop)
        try:
            app.wait_for_window()
            self.assertLess(app.picture().lit_fraction(), 0.01, "a picture before Play")
            app.play()
            wait_until(lambda: app.picture().lit_fraction() > 0.1, 60,
                       "the first channel's picture", interval=0.3)
            app.assert_running()
        except AssertionError:
            print("zentavi's error output:\n" + app.error_output(), file=sys.stderr)
            raise
        return app


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the configured and built build folder")
    parser.add_argument("--source", required=True, help="the source folder")
    parser.add_argument("--work", help="where scratch folders go")
    parser.add_argument("--app-id", required=True, help="the application's desktop id")
    parser.add_argument("--version", required=True, help="the project's version")
    options, rest = parser.parse_known_args()
    options.work = runner.work_folder(options.work)
    runner.run(rest)
