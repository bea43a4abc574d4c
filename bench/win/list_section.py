"""The `lists` section of bench/run_bench.py: the local scan and comparison
under Wine (bench/win/list_bench.exe of the win64 build).

  - BuildClientList + CompareLists over a tree of 3,000 files of mixed sizes,
    against md5sum over the same files (goal: within 1.43x). The scan starts
    one folder above the suite's program, which is the tree's root, so it
    reads exactly the files md5sum is given; both read them from the page
    cache (written just before, read again by every run), and both times are
    the best of ctx.repeat runs without the start of the process;
  - where the scan's time goes, timed in turns with it: BuildClientList alone
    (the rest is the comparison), GetFileMD5 of the same files alone, and the
    MD5 alone over the files' bytes already in memory (against md5sum's CPU
    time);
  - CompareLists alone for 2,000 and 20,000 server entries against the same
    client list: the cost per entry should not grow with the number of entries.
"""
import hashlib
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "bench"))
from winebench import WineBench, linux_to_wine  # noqa: E402

TREE_FILES = 3000
CLIENT_FILES = 2000


def make_tree(root):
    """3,000 files in 30 folders, sizes from 100 bytes to 1 MiB on a log
    scale (most small, as in an installed suite); returns the file paths."""
    rng = random.Random(2048)
    paths = []
    for i in range(TREE_FILES):
        folder = os.path.join(root, "program" if i == 0 else f"folder{i % 30:02d}")
        os.makedirs(folder, exist_ok=True)
        name = "zentor.exe" if i == 0 else f"file{i:04d}.dll"
        size = int(10 ** rng.uniform(2, 6))
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(rng.randbytes(size))
        paths.append(path)
    return paths


def write_server_list(path, files):
    """Every second file is listed with its own digest (installed), the rest
    with a digest that nothing has (to be downloaded)."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<FileList>"]
    for i, file in enumerate(files):
        with open(file, "rb") as f:
            digest = hashlib.md5(f.read()).hexdigest().upper()
        if i % 2:
            digest = hashlib.md5(b"new" + digest.encode()).hexdigest().upper()
        lines.append(f'<File Path="program\\f{i}.dll" MD5="{digest}" Length="1"/>')
    lines.append("</FileList>")
    with open(path, "w") as f:
        f.write("\r\n".join(lines))


def section_lists(ctx, Row, best_of):
    exe = os.path.join(ctx.build, "win64", "bench", "list_bench.exe")
    if not os.path.exists(exe):
        sys.exit(f"{exe} is missing: run `make build-win64 BUILD={ctx.build}` first")
    root = os.path.join(ctx.work, "suite")
    files = make_tree(root)
    server_list = os.path.join(ctx.work, "file_list.xml")
    write_server_list(server_list, files)
    total_mb = sum(os.path.getsize(p) for p in files) / 1000 ** 2

    ref = best_of(ctx, {"md5sum": ["md5sum", *files]})["md5sum"]
    with WineBench() as bench:
        prefix = bench.new_prefix("lists")

        def run(*args):
            proc = bench.run(prefix, exe, [str(a) for a in args], timeout=1800)
            if proc.returncode != 0:
                sys.exit(f"list_bench {args} failed: {proc.stderr.decode('utf-8', 'replace')}")
            return proc.stdout.decode().split()

        *times, listed, result, left = run("scan", linux_to_wine(root), linux_to_wine(server_list), ctx.repeat)
        if int(listed) != TREE_FILES or int(result) != 1 or int(left) != TREE_FILES // 2:
            sys.exit(f"lists: scan listed {listed}, result {result}, {left} entries left")
        per_entry = {}
        for entries in (2000, 20000):
            compare_seconds, left = run("compare", entries, CLIENT_FILES, ctx.repeat)
            if int(left) != entries // 2:
                sys.exit(f"lists: compare of {entries} left {left} entries")
            per_entry[entries] = float(compare_seconds) / entries * 1e6

    scan, build, digest, memory = (float(t) for t in times)
    return [
        Row("lists", f"s, scan + compare of {TREE_FILES} files ({total_mb:.0f} MB), wall (ref: md5sum)", scan,
            ref.seconds, scan / ref.seconds, "goal <= 1.43"),
        Row("lists", "s, of which the client list alone (ref: md5sum)", build, ref.seconds, build / ref.seconds,
            f"the comparison: {scan - build:.3f} s"),
        Row("lists", "s, of which reading and digesting the files (ref: md5sum)", digest, ref.seconds,
            digest / ref.seconds, f"walk, list and save: {build - digest:.3f} s"),
        Row("lists", "s, of which the MD5 alone, bytes in memory (ref: md5sum CPU time)", memory, ref.cpu_seconds,
            memory / ref.cpu_seconds, f"reading the files: {digest - memory:.3f} s"),
        Row("lists", "us per entry, compare of 2,000 entries", per_entry[2000], per_entry[2000], 1.0),
        Row("lists", "us per entry, compare of 20,000 entries (ref: 2,000)", per_entry[20000], per_entry[2000],
            per_entry[20000] / per_entry[2000], "linear: near 1"),
    ]
