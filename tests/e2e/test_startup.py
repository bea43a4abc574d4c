"""Pellwick.exe from its entry to the end of the start-up check, under Wine
against the test HTTP server: single instance, the browser control
registration, the server address, the server's copy of the settings and the
warning about an unreachable server. Every test runs with both builds.
Where an update is due the window opens; the settings let its close command
end the run (ExitAnyway=2)."""
import os
import shutil
import sys
import time

import pytest

from conftest import ROOT
from boxes import answer_box
from standin import host_path, install_standin_suite, registered_controls
from window import close_window, run_closing_window

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402

SUITE_ROOT = "C:\\Brivanta"
# The updater lives in a folder of its own inside the suite's program folder,
# which holds the browser control library.
UPDATER_DIR = SUITE_ROOT + "\\program\\Pellwick"
VERSION_PATH = "/software/Brivanta/productinfo.txt"


@pytest.fixture
def server(tmp_path):
    with HttpTestServer(str(tmp_path / "served")) as s:
        s.put_file(VERSION_PATH, "V:5,0,7,31")
        yield s


@pytest.fixture
def prefix(bench):
    p = bench.new_prefix("startup")
    yield p
    bench.discard_prefix(p)


def install_updater(prefix, pellwick_build, ini_text):
    folder = host_path(prefix, UPDATER_DIR)
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, "Pellwick.exe")
    shutil.copyfile(pellwick_build.program("Pellwick.exe"), exe)
    with open(os.path.join(folder, "Pellwick.ini"), "w", encoding="ascii", newline="\r\n") as f:
        f.write(ini_text)
    return exe


def requests_for(server, folded):
    return [r for r in server.requests() if r.folded == folded]


def test_second_instance_ends_at_once_and_sends_nothing(bench, prefix, build_dir, pellwick_build, server):
    install_standin_suite(bench, prefix, build_dir, SUITE_ROOT, "V:5,0,7,30")
    exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={server.url}\nExitAnyway=2\n")
    # The first instance waits for the version text as long as the server holds it.
    server.set_rule(VERSION_PATH, delay=20)
    first = bench.popen(prefix, exe)
    try:
        deadline = time.time() + 60
        while not requests_for(server, VERSION_PATH) and time.time() < deadline:
            time.sleep(0.2)
        assert requests_for(server, VERSION_PATH), "the first instance never asked the server"
        second = bench.run(prefix, exe, timeout=60)
        assert first.poll() is None, "the first instance ended before the second one did"
        assert second.returncode == 0
        assert len(requests_for(server, VERSION_PATH)) == 1
        assert close_window(bench, prefix, build_dir, folder=pellwick_build.folder), "the first instance opened no window"
    finally:
        first.wait(timeout=120)
    assert first.returncode == 0


@pytest.mark.parametrize("variant, registered", [
    ("2011", set()),
    ("2012", {"Tessaly.dll", "Tessaly_X64.dll"}),
    ("unversioned", {"Tessaly.dll", "Tessaly_X64.dll"}),
])
# The suite is current, so no window opens and no update follows whose own
# steps (its registration of every control, its requests) could come before
# a close on a loaded machine: what the test sees is the start-up's alone.

def test_browser_control_registered_by_its_build_number(bench, prefix, build_dir, pellwick_build, server, variant,
                                                       registered):
    install_standin_suite(bench, prefix, build_dir, SUITE_ROOT, "V:5,0,7,31", tessaly=variant)
    exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={server.url}\n")
    assert bench.run(prefix, exe, timeout=180).returncode == 0
    # Orbinet.dll lies beside them but is not the start-up's business.
    assert set(registered_controls(bench, prefix)) == registered
    assert requests_for(server, VERSION_PATH), "the check ran after the registration"


def test_server_address_without_scheme_gets_it(bench, prefix, build_dir, pellwick_build, server):
    install_standin_suite(bench, prefix, build_dir, SUITE_ROOT, "V:5,0,7,31")
    exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={server.url[len('http://'):]}\n")
    assert bench.run(prefix, exe, timeout=180).returncode == 0
    version = requests_for(server, VERSION_PATH)
    assert [request.path for request in version] == ["//software//Brivanta//productinfo.txt"]


def test_server_settings_with_an_address_replace_the_local_file(bench, prefix, build_dir, pellwick_build, server):
    exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={server.url}\n")
    served = (f"[Update]\r\nServerUrl={server.url}\r\nExeTitleName=Ward 7\r\nMultithreadMode=1\r\n"
              "ExitAnyway=2\r\n").encode()
    server.put_file("/software/Pellwick.ini", served)
    assert run_closing_window(bench, prefix, build_dir, exe, caption="Ward 7", folder=pellwick_build.folder) == 0
    folder = os.path.dirname(exe)
    with open(os.path.join(folder, "Pellwick.ini"), "rb") as f:
        assert f.read() == served
    assert not os.path.exists(os.path.join(folder, "Pellwick2.ini"))


def test_server_settings_without_an_address_leave_the_local_file(bench, prefix, build_dir, pellwick_build, server):
    local = f"[Update]\r\nServerUrl={server.url}\r\nExitAnyway=2\r\n"
    exe = install_updater(prefix, pellwick_build, local.replace("\r\n", "\n"))
    server.put_file("/software/Pellwick.ini", b"<html><body>not a settings file</body></html>")
    assert run_closing_window(bench, prefix, build_dir, exe, folder=pellwick_build.folder) == 0
    folder = os.path.dirname(exe)
    with open(os.path.join(folder, "Pellwick.ini"), "rb") as f:
        assert f.read() == local.encode()
    assert not os.path.exists(os.path.join(folder, "Pellwick2.ini"))


NO_SERVER_TEXT = "获取自动升级服务器地址失败!\r\n请确认网络是否通畅,\r\n或者联系计算机中心确认升级服务器是否开启。"


@pytest.mark.parametrize("warning, boxed", [(0, False), (1, True), (2, True)])
def test_unreachable_server_is_reported_only_when_asked(bench, prefix, build_dir, pellwick_build, tmp_path, warning,
                                                       boxed):
    # A port that was free a moment ago: nothing listens there now.
    with HttpTestServer(str(tmp_path / "gone")) as gone:
        url = gone.url
    exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={url}\nWarningWhenNoServer={warning}\n")
    updater = bench.popen(prefix, exe)
    try:
        text = answer_box(bench, prefix, build_dir, "错误", wait_seconds=15 if boxed else 5)
    finally:
        updater.wait(timeout=120)
    assert updater.returncode == 0
    if boxed:
        assert text is not None, "no box about the unreachable server"
        assert text == NO_SERVER_TEXT
    else:
        assert text is None
