"""Runs every test of the project and closes with one line 'N passed, N failed'.

  1. native: the portable core's unit tests, plain and under ASan/UBSan;
     fuzz: a few seconds of each libFuzzer program of the core (fuzz/);
  2. windows: every GoogleTest program of build/win64/tests under Wine, each
     in a fresh prefix (tests/bench/winebench.py);
  3. end-to-end: tests/e2e with pytest, driving the real programs under Wine
     against a test HTTP server on 127.0.0.1.

Exits non-zero when any test failed or any part could not run.
usage: run_all.py [--build DIR] [--only native|fuzz|windows|e2e]...
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "bench"))
from winebench import CaseResult, WineBench, parse_junit  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fuzz"))
from run_fuzzers import run_fuzzers  # noqa: E402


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


def run_windows(bench, build, say=print):
    results = []
    for exe in sorted(glob.glob(os.path.join(build, "win64", "tests", "*.exe"))):
        started = time.monotonic()
        cases = bench.run_gtest(exe)
        failed = sum(not c.passed for c in cases)
        say(f"  {os.path.basename(exe)}: {len(cases) - failed} passed, {failed} failed "
            f"({time.monotonic() - started:.0f} s)")
        results += cases
    return results


def run_e2e(bench, build, work):
    report = os.path.join(work, "e2e.xml")
    env = dict(os.environ, PELLWICK_BUILD=os.path.abspath(build), PELLWICK_WINE_BASE=bench.base,
               PELLWICK_DISPLAY=bench.display)
    # -rs: every skipped test is listed with its reason; the slowest are named.
    proc = subprocess.run([sys.executable, "-m", "pytest", "-q", "-rs", "--durations=15", "-p", "no:cacheprovider",
                           f"--junitxml={report}", os.path.join(HERE, "e2e")], env=env)
    cases = parse_junit(report, "e2e")
    # pytest exits 5 when it collected nothing; that is no failure of a test.
    if proc.returncode not in (0, 5) and all(c.passed for c in cases):
        cases.append(CaseResult("e2e", "(pytest)", False, f"pytest exit code {proc.returncode}"))
    return cases


def run_windows_beside_e2e(build, work):
    """Both at once: most of either is waiting for Wine, a server or a
    window. Each has an X display of its own, so that no window of one is in
    the other's screenshots; they share the base prefix."""
    lines = []
    with WineBench() as bench, WineBench(base=bench.base) as windows_bench:
        with ThreadPoolExecutor(1) as pool:
            windows = pool.submit(run_windows, windows_bench, build, lines.append)
            print("end-to-end tests (the windows tests run alongside)", flush=True)
            results = run_e2e(bench, build, work)
            results += windows.result()
    print("windows tests under Wine")
    print("\n".join(lines), flush=True)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--only", action="append", choices=["native", "fuzz", "windows", "e2e"])
    args = parser.parse_args()
    parts = args.only or ["native", "fuzz", "windows", "e2e"]
    build = os.path.abspath(args.build)

    results = []
    with tempfile.TemporaryDirectory(prefix="pellwick-tests-") as work:
        if "native" in parts:
            print("native tests", flush=True)
            results += run_native(build, work)
        if "fuzz" in parts:
            print("fuzz smoke runs", flush=True)
            results += run_fuzz(build, work)
        if "windows" in parts and "e2e" in parts:
            results += run_windows_beside_e2e(build, work)
        elif "windows" in parts or "e2e" in parts:
            with WineBench() as bench:
                if "windows" in parts:
                    print("windows tests under Wine", flush=True)
                    results += run_windows(bench, build, lambda line: print(line, flush=True))
                if "e2e" in parts:
                    print("end-to-end tests", flush=True)
                    results += run_e2e(bench, build, work)

    failed = [r for r in results if not r.passed]
    for r in failed:
        print(f"\nFAILED {r.program}: {r.name}\n{r.message}")
    print(f"\n{len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
