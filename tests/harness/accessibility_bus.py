"""A private session bus and the AT-SPI bus its launcher starts on it, in a scratch home: what a
screen reader and the program meet on, apart from the desktop's."""
import os
import shutil
import subprocess
import tempfile

from harness import child_processes
from harness.child_processes import wait_until


class AccessibilityBus:
    def __init__(self, session):
        self.home = tempfile.mkdtemp(prefix="zentavi-e2e-atspi-")
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(session.env, HOME=self.home, XDG_RUNTIME_DIR=runtime)
        self.daemon = child_processes.start(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.daemon.stdout.readline().decode().strip()
        if not self.address:
            raise RuntimeError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.launcher = child_processes.start(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._a11y_bus_ready, 30, "the AT-SPI bus")

    def _a11y_bus_ready(self):
        answer = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True)
        return answer.returncode == 0 and b"unix:" in answer.stdout

    def program_environment(self):
        """What the program needs to be read on this bus."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def stop(self):
        child_processes.end(self.launcher)
        child_processes.end(self.daemon)
        shutil.rmtree(self.home, ignore_errors=True)
