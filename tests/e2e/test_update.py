"""Whole updates under Wine and Xvfb: the real Pellwick.exe against the test
HTTP server serving trees made by pellwick-publish, with the stand-in suite
installed in the prefix (suite_desktop.py). Message boxes are answered as a
person would, the window is read through window_reader.exe while the final
box is open, and the suite's files and the registry are checked afterwards.
"""
import os
import time

import pytest

from standin import set_zentor_fails, suite_class_command
from suite_desktop import (CHANGED, FAILED_BOX, INSIDE_SUITE, INSTALLED, NEW, PLACING_FAILED_BOX, SERVER, SUCCESS_BOX,
                           SUITE_ROOT, UNCHANGED, UPDATER_DIR, WORK_FOLDER, assert_placed, mtimes, release_files,
                           publish_release, status_rows, wait_for_box_window, wait_for_detail)
from http_test_server import HttpTestServer
from standin_installer import place_installer_standin
from test_faults import snapshot, split
from window import IDOK, TIME_LIST, wait_exit


@pytest.mark.parametrize("mode, workers", [("plain", 0), ("package", 1)])
def test_installed_suite_is_updated(desktop_for, shipped_build, server_for, mode, workers):
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    untouched = mtimes(desktop, UNCHANGED)
    server = server_for(mode)
    proc = desktop.start(server, MultithreadMode=workers)

    shown = wait_for_box_window(desktop)
    assert status_rows(shown)[:2] == ["5,0,7,30", "5,0,7,31"]
    assert shown["progress"] == 100
    assert shown["lists"][TIME_LIST]["rows"][1][1] == "00:00 分钟"
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0

    assert_placed(desktop, [*CHANGED, *NEW])
    assert mtimes(desktop, UNCHANGED) == untouched
    assert not os.path.exists(desktop.path(WORK_FOLDER))
    assert desktop.version_text() == SERVER.encode("ascii")
    fetched = {r.folded for r in server.requests()}
    if mode == "plain":
        assert {"/software/Brivanta/" + name for name in [*CHANGED, *NEW]} <= fetched
        assert not {"/software/Brivanta/" + name for name in UNCHANGED} & fetched
    else:
        assert not any(path.startswith("/software/Brivanta/program") for path in fetched)
        assert any(path.startswith("/software/BrivantaAll/") for path in fetched)


