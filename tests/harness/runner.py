"""How every Python test file runs: its own options from the command line, the rest for
unittest; every child process ended afterwards; the exit code says whether all passed."""
import os
import sys
import tempfile
import unittest

from harness import child_processes


def work_folder(path, default=None):
    """The folder for scratch files and failure records, made if missing."""
    folder = os.path.abspath(path or default or tempfile.gettempdir())
    os.makedirs(folder, exist_ok=True)
    return folder


def run(unittest_arguments, finish=None):
    try:
        program = unittest.main(module="__main__", argv=[sys.argv[0]] + unittest_arguments,
                                exit=False, verbosity=2)
    finally:
        if finish:
            finish()
        child_processes.end_all()
    sys.exit(0 if program.result.wasSuccessful() else 1)
