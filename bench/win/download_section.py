"""The `downloads` section of bench/run_bench.py: the download phase under Wine
(bench/win/download_bench.exe of the win64 build) side by side with curl and
with the bare WinINet loop (bench/win/wininet_loop.exe: one session per
worker, one request per file, nothing else) under the same Wine, all fetching
the same URLs from one local test HTTP server (tests/support).

  - 2,000 files of 10 KiB and 20 files of 10 MiB, plain, with one worker and
    with five: the phase's time as a ratio to curl (one at a time, or
    `--parallel --parallel-max 5`) and to the bare loop (goal: within 1.3x of
    the loop, which is what this platform allows);
  - the TCP connections the server accepted while the phase fetched the
    2,000 files (goal: at most one per worker);
  - a 100 MiB file whose first transfer is cut at 90 %, fetched again by a
    second run into the same folder: the bytes fetched beyond the 10 % it
    lacked (goal: none);
  - the peak working set while one 1 GiB ZIP package is fetched and unpacked,
    against a 128 MiB package: it must not grow with the package size.

Every program writes into an empty folder; the times are the best of
ctx.repeat runs, taken in turns so that a disturbance hits all alike. Server
trees are made by pellwick-publish (native build), as in production.
"""
import os
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "bench"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from winebench import WineBench, linux_to_wine  # noqa: E402
from http_test_server import HttpTestServer  # noqa: E402

KIB = 1024
MIB = 1024 * 1024
WORKERS = (1, 5)


def make_release(root, count, size, folders=20):
    for i in range(count):
        folder = os.path.join(root, "program", f"folder{i % folders:02d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file{i:04d}.bin"), "wb") as f:
            f.write(os.urandom(size))


def make_big_file(root, size):
    os.makedirs(os.path.join(root, "program"), exist_ok=True)
    block = os.urandom(16 * MIB)
    with open(os.path.join(root, "program", "big.bin"), "wb") as f:
        for _ in range(size // len(block)):
            f.write(block)
        f.write(block[: size % len(block)])


def publish(ctx, release, out, packages=False):
    tool = ctx.native_program("pellwick-publish")
    args = [tool, "build", release, out, "--version", "V:5,0,7,31", "--quiet"] + (["--packages"] if packages else [])
    subprocess.run(args, check=True)
    shutil.rmtree(release)


def list_paths(list_file):
    return [e.get("Path") for e in ET.parse(list_file).getroot().iter("File")]


def url_path(path):
    """The URL path of a list entry, as the server folds it."""
    return "/software/" + path.replace("\\", "/")


def empty_folder(folder):
    shutil.rmtree(folder, ignore_errors=True)
    if os.path.exists(folder):
        sys.exit(f"{folder} cannot be emptied")


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(top, name)) for top, _, names in os.walk(folder) for name in names)


