"""Shared fixtures of the end-to-end tests: the build folder and a Wine bench."""
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from winebench import WineBench  # noqa: E402


@pytest.fixture(scope="session")
def build_dir():
    return os.environ.get("PELLWICK_BUILD", os.path.join(ROOT, "build"))


@pytest.fixture(scope="session")
def bench():
    with WineBench() as b:
        yield b
