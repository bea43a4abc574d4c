"""The bench's own test: a failing Windows test must fail the run and be named."""
import os
import subprocess
import sys

from conftest import ROOT


def test_failing_windows_test_fails_the_run_and_is_named(build_dir):
    exe = os.path.join(build_dir, "win64", "bin", "bench_selftest.exe")
    proc = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "bench", "winebench.py"), exe],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    assert proc.returncode == 1, proc.stdout
    assert "FAILED bench_selftest.exe: BenchSelfTest.FailsOnPurpose" in proc.stdout
    assert "BenchSelfTest.Passes" not in proc.stdout.replace("FAILED", "")
    assert proc.stdout.rstrip().endswith("1 passed, 1 failed")
