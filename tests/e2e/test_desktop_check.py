"""Pellwick.exe /check, the shipped i686 build, on a desktop set up as each
deployment: the suite writable by its users with the key file beside the
program, and the suite locked by the machine policy with the keys in it;
and on desktops whose release cannot pass. The report is compared line by
line with what IT must read; its exit code tells a deployment script the
verdict; and the check changes nothing on the desktop, not even the record
of the newest accepted release.
"""
import os
import subprocess
import tempfile

import pytest

from suite_desktop import INSIDE_SUITE
from test_faults import snapshot
from test_signed_release import MACHINE_STATE, POLICY_KEY, USER_STATE, import_policy, place_keys
from test_signed_release import keys, release, signed_server  # noqa: F401 (fixtures)

REPORT = "C:\\users\\root\\Temp\\Pellwick-check.txt"


def lock_suite(desktop):
    desktop.bench.reg(desktop.prefix, "add", POLICY_KEY, "/v", "LockSuiteToAdministrators", "/t", "REG_DWORD",
                      "/d", "1", "/f", "/reg:64")


def writable_suite(desktop, keys):
    place_keys(desktop, keys, "old")


def locked_suite(desktop, keys):
    import_policy(desktop, require_signed=1, keys=[keys["old"] / "release-signing.pub"])
    lock_suite(desktop)


def keyless_policy(desktop, keys):
    import_policy(desktop, require_signed=1)


def unsigned(desktop, keys):
    pass


# name: (the desktop's set-up, the server's (None: nothing listens), the exit
# code, the beginnings of lines the report must hold)
CASES = {
    "suite writable by its users, key file beside the program": (writable_suite, "signed", 0, [
        "  [ok]   none: Pellwick.ini and the server's copy decide",
        f"  [ok]   from {INSIDE_SUITE}\\release-signing.pub",
        "  [ok]   its release verifies: version V:5,0,7,31",
        "result 0: sound"]),
    "suite locked by policy, keys in the policy": (locked_suite, "signed", 0, [
        "  [ok]   RequireSignedReleases 1: only signed releases",
        "  [ok]   ReleaseKeys given",
        "  [ok]   LockSuiteToAdministrators 1",
        "  [ok]   from the machine policy's ReleaseKeys",
        "  [ok]   its release verifies: version V:5,0,7,31",
        "result 0: sound"]),
    "policy requires signing, no key": (keyless_policy, "signed", 2, [
        "  [FAIL] the machine policy requires signed releases but gives no keys, and there is no "
        f"{INSIDE_SUITE}\\release-signing.pub",
        "result 2: errors, see [FAIL]"]),
    "unsigned desktop, server down": (unsigned, None, 2, [
        "  [warn] none: releases are not checked against a signature",
        "  [FAIL] gives no version text: no run can update",
        "result 2: errors, see [FAIL]"]),
}


def run_check(desktop, exe):
    """Runs exe /check with its output sent to a file, as a deployment
    script would; its exit code and output."""
    with tempfile.TemporaryFile() as out:
        proc = subprocess.run([desktop.bench.loader_for(exe), exe, "/check"], env=desktop.bench.env(desktop.prefix),
                              stdout=out, stderr=subprocess.DEVNULL, timeout=300)
        out.seek(0)
        return proc.returncode, out.read().decode("utf-8")


@pytest.mark.parametrize("case", list(CASES))
def test_the_check_reports_the_desktop_and_changes_nothing(case, desktop_for, shipped_build, keys, signed_server):
    set_up, served, code, expected = CASES[case]
    desktop = desktop_for(shipped_build)
    desktop.updater_dir = INSIDE_SUITE
    desktop.install_suite()
    set_up(desktop, keys)
    url = signed_server()[1] if served else "http://127.0.0.1:1/"
    desktop.prepare(url, LogFile="pellwick.log")
    before = {k: v for k, v in snapshot(desktop.prefix).items() if "pellwick-check" not in k.lower()}

    exit_code, output = run_check(desktop, desktop.path(INSIDE_SUITE + "\\Pellwick.exe"))

    with open(desktop.path(REPORT), "rb") as f:
        report = f.read()
    assert report.startswith(b"\xef\xbb\xbf")
    lines = report[3:].decode("utf-8").splitlines()
    assert output == report[3:].decode("utf-8"), "the console and the file differ"
    assert lines[-1] == f"report: {REPORT}"
    for line in expected:
        assert any(shown.startswith(line) for shown in lines), "\n".join(lines)
    assert exit_code == code, "\n".join(lines)
    after = {k: v for k, v in snapshot(desktop.prefix).items() if "pellwick-check" not in k.lower()}
    assert after == before, "the check changed the desktop"
    for place in (MACHINE_STATE, USER_STATE):
        assert not os.path.exists(desktop.path(place)), "the check recorded an accepted release"
    assert not os.path.exists(desktop.path(INSIDE_SUITE + "\\pellwick.log")), "the check wrote the run's log"
