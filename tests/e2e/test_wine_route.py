"""How the bench runs the programs of either build on this machine
(tests/bench/winebench.py; docs/testing.md, "How the 32-bit programs run here"):
the install step's probe and the bench take the same way; where the kernel
runs no 32-bit code, a program of each build and the prefix's wineserver
carry the shim of their own bitness, the i686 program under qemu-i386; and
no prefix opens a crash dialog."""
import os
import re
import subprocess
import time

import pytest

from conftest import ROOT
from winebench import QEMU_I386, SHIM, WINE, qemu_route

# Where qemu-i386 runs the i686 programs: the program that runs a build's
# processes, and where the dynamic loader of each may find the shim (the
# i386 one names lib32 when /lib/ld-linux.so.2 is libc6-i386's).
UNDER_QEMU = {
    "i686": (QEMU_I386, ("lib/i386-linux-gnu", "lib32")),
    "x86_64": (WINE, ("lib/x86_64-linux-gnu",)),
}


@pytest.fixture
def prefix(bench):
    p = bench.new_prefix("route")
    yield p
    bench.discard_prefix(p)


def shim(lib):
    return SHIM.replace("$LIB", lib)


def carries_shim(pid, libs):
    return any(shim(lib) in mapped_files(pid) for lib in libs)


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {fields[5].strip() for fields in (line.split(None, 5) for line in f) if len(fields) == 6}


def wineserver_of(prefix):
    """The process id of the prefix's wineserver; None when none runs."""
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if "wineserver" not in os.path.basename(os.readlink(f"/proc/{name}/exe")):
                continue
            with open(f"/proc/{name}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() in f.read().split(b"\0"):
                    return int(name)
        except OSError:
            continue
    return None


def test_install_step_and_bench_take_the_same_way():
    probe = subprocess.run(["bash", os.path.join(ROOT, "scripts", "runs-32bit-code.sh")], timeout=60)
    assert probe.returncode in (0, 1)
    runs_32bit = probe.returncode == 0
    assert qemu_route() != runs_32bit, (
        "the kernel runs 32-bit code, yet the qemu-i386 shim is installed" if runs_32bit else
        "the kernel runs no 32-bit code and the qemu-i386 shim is not installed: run scripts/install-deps.sh")


def test_no_crash_dialog(bench, prefix):
    out = bench.reg(prefix, "query", "HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog").stdout
    assert re.search(r"^\s+ShowCrashDialog\s+REG_DWORD\s+0x0\s*$", out, re.MULTILINE), out


def test_program_and_wineserver_carry_the_shim(bench, prefix, pellwick_build):
    if not bench.qemu:
        pytest.skip("this kernel runs 32-bit code: Wine's WoW64 mode, without qemu-i386 and the shim")
    program, libs = UNDER_QEMU[pellwick_build.arch]
    reader = os.path.join(pellwick_build.folder, "bin", "window_reader.exe")
    # It waits 30 s for a dialog that never comes.
    proc = bench.popen(prefix, reader, ["read", "no such dialog", "30000"])
    try:
        deadline = time.time() + 60
        while proc.poll() is None and time.time() < deadline and not carries_shim(proc.pid, libs):
            time.sleep(0.2)
        assert proc.poll() is None, f"{reader} ended at once (exit code {proc.returncode})"
        # A rule registered before an upgrade of qemu keeps the file it was given.
        assert os.readlink(f"/proc/{proc.pid}/exe").removesuffix(" (deleted)") == program
        assert carries_shim(proc.pid, libs)
        server = wineserver_of(prefix)
        assert server, "no wineserver runs for the prefix"
        assert carries_shim(server, UNDER_QEMU["x86_64"][1])
    finally:
        bench.stop_prefix(prefix)
        proc.wait(timeout=60)
