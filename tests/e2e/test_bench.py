"""The bench's own tests: a failing Windows test fails the run and is named; any
program of either build runs with its arguments, output and exit code."""
import os
import subprocess
import sys

from conftest import ROOT
from winebench import pe_machine


def test_failing_windows_test_fails_the_run_and_is_named(build_dir):
    exe = os.path.join(build_dir, "win64", "bin", "bench_selftest.exe")
    proc = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "bench", "winebench.py"), exe],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
    assert proc.returncode == 1, proc.stdout
    assert "FAILED bench_selftest.exe: BenchSelfTest.FailsOnPurpose" in proc.stdout
    assert "BenchSelfTest.Passes" not in proc.stdout.replace("FAILED", "")
    assert proc.stdout.rstrip().endswith("1 passed, 1 failed")


def test_run_passes_arguments_output_and_exit_code_through(build_dir):
    exe = os.path.join(build_dir, "win64", "bin", "bench_selftest.exe")
    bench_script = os.path.join(ROOT, "tests", "bench", "winebench.py")
    for args, code in ((["--gtest_filter=BenchSelfTest.Passes"], 0), ([], 1)):
        proc = subprocess.run([sys.executable, bench_script, "--run", exe, *args],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
        assert proc.returncode == code, proc.stdout
        assert ("BenchSelfTest.FailsOnPurpose" in proc.stdout) == (code == 1), proc.stdout


def test_machine_of_each_build(build_dir):
    assert pe_machine(os.path.join(build_dir, "win32", "bin", "Pellwick.exe")) == "i386"
    assert pe_machine(os.path.join(build_dir, "win64", "bin", "Pellwick.exe")) == "amd64"
    assert pe_machine(os.path.join(ROOT, "README.md")) is None
