"""What the install and package tests share: the build and source folders from the command line,
a scratch folder per run, and the installed program started as a menu would start it."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))

import child_processes  # noqa: E402
from child_processes import wait_until  # noqa: E402
from x_session import XSession  # noqa: E402
from zentavi_app import ZentaviApp  # noqa: E402

options = None


class InstalledZentavi(ZentaviApp):
    """The program started through an installed command, as it stands: nothing is copied or
    added beside it, so it reads the channel lists that were installed with it."""

    def __init__(self, session, command):
        self.session = session
        self.folder = tempfile.mkdtemp(prefix="zentavi-run-", dir=options.work)
        self.executable = command
        env = dict(session.env)
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        with open(self.stderr_path, "wb") as stderr:
            self.process = child_processes.start([command], cwd="/", env=env,
                                                 stdout=subprocess.DEVNULL, stderr=stderr)
        self.window = None
        self._kept_errors = None


class InstalledProgramTest(unittest.TestCase):
    def scratch(self):
        """A folder of the test's own, removed after it."""
        folder = tempfile.mkdtemp(prefix="zentavi-install-", dir=options.work)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def run_tool(self, *args, env=None):
        result = subprocess.run([str(a) for a in args], capture_output=True, text=True,
                                env=env, timeout=600)
        self.assertEqual(result.returncode, 0, "%s failed:\n%s%s"
                         % (" ".join(str(a) for a in args), result.stdout, result.stderr))
        return result.stdout

    def assert_starts_and_plays_the_first_channel(self, command):
        """Started by command on a private X server: the window appears with the installed
        domestic list, and Play plays that list's first channel, whatever it is. The picture only
        has to show: a still test card plays as well as a moving one."""
        session = XSession().start()
        self.addCleanup(session.stop)
        app = InstalledZentavi(session, command)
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
    options, rest = parser.parse_known_args()
    options.work = os.path.abspath(options.work or tempfile.gettempdir())
    os.makedirs(options.work, exist_ok=True)
    program = unittest.main(module="__main__", argv=[sys.argv[0]] + rest, exit=False,
                            verbosity=2)
    child_processes.end_all()
    sys.exit(0 if program.result.wasSuccessful() else 1)
