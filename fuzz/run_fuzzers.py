"""Runs every fuzz program of BUILD/fuzz/bin for a bounded time, seeded from
fuzz/corpus/<target>; a program passes when libFuzzer exits 0.

New inputs go to a scratch folder, never into the committed corpus. A failing
input is kept as BUILD/fuzz/artifacts/<target>/crash-... and its path is
printed; running the program with that path as its only argument replays it.

usage: run_fuzzers.py [--build DIR] [--seconds N] [--only TARGET]...
  (tests/run_all.py runs the short form; `make fuzz` the long one, keeping
  what the fuzzer learns in BUILD/fuzz/learnt/<target>)
"""
import argparse
import glob
import os
import re
import subprocess
import sys
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))


@dataclass
class FuzzResult:
    target: str
    passed: bool
    message: str = ""


def run_one(exe, target, build, scratch, seconds):
    corpus = os.path.join(HERE, "corpus", target)
    artifacts = os.path.join(build, "fuzz", "artifacts", target)
    os.makedirs(scratch, exist_ok=True)
    os.makedirs(artifacts, exist_ok=True)
    command = [exe, scratch, corpus, f"-max_total_time={seconds}", "-timeout=10",
               f"-artifact_prefix={artifacts}{os.sep}"]
    try:
        proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=seconds + 120)
    except subprocess.TimeoutExpired:
        return FuzzResult(target, False, f"still running {seconds + 120} s after a run of {seconds} s")
    if proc.returncode == 0:
        return FuzzResult(target, True)
    log = proc.stdout.decode("utf-8", "replace")
    found = re.findall(r"Test unit written to (\S+)", log)
    reproducer = (f"reproducer: {found[-1]}\nreplay: {exe} {found[-1]}" if found
                  else "no reproducer written")
    return FuzzResult(target, False, f"exit code {proc.returncode}; {reproducer}\n{log[-4000:]}")


def run_fuzzers(build, scratch_root, seconds, only=None):
    """One FuzzResult per program; a missing build is one failed result."""
    programs = sorted(glob.glob(os.path.join(build, "fuzz", "bin", "fuzz_*")))
    if not programs:
        return [FuzzResult("(all)", False, f"no fuzz programs in {os.path.join(build, 'fuzz', 'bin')}")]
    results = []
    for exe in programs:
        target = os.path.basename(exe)[len("fuzz_"):]
        if only and target not in only:
            continue
        result = run_one(exe, target, build, os.path.join(scratch_root, target), seconds)
        print(f"  fuzz_{target}: {'passed' if result.passed else 'FAILED'}", flush=True)
        results.append(result)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=int, default=300, help="time per program")
    parser.add_argument("--only", action="append", help="target name, e.g. entry_name")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    results = run_fuzzers(build, os.path.join(build, "fuzz", "learnt"), args.seconds, args.only)
    failed = [r for r in results if not r.passed]
    for r in failed:
        print(f"\nFAILED fuzz_{r.target}\n{r.message}")
    print(f"\n{len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