def test_nothing_to_update_closes_by_itself(desktop_for, shipped_build, server_for):
    """The server's version differs, but every listed file matches: the
    window closes about a second after the sequence, without a box."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    for name, data in release_files(desktop.bench, desktop.build_dir).items():
        desktop._write(SUITE_ROOT, name, data)
    proc = desktop.start(server_for("plain"), NeedWarning=0)
    assert wait_exit(proc, 120) == 0
    # The version text is the server's now: the next start finds nothing to do.
    assert desktop.version_text() == SERVER.encode("ascii")


NEW_ROOT = "C:\\Brivanta 6"
STARTUP = "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"
RUNTIME_MARKER = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{86CE1746-9EFF-3C9C-8755-81EA8903AC34}"


def test_new_installation_into_the_configured_folder(desktop_for, shipped_build, server_for):
    desktop = desktop_for(shipped_build)
    proc = desktop.start(server_for("plain"), WordDefaultPath=NEW_ROOT)
    shown = wait_for_detail(desktop, ["更新成功,启动Office服务成功!"])
    assert status_rows(shown)[3] == "更新成功,启动Office服务成功!"
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert_placed(desktop, release_files(desktop.bench, desktop.build_dir), root=NEW_ROOT)
    command = suite_class_command(desktop.bench, desktop.prefix) or ""
    assert "brivanta 6\\program\\zentor.exe" in command.lower()
    assert os.path.isfile(desktop.path(STARTUP + "\\医疗版3.0快速启动.lnk"))
    # The runtime prerequisite's installer (the build's stand-in) left its marker.
    marker = desktop.bench.reg(desktop.prefix, "query", RUNTIME_MARKER, "/v", "DisplayName", "/reg:32", check=False)
    assert marker.returncode == 0, marker.stdout


def test_new_installation_whose_server_fails_is_rolled_back(desktop_for, shipped_build, server_for):
    desktop = desktop_for(shipped_build)
    set_zentor_fails(desktop.bench, desktop.prefix)
    proc = desktop.start(server_for("plain"), WordDefaultPath=NEW_ROOT)
    shown = wait_for_detail(desktop, ["卸载成功!"])
    assert status_rows(shown)[3] == "卸载成功!"
    assert desktop.box() == FAILED_BOX
    assert wait_exit(proc, 60) == 0
    assert not os.path.exists(desktop.path(NEW_ROOT))
    assert suite_class_command(desktop.bench, desktop.prefix) is None


def test_update_whose_verification_fails_puts_the_old_release_back(desktop_for, shipped_build, server_for):
    """The updater inside the suite, as it ships: the suite whose server does
    not start after the update is the release it was, still registered, with
    the user's files, the updater's settings and its log; the next run, with
    a server that starts, updates."""
    desktop = desktop_for(shipped_build)
    desktop.updater_dir = INSIDE_SUITE
    desktop.install_suite()
    desktop._write(SUITE_ROOT, "notes of the ward.txt", b"the user's")
    log = desktop.path(INSIDE_SUITE + "\\pellwick.log")
    desktop._write(INSIDE_SUITE, "pellwick.log", b"an earlier run\r\n")
    before = split(snapshot(desktop.prefix))[0]
    registration = suite_class_command(desktop.bench, desktop.prefix)
    set_zentor_fails(desktop.bench, desktop.prefix)
    proc = desktop.start(server_for("plain"), LogFile="pellwick.log")
    settings = desktop.settings_bytes()
    shown = wait_for_detail(desktop, ["已恢复更新前的版本!"])
    assert status_rows(shown)[3] == "已恢复更新前的版本!"
    assert desktop.box() == FAILED_BOX
    assert wait_exit(proc, 60) == 0
    assert split(snapshot(desktop.prefix))[0] == before
    assert suite_class_command(desktop.bench, desktop.prefix) == registration
    assert desktop.settings_bytes() == settings
    with open(log, "rb") as f:
        assert f.read().startswith(b"an earlier run\r\n")
    assert not os.path.exists(desktop.path(WORK_FOLDER))
    assert not os.path.exists(desktop.suite_file("Pellwick.journal"))

    set_zentor_fails(desktop.bench, desktop.prefix, False)
    proc = desktop.start(server_for("plain"), LogFile="pellwick.log")
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert_placed(desktop, [*CHANGED, *NEW])
    assert desktop.version_text() == SERVER.encode("ascii")


def test_failed_new_installation_removes_only_what_it_made(desktop_for, shipped_build, server_for):
    """The default folder held a user's file and the updater itself: both
    stay when the new installation is taken away again."""
    desktop = desktop_for(shipped_build)
    default_root = "C:\\Brivanta 5"
    desktop.updater_dir = default_root + "\\program\\Pellwick"
    desktop._write(default_root, "my notes.txt", b"the user's")
    set_zentor_fails(desktop.bench, desktop.prefix)
    proc = desktop.start(server_for("plain"))
    settings = desktop.settings_bytes()
    shown = wait_for_detail(desktop, ["卸载成功!"])
    assert status_rows(shown)[3] == "卸载成功!"
    assert desktop.box() == FAILED_BOX
    assert wait_exit(proc, 60) == 0
    left = sorted(os.path.relpath(os.path.join(folder, name), desktop.path(default_root))
                  for folder, _, names in os.walk(desktop.path(default_root)) for name in names)
    assert left == ["my notes.txt", os.path.join("program", "Pellwick", "Pellwick.exe"),
                    os.path.join("program", "Pellwick", "Pellwick.ini")]
    assert desktop.settings_bytes() == settings
    assert suite_class_command(desktop.bench, desktop.prefix) is None


@pytest.mark.parametrize("root, removed", [("C:\\users\\root\\Brivanta", True), ("C:\\Brivanta %USERPROFILE%", False)])
def test_removal_of_a_portable_version_reaches_nothing_outside_the_suite(desktop_for, shipped_build, server_for, root, removed):
    """A registered suite in the user's profile: its removal takes the suite
    but the updater's folder, and nothing outside the suite. One with a
    %NAME% in its path is not removed at all (a command interpreter would
    have expanded it). The release is then installed afresh."""
    desktop = desktop_for(shipped_build)
    desktop.updater_dir = root + "\\program\\Pellwick"
    desktop.install_suite(root)
    outside_before = {k: v for k, v in snapshot(desktop.prefix).items()
                      if not k.lower().startswith(root[3:].lower().replace("\\", "/") + "/")}
    proc = desktop.start(server_for("plain"), NeedUninstallGreenVersion=1, NeedWarning=0)
    settings = desktop.settings_bytes()
    assert wait_exit(proc, 180) == 0
    outside_after = {k: v for k, v in snapshot(desktop.prefix).items()
                     if not k.lower().startswith(root[3:].lower().replace("\\", "/") + "/")
                     and not k.lower().startswith("brivanta 5/")}
    outside_before.pop("Brivanta 5/", None)
    assert outside_after == outside_before
    assert desktop.settings_bytes() == settings
    assert os.path.isfile(desktop.path(desktop.updater_dir + "\\Pellwick.exe"))
    assert os.path.exists(desktop.path(root + "\\program\\zentor.exe")) != removed
    assert os.path.isfile(desktop.path("C:\\Brivanta 5\\program\\zentor.exe"))


def test_failed_list_retrieval_is_reported_whatever_the_warning_level(desktop_for, shipped_build, server_for):
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    # The local list cannot be saved where a folder holds its name: the
    # comparison fails with an error.
    os.makedirs(desktop.path("C:\\users\\root\\Temp\\FileListClient_All.xml"), exist_ok=True)
    proc = desktop.start(server_for("plain"), NeedWarning=0)
    # On a loaded machine the window may take a while to open.
    shown = None
    deadline = time.time() + 120
    while time.time() < deadline and not (shown and status_rows(shown)[2] == "扫描出现异常 升级失败"):
        time.sleep(0.5)
        shown = desktop.window() or shown
    assert shown, "no window"
    assert status_rows(shown)[2] == "扫描出现异常 升级失败"
    assert desktop.box() == "     更新失败,扫描出现异常.!\r\n\r\n请按确定退出更新程序."
    assert wait_exit(proc, 60) == 0
    assert desktop.version_text() == INSTALLED.encode("ascii")


def test_plain_file_that_does_not_arrive_fails_the_download(desktop_for, shipped_build, server_for):
    """A plain file that could not be fetched is a failed transfer: the
    window closes by itself (no box with NeedWarning=0), nothing of the
    download is placed and the server's version is not recorded, so the next
    run tries again."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    before = split(snapshot(desktop.prefix))[0]
    server = server_for("plain")
    server.set_rule("/software/Brivanta/help/whats new.txt", status=500)
    proc = desktop.start(server, NeedWarning=0)
    assert wait_exit(proc, 180) == 0
    assert split(snapshot(desktop.prefix))[0] == before
    assert desktop.version_text() == INSTALLED.encode("ascii")


