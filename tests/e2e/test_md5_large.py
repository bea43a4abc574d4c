"""MD5 of a large file, by the core and by the updater under Wine, against md5sum."""
import os
import subprocess
import sys

import pytest

from conftest import ROOT
from standin import host_path

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402

# Not a multiple of any read size, so the last partial block and the padding
# are exercised too.
SIZE = 48 * 1024 * 1024 + 37


@pytest.fixture(scope="module")
def large_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("md5") / "large.bin"
    with open(path, "wb") as f:
        f.write(os.urandom(SIZE))
    expected = subprocess.run(["md5sum", str(path)], check=True, stdout=subprocess.PIPE,
                              text=True).stdout.split()[0].upper()
    return path, expected


def test_core_digest_matches_md5sum(build_dir, large_file):
    path, expected = large_file
    tool = os.path.join(build_dir, "native", "bin", "md5_file")
    got = subprocess.run([tool, str(path)], check=True, stdout=subprocess.PIPE, text=True).stdout.split()[0]
    assert got == expected


def test_updater_digest_under_wine_matches_md5sum(bench, build_dir, large_file, tmp_path):
    path, expected = large_file
    prefix = bench.new_prefix("md5")
    try:
        with HttpTestServer(str(tmp_path / "served")) as server:
            with open(path, "rb") as f:
                server.put_file("/software/large.bin", f.read())
            jobs = host_path(prefix, "C:\\jobs.txt")
            with open(jobs, "w", encoding="utf-8") as f:
                f.write(f"plain\t{server.url}//software//large.bin\tC:\\fetched\\large.bin\n")
            result = bench.run(prefix, os.path.join(build_dir, "win64", "bin", "fetch_check.exe"), ["C:\\jobs.txt"],
                               timeout=300)
        assert result.returncode == 0, result.stdout + result.stderr
        digest, _, fetched = result.stdout.decode("utf-8").strip().partition("\t")
        assert fetched == "C:\\fetched\\large.bin"
        assert digest == expected
    finally:
        bench.discard_prefix(prefix)
