"""Pellwick's window seen from a test, through window_reader.exe
(tests/tools/window_reader) run in the same prefix.

    shown = read_window(bench, prefix, build_dir, "编辑器自动升级程序")
    shown["lists"]["1007"]["rows"][2] == ["状态:", ""]
    box = press_box(bench, prefix, build_dir, "询问", IDCANCEL)

The reader must have the bitness of the program whose lists it reads:
`folder` names the build ("win64" or "win32") the program came from.
"""
import json
import os
import subprocess
import tempfile
import time
import urllib.parse


IDOK = 1
IDCANCEL = 2
HTCLIENT = 1
WS_EX_TOOLWINDOW = 0x80
WS_EX_APPWINDOW = 0x40000
STATUS_LIST, TIME_LIST, TRANSFER_LIST = "1007", "1005", "1006"
DEFAULT_CAPTION = "编辑器自动升级程序"


def _encoded(caption):
    # Bytes beyond ASCII (and '%') percent-encoded: they survive any locale.
    return urllib.parse.quote(caption, safe="".join(chr(c) for c in range(0x20, 0x7F) if chr(c) != "%"))


def _reader(bench, prefix, build_dir, folder, args, wait_seconds):
    exe = os.path.join(build_dir, folder, "bin", "window_reader.exe")
    # Output into a file, not a pipe: Wine's desktop process, when this run
    # is the one that starts it, inherits the pipe and keeps it open.
    with tempfile.TemporaryFile() as out:
        try:
            proc = subprocess.run([bench.loader_for(exe), exe, *args], env=bench.env(prefix), stdout=out,
                                  stderr=subprocess.DEVNULL, timeout=wait_seconds + 60)
        except subprocess.TimeoutExpired:
            return None
        out.seek(0)
        text = out.read().decode("ascii")
    if proc.returncode != 0:
        return None
    return json.loads(text) if text.strip() else {}


def read_window(bench, prefix, build_dir, caption=DEFAULT_CAPTION, folder="win64", wait_seconds=30):
    """What the dialog shows, or None when no such dialog came in time."""
    return _reader(bench, prefix, build_dir, folder, ["read", _encoded(caption), str(int(wait_seconds * 1000))],
                   wait_seconds)


def close_window(bench, prefix, build_dir, caption=DEFAULT_CAPTION, folder="win64", wait_seconds=30):
    """Posts WM_CLOSE to the dialog, as its close command does; False when none came."""
    return _reader(bench, prefix, build_dir, folder, ["close", _encoded(caption), str(int(wait_seconds * 1000))],
                   wait_seconds) is not None


def press_box(bench, prefix, build_dir, caption, button, folder="win64", wait_seconds=30):
    """Presses a button of a message box by a message; its text and owner's
    caption, or None when no box came."""
    return _reader(bench, prefix, build_dir, folder,
                   ["box", _encoded(caption), str(button), str(int(wait_seconds * 1000))], wait_seconds)


def screenshot(bench, path, rect=None):
    """The screen, or the part of it that rect ([left, top, right, bottom]) names."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    subprocess.run(["import", "-display", bench.display, "-window", "root", path], check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if rect:
        left, top, right, bottom = rect
        subprocess.run(["/usr/bin/convert", path, "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage",
                        path], check=True, timeout=60)


def start(bench, prefix, exe):
    """Starts a program with its output thrown away (a pipe could be held
    open by Wine's desktop process, see above); wait for it with wait_exit."""
    return subprocess.Popen([bench.loader_for(exe), exe], env=bench.env(prefix), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def wait_exit(proc, seconds):
    """The exit code, or None when the process still runs after seconds."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if proc.poll() is not None:
            return proc.returncode
        time.sleep(0.2)
    return None


def run_closing_window(bench, prefix, build_dir, exe, caption=DEFAULT_CAPTION, folder="win64", timeout=120):
    """Runs the program to its end; a window it opens is closed by its close
    command (with ExitAnyway=2 that ends the run). The exit code, or None
    when it still runs after timeout seconds."""
    proc = start(bench, prefix, exe)
    deadline = time.time() + timeout
    try:
        while time.time() < deadline:
            if proc.poll() is not None:
                return proc.returncode
            close_window(bench, prefix, build_dir, caption, folder, wait_seconds=2)
            if wait_exit(proc, 3) is not None:
                return proc.returncode
        return None
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
