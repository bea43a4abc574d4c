"""The `downloads` section of bench/run_bench.py: the download phase under Wine
(bench/win/download_bench.exe of the win64 build) against curl, both fetching
the same URLs from one local test HTTP server (tests/support).

  - 2,000 files of 10 KiB and 20 files of 10 MiB, plain, with one worker
    against `curl` fetching them one after the other, and with five workers
    against `curl --parallel --parallel-max 5` (goal: within 1.3x);
  - the peak working set while one 1 GiB ZIP package is fetched and unpacked,
    against a 128 MiB package: it must not grow with the package size.

Server trees are made by pellwick-publish (native build), as in production.
"""
import os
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


def publish(ctx, release, out, packages=False):
    tool = ctx.native_program("pellwick-publish")
    args = [tool, "build", release, out, "--version", "V:5,0,7,31", "--quiet"] + (["--packages"] if packages else [])
    subprocess.run(args, check=True)


def list_paths(list_file):
    return [e.get("Path") for e in ET.parse(list_file).getroot().iter("File")]


def curl_seconds(ctx, url, paths, target, parallel):
    """Best of ctx.repeat runs of curl over the same plain URLs."""
    config = os.path.join(ctx.work, "curl.cfg")
    with open(config, "w") as f:
        for i, path in enumerate(paths):
            f.write(f'url = "{url}/software/{path.replace(chr(92), "/")}"\n')
            f.write(f'output = "{target}/{i}.bin"\n')
    best = None
    for _ in range(ctx.repeat):
        subprocess.run(["rm", "-rf", target], check=True)
        os.makedirs(target)
        argv = ["curl", "-s", "-f", "-K", config] + (["--parallel", "--parallel-max", "5"] if parallel else [])
        start = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    subprocess.run(["rm", "-rf", target], check=True)
    return best


def section_downloads(ctx, Row, best_of):
    exe = os.path.join(ctx.build, "win64", "bench", "download_bench.exe")
    if not os.path.exists(exe):
        sys.exit(f"{exe} is missing: run `make build-win64 BUILD={ctx.build}` first")
    rows = []
    with WineBench() as bench:
        prefix = bench.new_prefix("downloads")
        install_dir = os.path.join(ctx.work, "E198EAB7")

        def ours(server, list_file, workers, packages):
            best = None
            for _ in range(ctx.repeat if not packages else 1):
                proc = bench.run(prefix, exe, [server.url + "//", linux_to_wine(list_file),
                                               linux_to_wine(install_dir) + "\\", str(workers), str(packages)],
                                 timeout=3600)
                fields = proc.stdout.decode().split()
                if proc.returncode != 0 or len(fields) != 3 or fields[2] != "0":
                    sys.exit(f"download_bench failed: {proc.stdout!r} {proc.stderr.decode('utf-8', 'replace')[-2000:]}")
                seconds, peak = float(fields[0]), float(fields[1])
                best = (seconds, peak) if best is None else (min(best[0], seconds), max(best[1], peak))
            subprocess.run(["rm", "-rf", install_dir], check=True)
            return best

        for name, count, size in (("2,000 x 10 KiB", 2000, 10 * KIB), ("20 x 10 MiB", 20, 10 * MIB)):
            release = os.path.join(ctx.work, "release")
            served = os.path.join(ctx.work, "served")
            make_release(release, count, size)
            publish(ctx, release, served)
            subprocess.run(["rm", "-rf", release], check=True)
            list_file = os.path.join(served, "software", "FileList_All.xml")
            paths = list_paths(list_file)
            with HttpTestServer(served) as server:
                target = os.path.join(ctx.work, "curl-out")
                curl_one = curl_seconds(ctx, server.url, paths, target, parallel=False)
                curl_five = curl_seconds(ctx, server.url, paths, target, parallel=True)
                one, _ = ours(server, list_file, 1, 0)
                five, _ = ours(server, list_file, 5, 0)
            subprocess.run(["rm", "-rf", served], check=True)
            rows.append(Row("downloads", f"s, {name}, one worker (ref: curl, one at a time)", one, curl_one,
                            one / curl_one))
            rows.append(Row("downloads", f"s, {name}, five workers (ref: curl --parallel-max 5)", five, curl_five,
                            five / curl_five, "goal <= 1.3"))

        peaks = {}
        for label, size in (("128 MiB", 128 * MIB), ("1 GiB", 1024 * MIB)):
            release = os.path.join(ctx.work, "release")
            served = os.path.join(ctx.work, "served")
            make_big_file(release, size)
            publish(ctx, release, served, packages=True)
            subprocess.run(["rm", "-rf", release], check=True)
            list_file = os.path.join(served, "software", "FileList_All.xml")
            with HttpTestServer(served) as server:
                _, peaks[label] = ours(server, list_file, 1, 1)
            subprocess.run(["rm", "-rf", served], check=True)
        rows.append(Row("downloads", "peak working set MiB, 1 GiB package fetched and unpacked (ref: 128 MiB)",
                        peaks["1 GiB"], peaks["128 MiB"], peaks["1 GiB"] / peaks["128 MiB"],
                        "must not grow: near 1"))
    return rows
