"""Benchmarks of Pellwick, never part of `make test`.

Each section measures one of our programs against a reference tool on the same
input and returns rows for one table, printed at the end:

  md5: MD5 throughput and peak memory of core::CCountChecksum (bench/md5_file)
       against md5sum on the same 1 GiB file, digests checked to agree.
  lists: the local scan and comparison under Wine (bench/win/list_section.py).
  downloads: the download phase under Wine against curl and against a bare
       WinINet loop under the same Wine, the TCP connections it opens, the
       bytes a resumed transfer fetches again, and its peak memory while
       unpacking a 1 GiB package (bench/win/download_section.py).

Speeds are the best of --repeat runs (the machine is shared, the best run is
the one least disturbed). CPU time (user + system) is what the program itself
spent and hardly depends on the load; wall-clock figures do, so the load
average is printed with them. Memory is the peak resident set of the process.

To add a section: write a function section_NAME(ctx) that returns a list of
Row, and add it to SECTIONS.
usage: run_bench.py [--build DIR] [--only SECTION]... [--repeat N]
"""
import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

GIB = 1024 ** 3
MIB = 1024 ** 2
MB = 1000 ** 2


@dataclass
class Row:
    section: str
    measure: str
    ours: float
    reference: float
    ratio: float  # ours / reference
    note: str = ""


@dataclass
class Context:
    build: str
    work: str
    repeat: int

    def native_program(self, name):
        path = os.path.join(self.build, "native", "bin", name)
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: run `make build-native BUILD={self.build}` first")
        return path


@dataclass
class Run:
    seconds: float       # wall-clock
    cpu_seconds: float   # user + system, what the program itself used
    peak_rss_kib: int
    stdout: str


def run_measured(ctx, argv):
    """Runs one program under GNU time. Its peak resident set is measured there
    rather than with wait4 from here: a child forked from this Python process
    would carry the interpreter's own peak into the figure."""
    report = os.path.join(ctx.work, "time.txt")
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report] + argv, stdout=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{shlex.join(argv)} failed with exit code {proc.returncode}")
    with open(report) as f:
        user, system, peak = f.read().split()[-3:]
    return Run(seconds, float(user) + float(system), int(peak), proc.stdout.decode("ascii", "replace"))


@dataclass
class Best:
    seconds: float
    cpu_seconds: float
    peak_rss_kib: int
    stdout: str


def best_of(ctx, commands):
    """Runs each command ctx.repeat times, interleaved so that a disturbance
    hits all of them alike; keeps for each its fastest times and its largest
    peak memory."""
    runs = {name: [] for name in commands}
    for _ in range(ctx.repeat):
        for name, argv in commands.items():
            runs[name].append(run_measured(ctx, argv))
    return {name: Best(min(r.seconds for r in rs), min(r.cpu_seconds for r in rs),
                       max(r.peak_rss_kib for r in rs), rs[0].stdout)
            for name, rs in runs.items()}


def write_test_file(path, size):
    block = os.urandom(16 * MIB)
    with open(path, "wb") as f:
        for _ in range(size // len(block)):
            f.write(block)
        f.write(block[: size % len(block)])
    # Read it back once so that every timed run finds it in the page cache.
    with open(path, "rb") as f:
        while f.read(16 * MIB):
            pass


def section_md5(ctx):
    program = ctx.native_program("md5_file")
    data = os.path.join(ctx.work, "md5-1GiB.bin")
    write_test_file(data, GIB)
    try:
        results = best_of(ctx, {
            "ours_32k": [program, data, str(32 * 1024)],
            "ours_1k": [program, data, "1024"],
            "md5sum": ["md5sum", data],
        })
    finally:
        os.remove(data)

    digests = {name: best.stdout.split()[0].upper() for name, best in results.items()}
    if len(set(digests.values())) != 1:
        sys.exit(f"md5: digests differ: {digests}")

    ours, ours_1k, ref = results["ours_32k"], results["ours_1k"], results["md5sum"]

    def speed(seconds):
        return GIB / MB / seconds

    def row(measure, a, b, note=""):
        return Row("md5", measure, a, b, a / b, note)

    return [
        row("MB/s CPU time, 32 KiB reads (as md5sum)", speed(ours.cpu_seconds), speed(ref.cpu_seconds),
            "goal >= 0.95"),
        row("MB/s wall, 32 KiB reads", speed(ours.seconds), speed(ref.seconds)),
        row("MB/s CPU time, 1 KiB reads (as the scan)", speed(ours_1k.cpu_seconds), speed(ref.cpu_seconds)),
        row("peak RSS MiB", ours.peak_rss_kib / 1024, ref.peak_rss_kib / 1024),
    ]


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "win"))
import list_section  # noqa: E402
import download_section  # noqa: E402

SECTIONS = {
    "md5": section_md5,
    "lists": lambda ctx: list_section.section_lists(ctx, Row, best_of),
    "downloads": lambda ctx: download_section.section_downloads(ctx, Row, best_of),
}


def number(value):
    # Seconds of a fraction of one keep their milliseconds.
    return f"{value:.1f}" if abs(value) >= 10 else f"{value:.3f}"


def print_table(rows):
    header = ("section", "measure", "ours", "reference", "ours/ref", "")
    lines = [header] + [(r.section, r.measure, number(r.ours), number(r.reference), f"{r.ratio:.3f}", r.note)
                        for r in rows]
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    for line in lines:
        print("  ".join(cell.ljust(width) if i < 2 or i == 5 else cell.rjust(width)
                        for i, (cell, width) in enumerate(zip(line, widths))).rstrip())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--only", action="append", choices=sorted(SECTIONS))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    rows = []
    with tempfile.TemporaryDirectory(prefix="pellwick-bench-") as work:
        ctx = Context(os.path.abspath(args.build), work, max(1, args.repeat))
        for name in args.only or list(SECTIONS):
            print(f"running {name} ...", flush=True)
            rows += SECTIONS[name](ctx)
    print()
    print_table(rows)
    print()
    load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    print(f"reference: md5 = md5sum (GNU coreutils); best of {ctx.repeat} runs; 1 MB = 10^6 bytes; "
          f"load average {load}")
    print("command:", shlex.join(["python3"] + sys.argv))


if __name__ == "__main__":
    main()
