"""Orca itself, headless: started with speech off (-d speech) it still logs each utterance it
would speak as SPEECH OUTPUT in its debug file, which is read here. Orca writes that file
block-buffered and loses its tail when ended, so it is started through /usr/bin/orca with the
file opened line-buffered."""
import os
import re
import subprocess

from harness import child_processes
from harness.child_processes import wait_until

# Orca's own entry, run as it is, with its debug file opened line by line.
_LAUNCH = """
import runpy

def line_buffered(path, mode="r", *args, **kwargs):
    if "w" in mode:
        kwargs["buffering"] = 1
    return open(path, mode, *args, **kwargs)

runpy.run_path("/usr/bin/orca", init_globals={"open": line_buffered}, run_name="__main__")
"""

_UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\{.*\})?\s*$")


class Orca:
    def __init__(self, bus):
        """Orca on the bus's session, with its settings and log in the bus's scratch home."""
        self.log = os.path.join(bus.home, "orca-debug.txt")
        self.process = child_processes.start(
            ["/usr/bin/python3", "-c", _LAUNCH, "--debug-file", self.log, "-d", "speech",
             "-u", os.path.join(bus.home, "orca-settings")], env=bus.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def wait_until_started(self, timeout=60):
        """Until Orca listens: a program started after this finds its listeners registered."""

        def started():
            if self.process.poll() is not None:
                raise AssertionError("Orca ended with code %s" % self.process.returncode)
            try:
                with open(self.log, encoding="utf-8", errors="replace") as f:
                    return "Startup complete" in f.read()
            except FileNotFoundError:
                return False

        wait_until(started, timeout, "Orca to start")

    def spoken(self):
        """Every utterance so far, in order."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except FileNotFoundError:
            return []
        return [m.group(1).strip() for m in map(_UTTERANCE.search, lines) if m]

    def wait_to_hear(self, wanted, since=0, timeout=30):
        """The utterances from index since up to the first that contains wanted."""

        def heard():
            if self.process.poll() is not None:
                raise AssertionError("Orca ended with code %s" % self.process.returncode)
            said = self.spoken()[since:]
            for i, utterance in enumerate(said):
                if wanted in utterance:
                    return said[:i + 1]
            return None

        try:
            return wait_until(heard, timeout, "Orca to say %r" % wanted)
        except AssertionError as failure:
            raise AssertionError("%s; it said: %s" % (failure, self.spoken()[since:])) from None

    def stop(self):
        child_processes.end(self.process)