def test_both_earlier_versions_are_removed_first(desktop_for, shipped_build, server_for, build_dir):
    """The portable suite is found through its class, the installer-based
    one through the list of installed programs: both go, and the release is
    installed afresh from the full list."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    product = "{0B5E1D0C-5A0E-4C55-9E3A-5E5E5E5E5E5E}"
    desktop.bench.reg(desktop.prefix, "add",
                      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product,
                      "/v", "DisplayName", "/t", "REG_SZ", "/d", "Solvane Office 医疗版 5.0", "/f", "/reg:32")
    # The system's installer is the one started, never one beside the updater.
    place_installer_standin(desktop.bench, desktop.prefix, build_dir)
    place_installer_standin(desktop.bench, desktop.prefix, build_dir, UPDATER_DIR)
    server = server_for("plain")
    proc = desktop.start(server, NeedUninstallGreenVersion=1, NeedUninstallFullVersion=1,
                         WordDefaultPath=NEW_ROOT)
    wait_for_detail(desktop, ["更新成功,启动Office服务成功!"])
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert not os.path.exists(desktop.path(SUITE_ROOT))
    installer = desktop.bench.reg(desktop.prefix, "query", "HKCU\\Software\\PellwickTest\\Installer",
                                  "/v", "CommandLine", check=False).stdout
    assert f"msiexec.exe\" /x {product} /quiet /norestart" in installer
    assert "\\windows\\sys" in installer.lower()
    assert "/software/FileList_All.xml" in {r.folded for r in server.requests()}
    assert os.path.isfile(desktop.path(NEW_ROOT + "\\program\\zentor.exe"))


def test_file_held_open_during_the_copy(desktop_for, shipped_build, server_for):
    """The copy stops at the held file and puts back every file it placed:
    the suite is the release it was; the next run updates."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    before = split(snapshot(desktop.prefix))[0]
    held = "program/forms/admission.xml"
    server = server_for("plain")
    # Held from the download on: the scan before it must still read the file.
    arrived = "/software/Brivanta/help/whats new.txt"
    server.set_rule(arrived, delay=3)
    proc = desktop.start(server)
    deadline = time.time() + 120
    while time.time() < deadline and not any(r.folded == arrived for r in server.requests()):
        time.sleep(0.2)
    holder = desktop.bench.popen(desktop.prefix, os.path.join(desktop.build_dir, "win64", "bin", "file_holder.exe"),
                                 [SUITE_ROOT + "\\" + held.replace("/", "\\")])
    try:
        assert desktop.box(wait_seconds=180) == PLACING_FAILED_BOX
        assert wait_exit(proc, 60) == 0
    finally:
        holder.kill()
        holder.wait()
    assert split(snapshot(desktop.prefix))[0] == before
    # Not recorded as updated: the next run tries again.
    assert desktop.version_text() == INSTALLED.encode("ascii")
    server.clear_rules()
    proc = desktop.start(server)
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert_placed(desktop, [*CHANGED, *NEW])