class Downloads:
    """The three clients of one served tree; each run returns its seconds."""

    def __init__(self, ctx, bench, prefix, server, list_file):
        self.ctx = ctx
        self.bench = bench
        self.prefix = prefix
        self.server = server
        self.list_file = list_file
        self.paths = list_paths(list_file)
        self.install_dir = os.path.join(ctx.work, "E198EAB7")
        self.out_dir = os.path.join(ctx.work, "fetched")
        self.connections = {}  # (client, workers) -> most TCP connections one run took

        # The URLs the download phase asks for: the server's address with
        # the doubled slashes it is configured with, the entry's own Path.
        self.loop_list = os.path.join(ctx.work, "wininet_loop.txt")
        with open(self.loop_list, "w", encoding="utf-8", newline="\n") as f:
            for path in self.paths:
                f.write(f"{server.url}//software//{path}\t{path}\n")
        self.curl_config = os.path.join(ctx.work, "curl.cfg")
        with open(self.curl_config, "w") as f:
            for i, path in enumerate(self.paths):
                f.write(f'url = "{server.url}{url_path(path)}"\n')
                f.write(f'output = "{self.out_dir}/{i}.bin"\n')

    def ours(self, workers, packages=0, expect_failure=False):
        """One run of the download phase: (seconds, peak working set MiB, failed)."""
        # The phase takes the list as its temporary copy, which a failed run deletes.
        run_list = os.path.join(self.ctx.work, "download_list.xml")
        shutil.copyfile(self.list_file, run_list)
        proc = self.bench.run(self.prefix, program(self.ctx, "download_bench"),
                              [self.server.url + "//", linux_to_wine(run_list),
                               linux_to_wine(self.install_dir) + "\\", str(workers), str(packages)], timeout=3600)
        fields = proc.stdout.decode().split()
        if proc.returncode != 0 or len(fields) != 3 or (fields[2] != "0" and not expect_failure):
            sys.exit(f"download_bench failed: {proc.stdout!r} {proc.stderr.decode('utf-8', 'replace')[-2000:]}")
        return float(fields[0]), float(fields[1]), fields[2] != "0"

    def timed_ours(self, workers):
        empty_folder(self.install_dir)
        self.server.clear_requests()
        seconds, _, _ = self.ours(workers)
        self.count_connections("ours", workers)
        return seconds

    def timed_loop(self, workers):
        empty_folder(self.out_dir)
        self.server.clear_requests()
        proc = self.bench.run(self.prefix, program(self.ctx, "wininet_loop"),
                              [linux_to_wine(self.loop_list), linux_to_wine(self.out_dir), str(workers)], timeout=3600)
        fields = proc.stdout.decode().split()
        if proc.returncode != 0 or len(fields) != 2 or fields[1] != "0":
            sys.exit(f"wininet_loop failed: {proc.stdout!r} {proc.stderr.decode('utf-8', 'replace')[-2000:]}")
        self.count_connections("loop", workers)
        self.check_fetched()
        return float(fields[0])

    def timed_curl(self, workers):
        empty_folder(self.out_dir)
        os.makedirs(self.out_dir)
        argv = ["curl", "-s", "-f", "-K", self.curl_config]
        if workers > 1:
            argv += ["--parallel", "--parallel-max", str(workers)]
        start = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        self.check_fetched()
        return seconds

    def count_connections(self, client, workers):
        key = (client, workers)
        self.connections[key] = max(self.connections.get(key, 0), self.server.connections())

    def check_fetched(self):
        expected = sum(os.path.getsize(self.server.path_of(url_path(p))) for p in self.paths)
        got = folder_bytes(self.out_dir)
        if got != expected:
            sys.exit(f"downloads: {got} bytes arrived of {expected}")

    def best_times(self):
        """{(client, workers): best seconds}, the clients taking turns."""
        runs = {}
        for _ in range(self.ctx.repeat):
            for workers in WORKERS:
                for client, run in (("curl", self.timed_curl), ("loop", self.timed_loop), ("ours", self.timed_ours)):
                    seconds = run(workers)
                    runs[(client, workers)] = min(seconds, runs.get((client, workers), seconds))
        empty_folder(self.install_dir)
        empty_folder(self.out_dir)
        return runs


def program(ctx, name):
    exe = os.path.join(ctx.build, "win64", "bench", name + ".exe")
    if not os.path.exists(exe):
        sys.exit(f"{exe} is missing: run `make build-win64 BUILD={ctx.build}` first")
    return exe


def how_many(workers):
    return "one worker" if workers == 1 else f"{workers} workers"


