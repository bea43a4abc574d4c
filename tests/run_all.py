"""Runs every test of the project and closes with one line 'N passed, N failed'.

  1. native: the portable core's unit tests, plain and under ASan/UBSan;
     fuzz: a few seconds of each libFuzzer program of the core (fuzz/);
  2. windows: every GoogleTest program of build/win64/tests under Wine, each
     in a fresh prefix (tests/bench/winebench.py), on a few workers;
  3. end-to-end: tests/e2e with pytest, driving the real programs under Wine
     against a test HTTP server on 127.0.0.1, on several pytest-xdist
     workers; the tests marked `alone` after them, one at a time.

Steps 2 and 3 run side by side. Every Wine prefix of the run is a copy of
one base prefix, booted once here. At the end the run prints its wall time
by stage (with the install and build stages that `make test` timed before
it, --stage-times) and its ten slowest tests.

Exits non-zero when any test failed or any part could not run.
usage: run_all.py [--build DIR] [--only native|fuzz|windows|e2e]... [--stage-times FILE] [-k EXPRESSION]
(-k: only the end-to-end tests that pytest's -k selects, for a run by hand)

Environment: PELLWICK_E2E_WORKERS and PELLWICK_WINDOWS_WORKERS set the
number of workers (default: the processors plus two, and two).
"""
import argparse
import glob
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "bench"))
from winebench import CaseResult, WineBench, parse_junit  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fuzz"))
from run_fuzzers import run_fuzzers  # noqa: E402


def workers(variable, default):
    value = os.environ.get(variable, "")
    return int(value) if value.isdigit() and int(value) > 0 else default


class Stages:
    """Wall time per stage, in the order the stages began."""

    def __init__(self):
        self.times = {}
        self.lock = threading.Lock()

    def read(self, path):
        """Stages timed before this runner (`make test`: install, build)."""
        if path and os.path.isfile(path):
            with open(path) as f:
                for line in f:
                    name, _, seconds = line.strip().rpartition(" ")
                    if name:
                        self.times[name] = float(seconds)

    def timed(self, name, run, *args):
        started = time.monotonic()
        try:
            return run(*args)
        finally:
            with self.lock:
                self.times[name] = time.monotonic() - started

    def report(self, started):
        lines = ["wall time by stage:"]
        for name, seconds in self.times.items():
            lines.append(f"  {name:<40} {minutes(seconds)}")
        lines.append(f"  {'tests in all (this runner)':<40} {minutes(time.monotonic() - started)}")
        total = sum(s for n, s in self.times.items() if n in ("install", "build")) + time.monotonic() - started
        lines.append(f"  {'make test in all':<40} {minutes(total)}")
        return "\n".join(lines)


def minutes(seconds):
    return f"{int(seconds // 60):3d} min {seconds % 60:4.1f} s"