def test_closing_during_the_download_and_running_again(desktop_for, shipped_build, server_for):
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    server = server_for("plain")
    server.set_rule("/software/Brivanta/help/whats new.txt", delay=600)
    proc = desktop.start(server, ExitAnyway=1)
    deadline = time.time() + 120
    while time.time() < deadline and not any(r.folded == "/software/Brivanta/help/whats new.txt"
                                              for r in server.requests()):
        time.sleep(0.5)
    assert desktop.close()
    assert desktop.box("询问", IDOK) == "升级并没有完成,是否确定要退出升级程序?"
    assert wait_exit(proc, 60) == 0
    assert not os.path.exists(desktop.suite_file("help/whats new.txt"))
    assert desktop.version_text() == INSTALLED.encode("ascii")

    server.clear_rules()
    proc = desktop.start(server)
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert_placed(desktop, [*CHANGED, *NEW])
    assert desktop.version_text() == SERVER.encode("ascii")


@pytest.mark.parametrize("workers", [0, 1])
def test_failed_download_closes_the_window_without_a_question(desktop_for, shipped_build, server_for, workers):
    """Package mode: an entry whose package and plain file both fail ends the
    run; the window closes by itself and nothing is recorded."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    server = server_for("package")
    name = "program/forms/admission.xml"
    server.set_rule("/software/BrivantaAll/" + name + ".zip", status=500)
    server.set_rule("/software/Brivanta/" + name, status=500)
    proc = desktop.start(server, NeedWarning=0, MultithreadMode=workers)
    assert wait_exit(proc, 180) == 0
    with open(desktop.suite_file(name), "rb") as f:
        assert f.read() == CHANGED[name][0]
    assert desktop.version_text() == INSTALLED.encode("ascii")


def test_release_that_replaces_the_suites_executable_leaves_no_work_folder(desktop_for, shipped_build, build_dir, tmp_path):
    """Package mode, five workers, a release that replaces zentor.exe as
    well as files in subfolders and a file with a blank in its name: the
    update succeeds and the work folder goes with everything in it."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    release = release_files(desktop.bench, build_dir)
    # Bytes after the program's image change its digest, not what it does.
    release["program/zentor.exe"] = release["program/zentor.exe"] + b"\0release V:5,0,7,31"
    source = tmp_path / "release"
    for name, data in release.items():
        path = source.joinpath(*name.split("/"))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    publish_release(build_dir, str(source), str(tmp_path / "served"), True)
    with HttpTestServer(str(tmp_path / "served")) as server:
        proc = desktop.start(server, NeedWarning=0, MultithreadMode=1, LogFile="pellwick.log")
        assert wait_exit(proc, 240) == 0
    assert_placed(desktop, [*CHANGED, *NEW])
    with open(desktop.suite_file("program/zentor.exe"), "rb") as f:
        assert f.read() == release["program/zentor.exe"]
    assert desktop.version_text() == SERVER.encode("ascii")
    with open(desktop.path(UPDATER_DIR + "\\pellwick.log"), encoding="utf-8", errors="replace") as f:
        stayed = [line for line in f if "not removed" in line]
    assert not os.path.exists(desktop.path(WORK_FOLDER)), stayed
