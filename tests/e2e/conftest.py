"""Shared fixtures of the end-to-end tests: the build folder, a Wine bench,
and the build of the real programs under test.

A test that takes `pellwick_build` runs once with the shipped i686 build
(build/win32, under Wine's WoW64 mode) and once with the x86_64 build
(build/win64), in that order:

    def test_x(bench, pellwick_build):
        exe = pellwick_build.program("Pellwick.exe")
"""
import os
import sys
from dataclasses import dataclass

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


@dataclass(frozen=True)
class PellwickBuild:
    arch: str      # "i686" (the shipped build) or "x86_64"
    folder: str    # build/win32 or build/win64

    def program(self, name):
        return os.path.join(self.folder, "bin", name)


# The shipped build first: a failure there is the one that matters.
BUILDS = {"i686": "win32", "x86_64": "win64"}


@pytest.fixture(scope="session", params=list(BUILDS))
def pellwick_build(request, build_dir, bench):
    build = PellwickBuild(request.param, os.path.join(build_dir, BUILDS[request.param]))
    if not os.path.isfile(build.program("Pellwick.exe")):
        pytest.fail(f"{build.program('Pellwick.exe')} is missing: make build-{BUILDS[request.param]}")
    problem = bench.wow64_problem() if build.arch == "i686" else None
    if problem and problem[0] == "missing":
        pytest.fail(problem[1])
    if problem:
        # Only when not even Wine's own 32-bit programs start here.
        pytest.skip("i686 build not run: " + problem[1])
    return build
