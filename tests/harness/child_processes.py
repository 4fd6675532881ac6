"""Starting helper processes that never outlive the test run.

Every process gets its own process group, is killed with the parent (PR_SET_PDEATHSIG) and is
ended, group and all, when the run ends: normally, by an exception, or by CTest's SIGTERM.
"""
import atexit
import ctypes
import os
import signal
import subprocess
import sys
import time

_PR_SET_PDEATHSIG = 1
_started = []


def _die_with_parent():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    os.setsid()


def start(args, **kwargs):
    """subprocess.Popen in a new session that is ended with the test run."""
    process = subprocess.Popen(args, preexec_fn=_die_with_parent, **kwargs)
    _started.append(process)
    return process


def end(process, grace_seconds=5.0):
    """Asks the process (and its group) to end, then kills it; returns its exit code."""
    if process.poll() is None:
        _signal_group(process, signal.SIGTERM)
        try:
            process.wait(grace_seconds)
        except subprocess.TimeoutExpired:
            _signal_group(process, signal.SIGKILL)
            process.wait()
    else:
        # Anything it left behind in its group goes too.
        _signal_group(process, signal.SIGKILL)
    for pipe in (process.stdin, process.stdout, process.stderr):
        if pipe:
            pipe.close()
    if process in _started:
        _started.remove(process)
    return process.returncode


def _signal_group(process, signum):
    try:
        os.killpg(process.pid, signum)
    except (ProcessLookupError, PermissionError):
        pass


def end_all():
    for process in reversed(list(_started)):
        end(process, grace_seconds=2.0)


def _on_sigterm(signum, frame):
    end_all()
    sys.exit(128 + signum)


atexit.register(end_all)
signal.signal(signal.SIGTERM, _on_sigterm)


def wait_until(condition, timeout, what, interval=0.1):
    """Polls condition() until it gives a true value, which is returned; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)
