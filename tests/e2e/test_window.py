"""Pellwick's window under Wine and Xvfb: the real Pellwick.exe against the
test HTTP server and the stand-in suite, read from outside by
window_reader.exe. Whether the window opens, what it shows, the hidden mode,
the close rules answered through its message boxes, a caption that cannot
be dragged, and a screenshot with the Chinese texts drawn. Every test runs
with both builds, each read by the reader of its own bitness."""
import os
import shutil
import subprocess
import sys
import time

import pytest

from conftest import ROOT
from standin import host_path, install_standin_suite
from window import (DEFAULT_CAPTION, HTCLIENT, IDCANCEL, IDOK, STATUS_LIST, TIME_LIST, TRANSFER_LIST,
                    WS_EX_APPWINDOW, WS_EX_TOOLWINDOW, close_window, press_box, read_window, screenshot, start,
                    wait_exit)


sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402

SUITE_ROOT = "C:\\Brivanta"
UPDATER_DIR = SUITE_ROOT + "\\program\\Pellwick"
VERSION_PATH = "/software/Brivanta/productinfo.txt"
INSTALLED = "V:5,0,7,30"


@pytest.fixture
def server(tmp_path):
    with HttpTestServer(str(tmp_path / "served")) as s:
        s.put_file(VERSION_PATH, "V:5,0,7,31")
        # The update sequence waits for its first list as long as the test
        # needs the window: only the version check goes through.
        s.set_rule("/software/FileList_All_Zip.xml", delay=600)
        yield s


@pytest.fixture
def prefix(bench, build_dir):
    p = bench.new_prefix("window")
    install_standin_suite(bench, p, build_dir, SUITE_ROOT, INSTALLED)
    yield p
    bench.discard_prefix(p)


