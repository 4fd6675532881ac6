"""The harness the Python tests share: the program on a private X server, the loopback station,
child processes that end with the test, and the runner every test file ends with.

CTest puts tests/ on PYTHONPATH; by hand: PYTHONPATH=tests python3 tests/e2e/test_<name>.py ...
"""