def run_native(build, work):
    results = []
    for name in ("core_tests", "core_tests_san"):
        exe = os.path.join(build, "native", "bin", name)
        report = os.path.join(work, name + ".xml")
        proc = subprocess.run([exe, f"--gtest_output=xml:{report}"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        cases = parse_junit(report, name)
        if not cases or (proc.returncode != 0 and all(c.passed for c in cases)):
            tail = proc.stdout.decode("utf-8", "replace")[-4000:]
            cases.append(CaseResult(name, "(whole program)", False, f"exit code {proc.returncode}\n{tail}"))
        results += cases
    return results


def run_fuzz(build, work):
    return [CaseResult("fuzz", f"fuzz_{r.target}", r.passed, r.message)
            for r in run_fuzzers(build, os.path.join(work, "fuzz"), seconds=5)]


def durations_file(build):
    return os.path.join(build, "windows-test-durations.json")


def run_windows(base, build, count, say=print):
    """Every GoogleTest program, the longest of the last run first, on count
    workers: each worker a bench with a display of its own (the programs open
    windows and message boxes), all copying one base prefix."""
    exes = sorted(glob.glob(os.path.join(build, "win64", "tests", "*.exe")))
    try:
        with open(durations_file(build)) as f:
            last = json.load(f)
    except (OSError, ValueError):
        last = {}
    exes.sort(key=lambda exe: -last.get(os.path.basename(exe), 0))
    pending = queue.Queue()
    for exe in exes:
        pending.put(exe)
    results, seconds = [], {}
    lock = threading.Lock()

    def work():
        with WineBench(base=base) as bench:
            while True:
                try:
                    exe = pending.get_nowait()
                except queue.Empty:
                    return
                started = time.monotonic()
                cases = bench.run_gtest(exe)
                took = time.monotonic() - started
                failed = sum(not c.passed for c in cases)
                with lock:
                    seconds[os.path.basename(exe)] = took
                    results.extend(cases)
                    say(f"  {os.path.basename(exe)}: {len(cases) - failed} passed, {failed} failed ({took:.0f} s)")

    with ThreadPoolExecutor(count) as pool:
        for future in [pool.submit(work) for _ in range(count)]:
            future.result()
    with open(durations_file(build), "w") as f:
        json.dump(seconds, f, indent=1, sort_keys=True)
    return results


def run_pytest(build, base, report, args):
    """One pytest run of tests/e2e; its cases, and a failed case of its own
    when pytest failed without a failed test."""
    # The base prefix is shared; the display is not: each worker starts an
    # Xvfb of its own, so that no test's windows are in another's screenshots.
    env = dict(os.environ, PELLWICK_BUILD=os.path.abspath(build), PELLWICK_WINE_BASE=base,
               PELLWICK_TEST_RUN=os.path.basename(os.path.dirname(report)))
    env.pop("PELLWICK_DISPLAY", None)
    # -rs: every skipped test is listed with its reason.
    proc = subprocess.run([sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider",
                           f"--junitxml={report}", *args, os.path.join(HERE, "e2e")], env=env)
    cases = parse_junit(report, "e2e")
    # pytest exits 5 when it collected nothing; that is no failure of a test.
    if proc.returncode not in (0, 5) and all(c.passed for c in cases):
        cases.append(CaseResult("e2e", "(pytest)", False, f"pytest exit code {proc.returncode}"))
    return cases


def run_e2e(base, build, work, count, select):
    """The tests that share the machine on count workers, then those marked
    `alone` (tests/e2e/conftest.py) one at a time."""
    chosen = ["-k", select] if select else []
    shared = run_pytest(build, base, os.path.join(work, "e2e.xml"),
                        ["-m", "not alone", "-n", str(count), "--dist", "load", *chosen])
    alone = run_pytest(build, base, os.path.join(work, "e2e-alone.xml"), ["-m", "alone", *chosen])
    return shared + alone


def run_windows_beside_e2e(stages, build, work, parts, select=None):
    """Both at once: most of either is waiting for Wine, a server or a
    window. They copy one base prefix, booted here once."""
    lines = []
    results = []
    with WineBench() as base_bench:
        base = base_bench.base
        with ThreadPoolExecutor(2) as pool:
            futures = []
            if "windows" in parts:
                count = workers("PELLWICK_WINDOWS_WORKERS", 2)
                print(f"windows tests under Wine ({count} workers)", flush=True)
                futures.append(pool.submit(stages.timed, "windows components (beside end-to-end)", run_windows,
                                           base, build, count, lines.append))
            if "e2e" in parts:
                count = workers("PELLWICK_E2E_WORKERS", (os.cpu_count() or 1) + 2)
                print(f"end-to-end tests ({count} workers)", flush=True)
                futures.append(pool.submit(stages.timed, "end-to-end (beside windows components)", run_e2e,
                                           base, build, work, count, select))
            for future in futures:
                results += future.result()
    if lines:
        print("windows tests under Wine")
        print("\n".join(lines), flush=True)
    return results


def slowest(results, count=10):
    timed = sorted((r for r in results if r.seconds), key=lambda r: -r.seconds)[:count]
    return "\n".join([f"the {len(timed)} slowest tests:"] +
                     [f"  {r.seconds:7.1f} s  {r.program}: {r.name}" for r in timed])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--only", action="append", choices=["native", "fuzz", "windows", "e2e"])
    parser.add_argument("--stage-times", help="a file of 'STAGE SECONDS' lines timed before this runner")
    parser.add_argument("-k", dest="select", help="only the end-to-end tests that pytest's -k selects")
    args = parser.parse_args()
    parts = args.only or ["native", "fuzz", "windows", "e2e"]
    build = os.path.abspath(args.build)
    started = time.monotonic()
    stages = Stages()
    stages.read(args.stage_times)

    results = []
    with tempfile.TemporaryDirectory(prefix="pellwick-tests-") as work:
        if "native" in parts:
            print("native tests", flush=True)
            results += stages.timed("native", run_native, build, work)
        if "fuzz" in parts:
            print("fuzz smoke runs", flush=True)
            results += stages.timed("fuzzers", run_fuzz, build, work)
        if "windows" in parts or "e2e" in parts:
            results += stages.timed("Wine (windows components and end-to-end)", run_windows_beside_e2e,
                                    stages, build, work, parts, args.select)

    failed = [r for r in results if not r.passed]
    for r in failed:
        print(f"\nFAILED {r.program}: {r.name}\n{r.message}")
    print()
    print(stages.report(started))
    print(slowest(results))
    print(f"\n{len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
