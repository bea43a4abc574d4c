"""Shared fixtures of the end-to-end tests: the build folder, a Wine bench,
and the build of the real programs under test.

A test that takes `pellwick_build` runs once with the shipped i686 build
(build/win32) and once with the x86_64 build (build/win64), in that order;
how the i686 programs run on this machine: tests/bench/winebench.py.

    def test_x(bench, pellwick_build):
        exe = pellwick_build.program("Pellwick.exe")
"""
import fcntl
import json
import os
import shutil
import sys
from dataclasses import dataclass

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from http_test_server import HttpTestServer  # noqa: E402
from suite_desktop import Desktop, publish_release, release_files  # noqa: E402
from winebench import WineBench  # noqa: E402


def pytest_configure(config):
    config.addinivalue_line("markers", "alone: shares the machine with no other test (run_all.py runs it after "
                                       "the others, one at a time)")


def shared_folder(config, tmp_path_factory, name, make):
    """A folder made once for the whole run by make(path), whichever pytest-xdist
    worker asks first; the others wait for it and take it as it is."""
    worker = getattr(config, "workerinput", None)
    if worker is None:
        path = tmp_path_factory.mktemp(name)
        make(path)
        return path
    path = tmp_path_factory.getbasetemp().parent / f"{name}-{worker['testrunuid']}"
    with open(str(path) + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        done = path / ".made"
        if not done.exists():
            path.mkdir(exist_ok=True)
            make(path)
            done.touch()
    return path


# Tables that the tests fill row by row (the fault suite's): every worker's
# rows reach the process that reports, which prints each table at the end
# and saves it as build/<name>.txt.
TABLES = {}


@pytest.fixture
def table_row(request):
    def add(name, header, order, row):
        request.node.user_properties.append(("table_row", (name, list(header), list(order), row)))
    return add


def pytest_runtest_logreport(report):
    if report.when == "call":
        for key, value in report.user_properties:
            if key == "table_row":
                name, header, order, row = value
                TABLES.setdefault(name, (header, []))[1].append((order, row))


def pytest_terminal_summary(terminalreporter, config):
    if getattr(config, "workerinput", None) is not None:
        return
    build = os.environ.get("PELLWICK_BUILD", os.path.join(ROOT, "build"))
    run = os.environ.get("PELLWICK_TEST_RUN", "")
    for name, (header, rows) in TABLES.items():
        # The rows of an earlier pytest session of the same run (run_all.py
        # runs the tests marked alone in a session of their own) join these.
        saved = os.path.join(build, name + ".rows.json")
        try:
            with open(saved, encoding="utf-8") as f:
                earlier = json.load(f)
        except (OSError, ValueError):
            earlier = {}
        if run and earlier.get("run") == run:
            rows = [*rows, *[(tuple(order), row) for order, row in earlier["rows"]]]
        os.makedirs(build, exist_ok=True)
        with open(saved, "w", encoding="utf-8") as f:
            json.dump({"run": run, "rows": [[list(order), row] for order, row in rows]}, f)
        rows = [[str(c) for c in row] for _, row in sorted(rows, key=lambda r: tuple(r[0]))]
        widths = [max(len(row[i]) for row in [header, *rows]) for i in range(len(header))]

        def line(cells):
            return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

        table = "\n".join([line(header), "|" + "|".join("-" * (w + 2) for w in widths) + "|", *map(line, rows)])
        os.makedirs(build, exist_ok=True)
        with open(os.path.join(build, name + ".txt"), "w", encoding="utf-8") as f:
            f.write(table + "\n")
        terminalreporter.ensure_newline()
        terminalreporter.write_line(name + ":")
        for text in table.splitlines():
            terminalreporter.write_line(text)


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


def checked_build(arch, build_dir, bench):
    build = PellwickBuild(arch, os.path.join(build_dir, BUILDS[arch]))
    if not os.path.isfile(build.program("Pellwick.exe")):
        pytest.fail(f"{build.program('Pellwick.exe')} is missing: make build-{BUILDS[arch]}")
    problem = bench.wow64_problem() if build.arch == "i686" else None
    if problem:
        pytest.fail("the i686 build cannot run here: " + problem)
    return build


@pytest.fixture(scope="session", params=list(BUILDS))
def pellwick_build(request, build_dir, bench):
    return checked_build(request.param, build_dir, bench)


@pytest.fixture(scope="session")
def shipped_build(build_dir, bench):
    """The i686 build alone: the whole-update tests, whose x86_64 runs the
    fault suite makes (a second pass of each would take CI past its time)."""
    return checked_build("i686", build_dir, bench)


@pytest.fixture(scope="session")
def build_of(build_dir, bench):
    """The build of an architecture ("i686" or "x86_64"), for tests that
    choose per case which builds run it."""
    return lambda arch: checked_build(arch, build_dir, bench)


# The whole-update tests' release, servers and desktops (suite_desktop.py).

@pytest.fixture(scope="session")
def trees(request, bench, build_dir, tmp_path_factory):
    """The published plain and package trees, made once for the run."""
    def make(base):
        release = base / "release"
        for name, data in release_files(bench, build_dir).items():
            path = release.joinpath(*name.split("/"))
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        for mode, packages in (("plain", False), ("package", True)):
            publish_release(build_dir, str(release), str(base / mode), packages)

    base = shared_folder(request.config, tmp_path_factory, "update-trees", make)
    return {mode: str(base / mode) for mode in ("plain", "package")}


@pytest.fixture
def tree_copy(trees, tmp_path):
    """A published tree copied for this test, and a server of its own over it."""
    started = []

    def make(mode):
        root = tmp_path / mode
        shutil.copytree(trees[mode], root)
        server = HttpTestServer(str(root))
        server.start()
        started.append(server)
        return root, server

    yield make
    for server in started:
        server.stop()


@pytest.fixture(scope="module")
def servers(trees):
    with HttpTestServer(trees["plain"]) as plain, HttpTestServer(trees["package"]) as package:
        yield {"plain": plain, "package": package}


@pytest.fixture
def server_for(servers):
    """The server of a tree, with no rules and an empty log for this test."""
    def pick(mode):
        server = servers[mode]
        server.clear_rules()
        server.clear_requests()
        return server
    yield pick
    for server in servers.values():
        server.clear_rules()


@pytest.fixture
def desktop_for(bench, build_dir):
    made = []

    def make(build):
        desktop = Desktop(bench, build_dir, build, bench.new_prefix("update"))
        made.append(desktop)
        return desktop

    yield make
    for desktop in made:
        desktop.stop()
        bench.discard_prefix(desktop.prefix)

