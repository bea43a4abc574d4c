"""Pellwick.exe on a real full disk: a small tmpfs mapped as drive E: of the
prefix holds the updater's folder (and, in one case, the temporary folder).
A transfer that cannot be written is a failed transfer: the program ends
normally, nothing half-written stays behind, and the check goes on as if the
server had not answered that request.

Mounting needs root; where it is not permitted the tests are skipped and say
why."""
import os
import shutil
import subprocess
import sys

import pytest

from window import run_closing_window

from conftest import ROOT

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402

VERSION_PATH = "/software/Brivanta/productinfo.txt"
SETTINGS_PATH = "/software/Pellwick.ini"
# Room for the program itself (its size depends on the build's debug
# information) and a few MiB more than any test fills.
DRIVE_HEADROOM = 8 * 1024 * 1024


@pytest.fixture
def drive(tmp_path, pellwick_build):
    """A tmpfs just larger than the program, unmounted after the test."""
    mount_point = tmp_path / "drive"
    mount_point.mkdir()
    size = os.path.getsize(pellwick_build.program("Pellwick.exe")) + DRIVE_HEADROOM
    proc = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs", str(mount_point)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if proc.returncode != 0:
        pytest.skip(f"no full disk to test on: mounting a tmpfs is not permitted here ({proc.stdout.strip()})")
    try:
        yield str(mount_point)
    finally:
        subprocess.run(["umount", str(mount_point)], check=True)


@pytest.fixture
def prefix(bench, drive):
    """A prefix whose drive E: is the tmpfs; stopped before the tmpfs goes."""
    p = bench.new_prefix("full-disk")
    os.symlink(drive, os.path.join(p, "dosdevices", "e:"))
    yield p
    bench.discard_prefix(p)


@pytest.fixture
def server(tmp_path):
    with HttpTestServer(str(tmp_path / "served")) as s:
        yield s


def fill(drive, leave):
    """Fills the drive with one file until at most `leave` bytes are free."""
    with open(os.path.join(drive, "filler.bin"), "wb") as f:
        free = os.statvfs(drive).f_bavail * os.statvfs(drive).f_frsize
        chunk = b"\0" * 65536
        remaining = free - leave
        try:
            while remaining > 0:
                remaining -= f.write(chunk[:min(len(chunk), remaining)])
            if leave == 0:
                while True:
                    f.write(chunk)
                    f.flush()
        except OSError:
            pass
    return os.statvfs(drive).f_bavail * os.statvfs(drive).f_frsize


def listing(folder):
    return sorted(os.listdir(folder))


def requests_for(server, folded):
    return [r for r in server.requests() if r.folded == folded]


def install_on_drive(drive, pellwick_build, ini_text):
    folder = os.path.join(drive, "Pellwick")
    os.makedirs(folder)
    shutil.copyfile(pellwick_build.program("Pellwick.exe"), os.path.join(folder, "Pellwick.exe"))
    with open(os.path.join(folder, "Pellwick.ini"), "w", encoding="ascii", newline="\r\n") as f:
        f.write(ini_text)
    return folder


def big_settings(server_url):
    """A server copy that would be taken over (it names a server), far larger
    than the space left."""
    head = f"[Update]\r\nServerUrl={server_url}\r\nNeedWarning=3\r\n"
    return (head + "; padding\r\n" * (1024 * 1024 // 11)).encode("ascii")


def test_settings_copy_that_cannot_be_written_is_dropped(bench, prefix, drive, build_dir, pellwick_build, server):
    server.put_file(VERSION_PATH, "V:5,0,7,31")
    server.put_file(SETTINGS_PATH, big_settings(server.url))
    # An update is due, so the window opens; ExitAnyway=2 lets its close command end the run.
    local = f"[Update]\nServerUrl={server.url}\nExitAnyway=2\n"
    folder = install_on_drive(drive, pellwick_build, local)
    free = fill(drive, 64 * 1024)
    assert 0 < free <= 64 * 1024

    assert run_closing_window(bench, prefix, build_dir, "E:\\Pellwick\\Pellwick.exe",
                              folder=pellwick_build.folder) == 0
    # The window may have begun its own check before it closed: asked for
    # once or twice, never taken.
    assert requests_for(server, SETTINGS_PATH), "the server copy was asked for"
    # No partial copy beside the settings, none in its place.
    assert listing(folder) == ["Pellwick.exe", "Pellwick.ini"]
    with open(os.path.join(folder, "Pellwick.ini"), "rb") as f:
        assert f.read() == local.replace("\n", "\r\n").encode()


def test_version_text_that_cannot_be_written_counts_as_no_answer(bench, prefix, drive, pellwick_build, server):
    server.put_file(VERSION_PATH, "V:5,0,7,31")
    server.put_file(SETTINGS_PATH, big_settings(server.url))
    folder = install_on_drive(drive, pellwick_build, f"[Update]\nServerUrl={server.url}\nWarningWhenNoServer=0\n")
    temp = os.path.join(drive, "temp")
    os.makedirs(temp)
    for name in ("TEMP", "TMP"):
        bench.reg(prefix, "add", "HKCU\\Environment", "/v", name, "/t", "REG_SZ", "/d", "E:\\temp", "/f")
    assert fill(drive, 0) == 0

    proc = bench.run(prefix, "E:\\Pellwick\\Pellwick.exe", timeout=120)

    assert proc.returncode == 0, proc.stderr.decode("utf-8", "replace")[-2000:]
    assert len(requests_for(server, VERSION_PATH)) == 1
    # As with no answer at all: the check ends before the server copy.
    assert requests_for(server, SETTINGS_PATH) == []
    assert listing(temp) == []
    assert listing(folder) == ["Pellwick.exe", "Pellwick.ini"]