def speed_rows(ctx, bench, prefix, Row):
    rows = []
    for name, count, size in (("2,000 x 10 KiB", 2000, 10 * KIB), ("20 x 10 MiB", 20, 10 * MIB)):
        release = os.path.join(ctx.work, "release")
        served = os.path.join(ctx.work, "served")
        make_release(release, count, size)
        publish(ctx, release, served)
        with HttpTestServer(served) as server:
            downloads = Downloads(ctx, bench, prefix, server, os.path.join(served, "software", "FileList_All.xml"))
            best = downloads.best_times()
        shutil.rmtree(served)
        for workers in WORKERS:
            ours, curl, loop = best[("ours", workers)], best[("curl", workers)], best[("loop", workers)]
            how = how_many(workers)
            curl_how = "curl, one at a time" if workers == 1 else f"curl --parallel-max {workers}"
            rows.append(Row("downloads", f"s, {name}, {how} (ref: {curl_how})", ours, curl, ours / curl))
            rows.append(Row("downloads", f"s, {name}, {how} (ref: bare WinINet loop)", ours, loop, ours / loop,
                            "goal <= 1.3"))
        if count == 2000:
            for workers in WORKERS:
                seen = downloads.connections[("ours", workers)]
                rows.append(Row("downloads", f"TCP connections, {name}, {how_many(workers)} (ref: {workers})", seen,
                                workers, seen / workers,
                                f"goal <= 1 per worker; bare loop: {downloads.connections[('loop', workers)]}"))
    return rows


def resume_row(ctx, bench, prefix, Row):
    """A 100 MiB plain file, its first transfer cut at 90 %; the run that
    fails there leaves its partial file in the work folder, and the next run
    into the same folder should fetch only the rest."""
    size = 100 * MIB
    cut = size * 9 // 10
    release = os.path.join(ctx.work, "release")
    served = os.path.join(ctx.work, "served")
    make_big_file(release, size)
    publish(ctx, release, served)
    with HttpTestServer(served) as server:
        downloads = Downloads(ctx, bench, prefix, server, os.path.join(served, "software", "FileList_All.xml"))
        empty_folder(downloads.install_dir)
        server.clear_requests()
        server.set_rule(url_path(downloads.paths[0]), cut_after=cut, changes_after=1, then={})
        # A phase that resumes by itself within the run needs no second one.
        runs = 1
        if downloads.ours(1, expect_failure=True)[2]:
            runs = 2
            downloads.ours(1)
        sent = server.body_bytes_sent()
        empty_folder(downloads.install_dir)
    shutil.rmtree(served)
    again = sent - size
    return Row("downloads", "MiB fetched after a cut at 90 % of a 100 MiB file (ref: the 10 % it lacked)",
               (sent - cut) / MIB, (size - cut) / MIB, (sent - cut) / (size - cut),
               f"goal 1: fetched again {again} bytes in {runs} run(s), goal 0")


def peak_row(ctx, bench, prefix, Row):
    peaks = {}
    for label, size in (("128 MiB", 128 * MIB), ("1 GiB", 1024 * MIB)):
        release = os.path.join(ctx.work, "release")
        served = os.path.join(ctx.work, "served")
        make_big_file(release, size)
        publish(ctx, release, served, packages=True)
        with HttpTestServer(served) as server:
            downloads = Downloads(ctx, bench, prefix, server, os.path.join(served, "software", "FileList_All.xml"))
            empty_folder(downloads.install_dir)
            _, peaks[label], _ = downloads.ours(1, packages=1)
            empty_folder(downloads.install_dir)
        shutil.rmtree(served)
    return Row("downloads", "peak working set MiB, 1 GiB package fetched and unpacked (ref: 128 MiB)",
               peaks["1 GiB"], peaks["128 MiB"], peaks["1 GiB"] / peaks["128 MiB"], "must not grow: near 1")


def section_downloads(ctx, Row, best_of):
    for name in ("download_bench", "wininet_loop"):
        program(ctx, name)
    with WineBench() as bench:
        prefix = bench.new_prefix("downloads")
        rows = speed_rows(ctx, bench, prefix, Row)
        rows.append(resume_row(ctx, bench, prefix, Row))
        rows.append(peak_row(ctx, bench, prefix, Row))
    return rows
