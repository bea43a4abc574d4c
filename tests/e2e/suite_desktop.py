"""The published release and the desktop of the whole-update tests: the
stand-in suite (V:5,0,7,30) installed in a prefix, the updater beside it, and
the release V:5,0,7,31 that pellwick-publish makes of it.

The installed suite and the release share some files byte for byte (the
suite's programs, a help text); others changed, and the release brings new
ones in nested folders. The fixtures (conftest.py) publish the plain and the
package tree once per session and give every test a fresh prefix.
"""
import os
import shutil
import subprocess
import time

from standin import fixture_path, host_path, install_standin_suite
from window import IDOK, STATUS_LIST, close_window, press_box, read_window, start

SUITE_ROOT = "C:\\Brivanta"
UPDATER_DIR = "C:\\PellwickUpdater"
# The updater as the suite ships it: in a folder of its own in the suite's
# program folder, so that its parent holds Tessaly.dll.
INSIDE_SUITE = SUITE_ROOT + "\\program\\Pellwick"
WORK_FOLDER = "C:\\E198EAB7"
INSTALLED = "V:5,0,7,30"
SERVER = "V:5,0,7,31"
NOTICE = "提示"
SUCCESS_BOX = "     更新成功!\r\n\r\n请按确定退出更新程序."
FAILED_BOX = "     更新失败,启动Office服务失败.!\r\n\r\n请按确定退出更新程序."
PLACING_FAILED_BOX = ("升级失败,可能是控件被占用了,\r\n\r\n在升级程序没有完成之前请不要登录His程序\r\n\r\n"
                      "请退出His程序后再升级!")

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


def publish_release(build_dir, release, out, packages):
    tool = os.path.join(build_dir, "native", "bin", "pellwick-publish")
    args = [tool, "build", release, out, "--version", SERVER, "--quiet"] + (["--packages"] if packages else [])
    subprocess.run(args, check=True, timeout=120)
    subprocess.run([tool, "verify", out, "--quiet"], check=True, timeout=120, stdout=subprocess.DEVNULL)


class Desktop:
    """One prefix with the stand-in suite and the updater beside it."""

    def __init__(self, bench, build_dir, build, prefix):
        self.bench, self.build_dir, self.build, self.prefix = bench, build_dir, build, prefix
        self.folder = os.path.basename(build.folder)
        self.procs = []
        # Outside the suite unless a test lays it out as the suite ships it
        # (INSIDE_SUITE).
        self.updater_dir = UPDATER_DIR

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

    def prepare(self, server, **settings):
        """Puts Pellwick.exe and its Pellwick.ini (naming server, or a URL)
        into the updater's folder; the program's path."""
        folder = self.path(self.updater_dir)
        os.makedirs(folder, exist_ok=True)
        exe = os.path.join(folder, "Pellwick.exe")
        shutil.copyfile(self.build.program("Pellwick.exe"), exe)
        settings = {"NeedWarning": 1, **settings}
        url = server if isinstance(server, str) else server.url
        lines = ["[Update]", f"ServerUrl={url}"] + [f"{key}={value}" for key, value in settings.items()]
        with open(os.path.join(folder, "Pellwick.ini"), "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write("\n".join(lines) + "\n")
        return exe

    def start(self, server, **settings):
        proc = start(self.bench, self.prefix, self.prepare(server, **settings))
        self.procs.append(proc)
        return proc

    def settings_bytes(self):
        with open(self.path(self.updater_dir + "\\Pellwick.ini"), "rb") as f:
            return f.read()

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


def assert_placed(desktop, names, root=SUITE_ROOT):
    """Each of names (release paths) holds the release's bytes below root."""
    release = release_files(desktop.bench, desktop.build_dir)
    for name in names:
        with open(desktop.path(root + "\\" + name.replace("/", "\\")), "rb") as f:
            assert f.read() == release[name], name
