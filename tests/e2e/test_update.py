"""Whole updates under Wine and Xvfb: the real Pellwick.exe against the test
HTTP server serving trees made by pellwick-publish, with the stand-in suite
installed in the prefix. Message boxes are answered as a person would, the
window is read through window_reader.exe while the final box is open, and
the suite's files and the registry are checked afterwards.

The installed suite (V:5,0,7,30) and the published release (V:5,0,7,31)
share some files byte for byte (the suite's programs, a help text); others
changed, and the release brings new ones in nested folders. The plain and the
package tree are published once per session; every test gets a fresh prefix.
"""
import os
import shutil
import subprocess
import sys
import time

import pytest

from conftest import ROOT, PellwickBuild
from standin import fixture_path, host_path, install_standin_suite, set_zentor_fails, suite_class_command
from window import IDOK, STATUS_LIST, TIME_LIST, close_window, press_box, read_window, start, wait_exit

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402

SUITE_ROOT = "C:\\Brivanta"
UPDATER_DIR = "C:\\PellwickUpdater"
WORK_FOLDER = "C:\\E198EAB7"
INSTALLED = "V:5,0,7,30"
SERVER = "V:5,0,7,31"
NOTICE = "提示"
SUCCESS_BOX = "     更新成功!\r\n\r\n请按确定退出更新程序."

# Release path -> content: bytes, or the fixture whose file it is.
UNCHANGED = {
    "program/zentor.exe": ("fixture", "zentor.exe"),
    "program/zentor.bin": ("fixture", "zentor.bin"),
    "program/Tessaly.dll": ("fixture", "tessaly-2012.dll"),
    "help/readme.txt": b"Brivanta Office, medical edition.\r\n",
}
CHANGED = {
    "program/forms/admission.xml": (b'<Form Name="Admission" Revision="1"/>\r\n',
                                    b'<Form Name="Admission" Revision="2"><Field Name="Ward"/></Form>\r\n'),
    "templates/discharge summary.txt": (b"Discharge summary\r\n", b"Discharge summary\r\nDiagnosis:\r\nAdvice:\r\n"),
}
NEW = {
    "program/forms/nursing/vital signs.xml": b'<Form Name="VitalSigns"><Field Name="Pulse"/></Form>\r\n',
    "help/whats new.txt": b"Ward forms revised.\r\n",
}


def _content(bench, build_dir, value):
    if isinstance(value, tuple):
        with open(fixture_path(bench, build_dir, value[1]), "rb") as f:
            return f.read()
    return value


def release_files(bench, build_dir):
    files = {name: _content(bench, build_dir, value) for name, value in UNCHANGED.items()}
    files.update({name: new for name, (_, new) in CHANGED.items()})
    files.update(NEW)
    return files


def _publish(build_dir, release, out, packages):
    tool = os.path.join(build_dir, "native", "bin", "pellwick-publish")
    args = [tool, "build", release, out, "--version", SERVER, "--quiet"] + (["--packages"] if packages else [])
    subprocess.run(args, check=True, timeout=120)
    subprocess.run([tool, "verify", out, "--quiet"], check=True, timeout=120, stdout=subprocess.DEVNULL)


@pytest.fixture(scope="session")
def trees(bench, build_dir, tmp_path_factory):
    """The published plain and package trees, made once."""
    base = tmp_path_factory.mktemp("update-trees")
    release = base / "release"
    for name, data in release_files(bench, build_dir).items():
        path = release.joinpath(*name.split("/"))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    made = {}
    for mode, packages in (("plain", False), ("package", True)):
        _publish(build_dir, str(release), str(base / mode), packages)
        made[mode] = str(base / mode)
    return made


@pytest.fixture(scope="module")
def servers(trees):
    with HttpTestServer(trees["plain"]) as plain, HttpTestServer(trees["package"]) as package:
        yield {"plain": plain, "package": package}


@pytest.fixture
def server_for(servers):
    """The server of a tree, with no rules and an empty log for this test."""
    def pick(mode):
        server = servers[mode]
        server.clear_rules()
        server.clear_requests()
        return server
    yield pick
    for server in servers.values():
        server.clear_rules()