def install_updater(prefix, pellwick_build, server, **settings):
    folder = host_path(prefix, UPDATER_DIR)
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, "Pellwick.exe")
    shutil.copyfile(pellwick_build.program("Pellwick.exe"), exe)
    lines = ["[Update]", f"ServerUrl={server.url}"] + [f"{key}={value}" for key, value in settings.items()]
    with open(os.path.join(folder, "Pellwick.ini"), "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    return exe


@pytest.fixture
def running(bench, prefix, pellwick_build, server):
    """Starts Pellwick.exe with the given settings and waits for its window;
    whatever still runs at the end is stopped with the prefix."""
    procs = []

    def run(**settings):
        proc = start(bench, prefix, install_updater(prefix, pellwick_build, server, **settings))
        procs.append(proc)
        return proc

    yield run
    for proc in procs:
        if proc.poll() is None:
            bench.stop_prefix(prefix)
            proc.wait(timeout=60)


class CWindow:
    """The window of the program under test, through the reader of its bitness."""

    def __init__(self, bench, prefix, build_dir, pellwick_build):
        self.bench, self.prefix, self.build_dir = bench, prefix, build_dir
        self.folder = pellwick_build.folder

    def read(self, caption=DEFAULT_CAPTION, wait_seconds=60):
        shown = read_window(self.bench, self.prefix, self.build_dir, caption, self.folder, wait_seconds)
        assert shown and shown["found"], "no window"
        return shown

    def is_open(self, proc):
        return proc.poll() is None and read_window(self.bench, self.prefix, self.build_dir, folder=self.folder,
                                                   wait_seconds=2) is not None

    def close(self):
        return close_window(self.bench, self.prefix, self.build_dir, folder=self.folder)

    def press_box(self, caption, button):
        return press_box(self.bench, self.prefix, self.build_dir, caption, button, self.folder)


@pytest.fixture
def window(bench, prefix, build_dir, pellwick_build):
    return CWindow(bench, prefix, build_dir, pellwick_build)


def test_up_to_date_server_ends_without_a_window(bench, prefix, pellwick_build, server):
    server.put_file(VERSION_PATH, INSTALLED)
    proc = start(bench, prefix, install_updater(prefix, pellwick_build, server))
    # A window would keep the program running: the dialog ends only by closing.
    assert wait_exit(proc, 120) == 0
    assert [r for r in server.requests() if r.folded == VERSION_PATH]


def test_out_of_date_server_opens_the_window(window, running):
    proc = running(ExitAnyway=2)
    shown = window.read()
    assert shown["caption"] == DEFAULT_CAPTION
    assert shown["visible"]
    assert shown["rect"][:2] == [0, 0], "the window opens at the top-left corner"
    assert shown["exstyle"] & WS_EX_APPWINDOW
    lists = shown["lists"]
    assert [row[0] for row in lists[STATUS_LIST]["rows"]] == ["本机版本:", "服务器版本:", "状态:", ""]
    assert [row[0] for row in lists[TIME_LIST]["rows"]] == ["已用时间:", "剩余时间:", "下载速度:"]
    assert [row[0] for row in lists[TRANSFER_LIST]["rows"]] == ["已传送:", "剩余:"]
    # The values are the update sequence's to write: empty until it starts a second after the window opened.
    assert all(row[1] == "" for row in lists[TRANSFER_LIST]["rows"])
    assert lists[STATUS_LIST]["rows"][2][1] in ("", "正在扫描需要更新的文件...")
    assert lists[STATUS_LIST]["widths"] == [160, 400]
    assert lists[TIME_LIST]["widths"] == [100, 500]
    assert lists[TRANSFER_LIST]["widths"] == [100, 500]
    assert {lst["background"] for lst in lists.values()} == {0xFFFFFF}
    assert shown["progress"] in (0, 5)
    assert shown["buttons"]["1"] == {"text": "确定", "visible": False, "enabled": True}
    assert shown["buttons"]["2"] == {"text": "取消", "visible": False, "enabled": False}
    assert proc.poll() is None


def test_configured_caption_replaces_the_default(window, running):
    running(ExitAnyway=2, ExeTitleName="第七病区升级")
    assert window.read("第七病区升级")["caption"] == "第七病区升级"


def test_hidden_window_has_no_taskbar_button(window, running):
    proc = running(Visible=0, ExitAnyway=2)

    def hidden(shown):
        left, top, right, bottom = shown["rect"]
        # Wine's modal loop may show the hidden dialog again, but at size 0 x 0.
        return not shown["visible"] or (right - left, bottom - top) == (0, 0)

    # The caption is set a moment before the window hides itself.
    shown = window.read()
    deadline = time.time() + 30
    while not hidden(shown) and time.time() < deadline:
        time.sleep(0.5)
        shown = window.read()
    assert hidden(shown)
    # The system keeps its own bits (the topmost state, the window edge).
    assert shown["exstyle"] & WS_EX_TOOLWINDOW
    assert not shown["exstyle"] & WS_EX_APPWINDOW
    # Still a working window: its close command ends the run.
    assert window.close()
    assert wait_exit(proc, 60) == 0


@pytest.mark.parametrize("exit_anyway, box, answer, closes", [
    (0, ("提示", "版本需要升级,不允许退出!"), IDOK, False),
    (1, ("询问", "升级并没有完成,是否确定要退出升级程序?"), IDCANCEL, False),
    (1, ("询问", "升级并没有完成,是否确定要退出升级程序?"), IDOK, True),
    (2, None, None, True),
])
def test_close_rules(window, running, exit_anyway, box, answer, closes):
    proc = running(ExitAnyway=exit_anyway)
    window.read()
    assert window.close()
    if box:
        caption, text = box
        pressed = window.press_box(caption, answer)
        assert pressed, f"no box {caption}"
        assert pressed["text"] == text
        assert pressed["owner"] == DEFAULT_CAPTION, "the box belongs to the window"
    if closes:
        # The close ends every process named pellwick.exe, this one included.
        assert wait_exit(proc, 60) == 0
    else:
        time.sleep(1)
        assert window.is_open(proc)


def test_caption_cannot_be_dragged(bench, window, running):
    running(ExitAnyway=2)
    before = window.read()
    assert before["caption_hit"] == HTCLIENT
    x, y = before["caption_point"]
    env = dict(os.environ, DISPLAY=bench.display)
    for args in (["mousemove", str(x), str(y)], ["mousedown", "1"], ["mousemove", str(x + 150), str(y + 120)],
                 ["mousemove", str(x + 200), str(y + 160)], ["mouseup", "1"]):
        subprocess.run(["xdotool", *args], env=env, check=True, timeout=30)
        time.sleep(0.3)
    after = window.read()
    assert after["rect"] == before["rect"]


def crop_of_labels(shot, shown, out):
    """The label column of the status list, cut from a screenshot."""
    left, top, right, bottom = shown["lists"][STATUS_LIST]["rect"]
    geometry = f"{150}x{bottom - top}+{left}+{top}"
    subprocess.run(["/usr/bin/convert", shot, "-crop", geometry, "+repage", out], check=True, timeout=60)
    with open(out, "rb") as f:
        return f.read()


def test_screenshot_draws_the_chinese_texts(bench, prefix, build_dir, pellwick_build, window, running, tmp_path):
    """Saves the screenshot (build/screenshots/pellwick-window-ARCH.png). The
    label column must differ from the same window drawn without the font
    link, where every Chinese character is the same empty box."""
    proc = running(ExitAnyway=2)
    shown = window.read()
    time.sleep(2)  # the pictures and lists are drawn after the dialog appears
    shot = str(tmp_path / "with-font.png")
    screenshot(bench, shot)
    with_font = crop_of_labels(shot, shown, str(tmp_path / "with-font-crop.png"))
    screenshot(bench, os.path.join(build_dir, "screenshots", f"pellwick-window-{pellwick_build.arch}.png"),
               shown["rect"])
    assert window.close()
    assert wait_exit(proc, 60) == 0

    bench.reg(prefix, "delete", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink",
              "/v", "Tahoma", "/f")
    bench.stop_prefix(prefix)
    proc = running(ExitAnyway=2)
    boxed_shown = window.read()
    time.sleep(2)
    boxed_shot = str(tmp_path / "boxes.png")
    screenshot(bench, boxed_shot)
    boxes = crop_of_labels(boxed_shot, boxed_shown, str(tmp_path / "boxes-crop.png"))
    assert with_font != boxes, "the Chinese labels are drawn as boxes"
