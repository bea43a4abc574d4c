"""Transfers of a whole update at the platform's limit: every worker keeps
one connection for all its files, and a transfer that broke off is continued
by the next run from its last byte, only while the server's file is the same
one; the proof of the whole file still decides what is placed.

The release is the whole-update tests' one with many small files and one
large file added; the shipped build runs it against the test HTTP server.
"""
import glob
import hashlib
import os
import random

import pytest

from http_test_server import HttpTestServer
from suite_desktop import SERVER, WORK_FOLDER, publish_release, release_files
from test_faults import run_to_end

SMALL = 60
BIG = "program/big.dat"
BIG_SIZE = 3 * 1024 * 1024


def extra_files(big_seed):
    files = {f"program/extra/f{i:02d}.dat": random.Random(i).randbytes(2000 + 37 * i) for i in range(SMALL)}
    files[BIG] = random.Random(big_seed).randbytes(BIG_SIZE)
    return files


@pytest.fixture(scope="module")
def release_of(bench, build_dir, tmp_path_factory):
    """Published trees by (mode, big file's seed), made once each."""
    base = tmp_path_factory.mktemp("transfer-trees")
    made = {}

    def make(mode, big_seed=1):
        key = (mode, big_seed)
        if key not in made:
            files = {**release_files(bench, build_dir), **extra_files(big_seed)}
            release = base / f"release-{big_seed}"
            if not release.exists():
                for path, data in files.items():
                    target = release.joinpath(*path.split("/"))
                    target.parent.mkdir(parents=True, exist_ok=True)
                    target.write_bytes(data)
            out = base / f"{mode}-{big_seed}"
            publish_release(build_dir, str(release), str(out), mode == "package")
            made[key] = (str(out), files)
        return made[key]
    return make


def placed_as_released(desktop, files):
    for path, data in files.items():
        with open(desktop.suite_file(path), "rb") as f:
            assert hashlib.md5(f.read()).hexdigest() == hashlib.md5(data).hexdigest(), path


def download_requests(server):
    return [r for r in server.requests() if "/extra/" in r.folded or r.folded.endswith("/big.dat")
            or r.folded.endswith("/big.dat.zip")]


@pytest.mark.parametrize("workers", [0, 1], ids=["one worker", "five workers"])
def test_each_worker_keeps_one_connection(desktop_for, shipped_build, release_of, workers):
    tree, files = release_of("plain")
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    with HttpTestServer(tree) as server:
        assert run_to_end(desktop, server, {"MultithreadMode": workers}) == []
        fetched = download_requests(server)
    assert len(fetched) >= SMALL + 1
    connections = {r.connection for r in fetched}
    assert len(connections) <= (5 if workers else 1), sorted(connections)
    placed_as_released(desktop, files)
    assert desktop.version_text() == SERVER.encode("ascii")


def test_a_server_that_closes_after_each_answer_serves_the_update(desktop_for, shipped_build, release_of):
    tree, files = release_of("plain")
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    with HttpTestServer(tree, keep_alive=False) as server:
        assert run_to_end(desktop, server, {"MultithreadMode": 1}) == []
        assert server.connections() == len(server.requests())
    placed_as_released(desktop, files)
    assert desktop.version_text() == SERVER.encode("ascii")


def big_path(mode):
    return "/software/Brivanta/" + BIG if mode == "plain" else "/software/BrivantaAll/" + BIG + ".zip"


def held_files(desktop):
    return sorted(glob.glob(os.path.join(desktop.path(WORK_FOLDER), "**", "*.~part*"), recursive=True))


# What happens between the run that broke off and the next one.
RESUMES = [
    ("plain", 0.4, "nothing"),
    ("package", 0.9, "nothing"),
    ("plain", 0.9, "held bytes damaged"),
    ("plain", 0.5, "server ignores ranges"),
    ("package", 0.5, "file republished"),
]


@pytest.mark.parametrize("mode, cut, between", RESUMES, ids=[f"{m}, cut at {c:.0%}, {b}" for m, c, b in RESUMES])
def test_a_broken_off_transfer_is_continued_by_the_next_run(desktop_for, shipped_build, release_of, mode, cut,
                                                             between):
    tree, files = release_of(mode)
    size = os.path.getsize(os.path.join(tree, *big_path(mode).split("/")[1:]))
    cut_at = int(size * cut)
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    with HttpTestServer(tree) as server:
        server.set_rule(big_path(mode), cut_after=cut_at)
        if mode == "package":
            # The plain file is not there for this run: the package alone is fetched.
            server.set_rule("/software/Brivanta/" + BIG, status=404)
        run_to_end(desktop, server, {"MultithreadMode": 1})
        assert desktop.version_text() != SERVER.encode("ascii"), "the broken-off run recorded the version"
    # Beside the target, named after it and the entry's MD5, with its
    # validator; the other workers' files that the end of the run broke off
    # are kept the same way.
    name = os.path.basename(big_path(mode)) + "." + hashlib.md5(files[BIG]).hexdigest() + ".~part"
    partial = [p for p in held_files(desktop) if os.path.basename(p) == name]
    assert len(partial) == 1, held_files(desktop)
    partial = partial[0]
    assert os.path.getsize(partial) == cut_at
    assert os.path.exists(partial + "-tag")

    if between == "held bytes damaged":
        with open(partial, "r+b") as f:
            f.seek(cut_at // 2)
            byte = f.read(1)
            f.seek(cut_at // 2)
            f.write(bytes([byte[0] ^ 0x40]))
    if between == "file republished":
        tree, files = release_of(mode, big_seed=2)
    with HttpTestServer(tree) as server:
        if between == "server ignores ranges":
            server.set_rule(big_path(mode), ignore_ranges=True)
        assert run_to_end(desktop, server, {"MultithreadMode": 1}) == []
        asked = [r for r in server.requests() if r.folded == big_path(mode)]
        sent = sum(r.body_sent for r in asked)
    ranges = [r.header("Range") for r in asked]
    if between == "nothing":
        assert ranges == [f"bytes={cut_at}-"]
        assert sent == size - cut_at, "bytes fetched again"
    elif between == "held bytes damaged":
        assert ranges == [f"bytes={cut_at}-", None]
    elif between == "server ignores ranges":
        assert ranges == [f"bytes={cut_at}-"] and sent == size
    else:
        assert ranges == [None], "the bytes of another release's file were continued"
    placed_as_released(desktop, files)
    assert desktop.version_text() == SERVER.encode("ascii")
    assert not os.path.exists(desktop.path(WORK_FOLDER))
