"""Decisions that the x86_64 build takes as the shipped 32-bit program does on
64-bit Windows, asked of both builds through decision_probe.exe (the
updater's own code, tests/tools/decision_probe) in prefixes set up alike.
Each case states the answer of the shipped program; both builds must give it.
"""
import os
import sys

import pytest

from conftest import ROOT
from standin import (SUITE_CLASS, host_path, install_standin_suite, registered_controls, unregister_suite_class,
                     wow64_regsvr32_log)
from standin_installer import register_full_version
from test_startup import SUITE_ROOT, install_updater

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402


@pytest.fixture
def prefix(bench):
    p = bench.new_prefix("decisions")
    yield p
    bench.discard_prefix(p)


def probe(bench, prefix, pellwick_build, question):
    """(exit code, answer) of the build's decision_probe.exe."""
    exe = os.path.join(pellwick_build.folder, "testtools", "decision_probe.exe")
    proc = bench.run(prefix, exe, [question], timeout=60)
    return proc.returncode, proc.stdout.decode("utf-8", "replace")


def register_in_view(bench, prefix, executable, view):
    key = "HKCR\\CLSID\\" + SUITE_CLASS + "\\LocalServer32"
    bench.reg(prefix, "add", key, "/ve", "/t", "REG_SZ", "/d", f'"{executable}" -nologo', "/f", view)


# Two installed copies of the suite; the registration in each view names one.
VIEW_CASES = [
    ("32-bit view only", {"/reg:32": "C:\\Suite32"}, "C:\\Suite32"),
    ("64-bit view only", {"/reg:64": "C:\\Suite64"}, None),
    ("both views", {"/reg:32": "C:\\Suite32", "/reg:64": "C:\\Suite64"}, "C:\\Suite32"),
]


@pytest.mark.parametrize("registrations, found", [c[1:] for c in VIEW_CASES], ids=[c[0] for c in VIEW_CASES])
def test_class_registration_is_read_through_the_32bit_view(bench, prefix, build_dir, pellwick_build, registrations,
                                                           found):
    suites = {}
    for root in ("C:\\Suite32", "C:\\Suite64"):
        suites[root] = install_standin_suite(bench, prefix, build_dir, root, "V:5,0,7,31", register_class=False)
        assert os.path.exists(host_path(prefix, suites[root].executable))
    unregister_suite_class(bench, prefix)
    for view, root in registrations.items():
        register_in_view(bench, prefix, suites[root].executable, view)
    code, answer = probe(bench, prefix, pellwick_build, "suite")
    if found:
        assert (code, answer) == (0, suites[found].executable)
    else:
        assert code == 1, answer


UNINSTALL = "Microsoft\\Windows\\CurrentVersion\\Uninstall"
# The list as stored: the 32-bit view lies under Wow6432Node.
LIST_IN_VIEW = {"32": "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\" + UNINSTALL,
                "64": "HKEY_LOCAL_MACHINE\\Software\\" + UNINSTALL}
UNINSTALL_CASES = [
    ("32-bit view only", {"32": "{32BIT-0000}"}, "{32BIT-0000}"),
    ("64-bit view only", {"64": "{64BIT-0000}"}, None),
    ("both views", {"32": "{32BIT-0000}", "64": "{64BIT-0000}"}, "{32BIT-0000}"),
]


@pytest.mark.parametrize("entries, found", [c[1:] for c in UNINSTALL_CASES], ids=[c[0] for c in UNINSTALL_CASES])
def test_installed_programs_are_read_through_the_32bit_view(bench, prefix, pellwick_build, entries, found):
    # Written by a .reg file in UTF-16, so that the name's Chinese characters
    # arrive whatever the locale that Wine converts command lines with.
    lines = ["Windows Registry Editor Version 5.00", ""]
    for view, product_code in entries.items():
        lines += [f"[{LIST_IN_VIEW[view]}\\{product_code}]", '"DisplayName"="Solvane Office 医疗版 5.0"', ""]
    with open(host_path(prefix, "C:\\entries.reg"), "w", encoding="utf-16", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    bench.reg(prefix, "import", "C:\\entries.reg")
    code, answer = probe(bench, prefix, pellwick_build, "product")
    if found:
        assert (code, answer) == (0, found)
    else:
        assert code == 1, answer


def test_64bit_windows_is_recognised(bench, prefix, pellwick_build):
    # wine64 is 64-bit Windows: the shipped program asks IsWow64Process, the
    # x86_64 build knows it by its own bitness.
    assert probe(bench, prefix, pellwick_build, "win64") == (0, "1")


def test_installed_suite_product_is_found_in_the_32bit_view(bench, prefix, pellwick_build):
    # The shipped program names the 32-bit list by its stored path
    # ("Software\WOW6432Node\..."); the entry is written through the 32-bit view.
    assert probe(bench, prefix, pellwick_build, "product")[0] == 1
    register_full_version(bench, prefix, "{6C1A3A60-0B1E-4D5C-9E55-0A5D2B7C1F01}")
    assert probe(bench, prefix, pellwick_build, "product") == (0, "{6C1A3A60-0B1E-4D5C-9E55-0A5D2B7C1F01}")


@pytest.mark.parametrize("version, answer", [("winxp", "0"), ("win7", "1"), ("win10", "1")])
def test_vista_or_later_follows_the_reported_major_version(bench, prefix, pellwick_build, version, answer):
    # Wine reports the version set for the program in AppDefaults.
    bench.reg(prefix, "add", "HKCU\\Software\\Wine\\AppDefaults\\decision_probe.exe", "/v", "Version", "/d",
              version, "/f")
    assert probe(bench, prefix, pellwick_build, "vista") == (0, answer)


def test_registration_tool_is_the_one_of_the_32bit_system_folder(bench, prefix, build_dir, pellwick_build, tmp_path):
    # The shipped program's system folder is SysWOW64 on 64-bit Windows; the
    # prefix's syswow64 holds the recording stand-in tool (standin.py).
    install_standin_suite(bench, prefix, build_dir, SUITE_ROOT, "V:5,0,7,30")
    with HttpTestServer(str(tmp_path / "gone")) as gone:
        url = gone.url  # nothing listens there any more: the check ends at once
    exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={url}\n")
    assert bench.run(prefix, exe, timeout=120).returncode == 0
    assert wow64_regsvr32_log(bench, prefix) == "Tessaly.dll;Tessaly_X64.dll;"
    assert set(registered_controls(bench, prefix)) == {"Tessaly.dll", "Tessaly_X64.dll"}