class Desktop:
    """One prefix with the stand-in suite and the updater beside it."""

    def __init__(self, bench, build_dir, build, prefix):
        self.bench, self.build_dir, self.build, self.prefix = bench, build_dir, build, prefix
        self.folder = os.path.basename(build.folder)
        self.procs = []

    def path(self, windows_path):
        return host_path(self.prefix, windows_path)

    def suite_file(self, name):
        return self.path(SUITE_ROOT + "\\" + name.replace("/", "\\"))

    def install_suite(self, root=SUITE_ROOT):
        install_standin_suite(self.bench, self.prefix, self.build_dir, root, INSTALLED)
        for name, value in UNCHANGED.items():
            if not isinstance(value, tuple):
                self._write(root, name, value)
        for name, (old, _) in CHANGED.items():
            self._write(root, name, old)

    def _write(self, root, name, data):
        path = host_path(self.prefix, root + "\\" + name.replace("/", "\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        # Older than any copy the run makes, so a replaced file shows.
        os.utime(path, (time.time() - 3600, time.time() - 3600))

    def start(self, server, **settings):
        folder = self.path(UPDATER_DIR)
        os.makedirs(folder, exist_ok=True)
        exe = os.path.join(folder, "Pellwick.exe")
        shutil.copyfile(self.build.program("Pellwick.exe"), exe)
        settings = {"NeedWarning": 1, **settings}
        lines = ["[Update]", f"ServerUrl={server.url}"] + [f"{key}={value}" for key, value in settings.items()]
        with open(os.path.join(folder, "Pellwick.ini"), "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        proc = start(self.bench, self.prefix, exe)
        self.procs.append(proc)
        return proc

    def box(self, caption=NOTICE, button=IDOK, wait_seconds=120):
        """Presses a button of the window's message box; its text, or None."""
        pressed = press_box(self.bench, self.prefix, self.build_dir, caption, button, folder=self.folder,
                            wait_seconds=wait_seconds)
        return pressed and pressed["text"]

    def window(self, wait_seconds=5):
        return read_window(self.bench, self.prefix, self.build_dir, folder=self.folder, wait_seconds=wait_seconds)

    def close(self):
        return close_window(self.bench, self.prefix, self.build_dir, folder=self.folder)

    def version_text(self):
        with open(self.suite_file("productinfo.txt"), "rb") as f:
            return f.read()

    def stop(self):
        if any(proc.poll() is None for proc in self.procs):
            self.bench.stop_prefix(self.prefix)
        for proc in self.procs:
            proc.wait(timeout=60)


@pytest.fixture
def desktop_for(bench, build_dir):
    made = []

    def make(build):
        desktop = Desktop(bench, build_dir, build, bench.new_prefix("update"))
        made.append(desktop)
        return desktop

    yield make
    for desktop in made:
        desktop.stop()
        bench.discard_prefix(desktop.prefix)


@pytest.fixture
def x64(build_dir):
    """The x86_64 build: the build these runs use (the shipped build's own paths are run by
    test_window.py and test_startup.py)."""
    return PellwickBuild("x86_64", os.path.join(build_dir, "win64"))


def status_rows(shown):
    return [row[1] for row in shown["lists"][STATUS_LIST]["rows"]]


def wait_for_box_window(desktop, wait_seconds=120):
    """The window as it is while the run's final message box is open."""
    deadline = time.time() + wait_seconds
    while time.time() < deadline:
        shown = desktop.window()
        if shown and shown.get("found") and status_rows(shown)[3] in ("更新成功,启动Office服务成功!",):
            return shown
        time.sleep(0.5)
    return desktop.window()


def mtimes(desktop, names):
    return {name: os.stat(desktop.suite_file(name)).st_mtime_ns for name in names}


@pytest.mark.parametrize("mode, workers", [("plain", 0), ("package", 1)])
def test_installed_suite_is_updated(desktop_for, x64, server_for, mode, workers):
    desktop = desktop_for(x64)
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

    release = release_files(desktop.bench, desktop.build_dir)
    for name in [*CHANGED, *NEW]:
        with open(desktop.suite_file(name), "rb") as f:
            assert f.read() == release[name], name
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


def test_nothing_to_update_closes_by_itself(desktop_for, x64, server_for):
    """The server's version differs, but every listed file matches: the
    window closes about a second after the sequence, without a box."""
    desktop = desktop_for(x64)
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
FAILED_BOX = "     更新失败,启动Office服务失败.!\r\n\r\n请按确定退出更新程序."


def wait_for_detail(desktop, texts, wait_seconds=180):
    """The window once its detail row shows one of texts (the run waits in
    its final message box then), or the last reading."""
    deadline = time.time() + wait_seconds
    shown = None
    while time.time() < deadline:
        shown = desktop.window()
        if shown and shown.get("found") and status_rows(shown)[3] in texts:
            return shown
        time.sleep(0.5)
    return shown


def test_new_installation_into_the_configured_folder(desktop_for, x64, server_for):
    desktop = desktop_for(x64)
    proc = desktop.start(server_for("plain"), WordDefaultPath=NEW_ROOT)
    shown = wait_for_detail(desktop, ["更新成功,启动Office服务成功!"])
    assert status_rows(shown)[3] == "更新成功,启动Office服务成功!"
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    release = release_files(desktop.bench, desktop.build_dir)
    for name, data in release.items():
        with open(desktop.path(NEW_ROOT + "\\" + name.replace("/", "\\")), "rb") as f:
            assert f.read() == data, name
    command = suite_class_command(desktop.bench, desktop.prefix) or ""
    assert "brivanta 6\\program\\zentor.exe" in command.lower()
    assert os.path.isfile(desktop.path(STARTUP + "\\医疗版3.0快速启动.lnk"))
    # The runtime prerequisite's installer (the build's stand-in) left its marker.
    marker = desktop.bench.reg(desktop.prefix, "query", RUNTIME_MARKER, "/v", "DisplayName", "/reg:32", check=False)
    assert marker.returncode == 0, marker.stdout


def test_new_installation_whose_server_fails_is_rolled_back(desktop_for, x64, server_for):
    desktop = desktop_for(x64)
    set_zentor_fails(desktop.bench, desktop.prefix)
    proc = desktop.start(server_for("plain"), WordDefaultPath=NEW_ROOT)
    shown = wait_for_detail(desktop, ["卸载成功!"])
    assert status_rows(shown)[3] == "卸载成功!"
    assert desktop.box() == FAILED_BOX
    assert wait_exit(proc, 60) == 0
    assert not os.path.exists(desktop.path(NEW_ROOT))
    assert suite_class_command(desktop.bench, desktop.prefix) is None


def test_update_whose_verification_fails_is_rolled_back(desktop_for, x64, server_for):
    desktop = desktop_for(x64)
    desktop.install_suite()
    set_zentor_fails(desktop.bench, desktop.prefix)
    proc = desktop.start(server_for("plain"))
    shown = wait_for_detail(desktop, ["卸载成功！"])
    assert status_rows(shown)[3] == "卸载成功！"
    assert desktop.box() == FAILED_BOX
    assert wait_exit(proc, 60) == 0
    assert not os.path.exists(desktop.path(SUITE_ROOT))
    assert suite_class_command(desktop.bench, desktop.prefix) is None
    assert not os.path.exists(desktop.path(WORK_FOLDER))


def test_failed_list_retrieval_is_reported_whatever_the_warning_level(desktop_for, x64, server_for):
    desktop = desktop_for(x64)
    desktop.install_suite()
    # The local list cannot be saved where a folder holds its name: the
    # comparison fails with an error.
    os.makedirs(desktop.path("C:\\users\\root\\Temp\\FileListClient_All.xml"), exist_ok=True)
    proc = desktop.start(server_for("plain"), NeedWarning=0)
    shown = wait_for_detail(desktop, [""], wait_seconds=5)
    deadline = time.time() + 120
    while time.time() < deadline and status_rows(shown)[2] != "扫描出现异常 升级失败":
        time.sleep(0.5)
        shown = desktop.window() or shown
    assert status_rows(shown)[2] == "扫描出现异常 升级失败"
    assert desktop.box() == "     更新失败,扫描出现异常.!\r\n\r\n请按确定退出更新程序."
    assert wait_exit(proc, 60) == 0
    assert desktop.version_text() == INSTALLED.encode("ascii")


PLACING_FAILED_BOX = ("升级失败,可能是控件被占用了,\r\n\r\n在升级程序没有完成之前请不要登录His程序\r\n\r\n"
                      "请退出His程序后再升级!")


def test_plain_file_left_out_fails_the_placement(desktop_for, x64, server_for):
    """A plain file that could not be fetched is left out of the download:
    the rest is placed, but the run ends with the placement failure and the
    server's version is not recorded, so the next run tries again."""
    desktop = desktop_for(x64)
    desktop.install_suite()
    server = server_for("plain")
    server.set_rule("/software/Brivanta/help/whats new.txt", status=500)
    proc = desktop.start(server, NeedWarning=0)
    assert desktop.box(wait_seconds=180) == PLACING_FAILED_BOX
    assert wait_exit(proc, 60) == 0
    assert not os.path.exists(desktop.suite_file("help/whats new.txt"))
    assert desktop.version_text() == INSTALLED.encode("ascii")


def test_both_earlier_versions_are_removed_first(desktop_for, x64, server_for, build_dir):
    """The portable suite is found through its class, the installer-based
    one through the list of installed programs: both go, and the release is
    installed afresh from the full list."""
    desktop = desktop_for(x64)
    desktop.install_suite()
    product = "{0B5E1D0C-5A0E-4C55-9E3A-5E5E5E5E5E5E}"
    desktop.bench.reg(desktop.prefix, "add",
                      "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product,
                      "/v", "DisplayName", "/t", "REG_SZ", "/d", "Solvane Office 医疗版 5.0", "/f", "/reg:32")
    os.makedirs(desktop.path(UPDATER_DIR), exist_ok=True)
    shutil.copyfile(os.path.join(build_dir, "win64", "fixtures", "msiexec.exe"),
                    desktop.path(UPDATER_DIR + "\\msiexec.exe"))
    server = server_for("plain")
    proc = desktop.start(server, NeedUninstallGreenVersion=1, NeedUninstallFullVersion=1,
                         WordDefaultPath=NEW_ROOT)
    wait_for_detail(desktop, ["更新成功,启动Office服务成功!"])
    assert desktop.box() == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert not os.path.exists(desktop.path(SUITE_ROOT))
    installer = desktop.bench.reg(desktop.prefix, "query", "HKCU\\Software\\PellwickTest\\Installer",
                                  "/v", "CommandLine", check=False).stdout
    assert f"/x {product} /quiet /norestart" in installer
    assert "/software/FileList_All.xml" in {r.folded for r in server.requests()}
    assert os.path.isfile(desktop.path(NEW_ROOT + "\\program\\zentor.exe"))


def test_file_held_open_during_the_copy(desktop_for, x64, server_for):
    desktop = desktop_for(x64)
    desktop.install_suite()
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
    release = release_files(desktop.bench, desktop.build_dir)
    with open(desktop.suite_file(held), "rb") as f:
        assert f.read() == CHANGED[held][0]
    for name in ["templates/discharge summary.txt", *NEW]:
        with open(desktop.suite_file(name), "rb") as f:
            assert f.read() == release[name], name
    # Not recorded as updated: the next run tries again.
    assert desktop.version_text() == INSTALLED.encode("ascii")


def test_closing_during_the_download_and_running_again(desktop_for, x64, server_for):
    desktop = desktop_for(x64)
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
    release = release_files(desktop.bench, desktop.build_dir)
    for name in [*CHANGED, *NEW]:
        with open(desktop.suite_file(name), "rb") as f:
            assert f.read() == release[name], name
    assert desktop.version_text() == SERVER.encode("ascii")


@pytest.mark.parametrize("workers", [0, 1])
def test_failed_download_closes_the_window_without_a_question(desktop_for, x64, server_for, workers):
    """Package mode: an entry whose package and plain file both fail ends the
    run; the window closes by itself and nothing is recorded."""
    desktop = desktop_for(x64)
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
