"""make demo: the main job end to end.

1. makes a release key pair, publishes a sample release (V:5,0,7,31) in
   package mode with pellwick-publish, signed with that key, and verifies it
   and its signature;
2. serves it with the test HTTP server on 127.0.0.1;
3. installs the older stand-in suite (V:5,0,7,30) in a fresh Wine prefix, with
   the updater in its program folder, a Pellwick.ini naming that server and
   the public release key beside it;
4. runs the x86_64 Pellwick.exe there under Wine (on the user's display when
   there is one, else on Xvfb): the update is due, so the window opens and
   runs the whole update. The demo saves a screenshot of the window at work
   and one with its final message box, answers that box, and prints what
   happened: the versions, the files replaced, added and left unchanged, the
   release signature as the updater checked it, the control libraries
   registered, the time taken.

Everything it starts (Xvfb, wineservers, the server) is stopped again, also on
failure and on Ctrl-C. Exit code 0 when every step worked.

    python3 demo/run_demo.py --build BUILD [--keep]
"""
import argparse
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

from http_test_server import HttpTestServer  # noqa: E402
from sample_release import INSTALLED_DATA_FILES, INSTALLED_TESSALY, write_sample_release  # noqa: E402
from standin import fixtures_dir, host_path, install_standin_suite, registration_log  # noqa: E402
from winebench import WINESERVER, WineBench  # noqa: E402
from window import IDOK, STATUS_LIST, TIME_LIST, TRANSFER_LIST, press_box, read_window, screenshot, start  # noqa: E402

SERVER_VERSION = "V:5,0,7,31"
INSTALLED_VERSION = "V:5,0,7,30"
SUITE_ROOT = r"C:\Brivanta"
UPDATER_FOLDER = SUITE_ROOT + r"\program\Pellwick"
WORK_FOLDER = r"C:\E198EAB7"
PELLWICK_TIMEOUT = 180  # seconds for the window to open, and again for the update to end
# The server holds these for a moment, as a busy LAN would, so that the window
# can be seen at work.
SLOW_FILES = ("program/forms/admission.xml", "templates/discharge summary.txt")
SLOW_SECONDS = 3
SUCCESS_DETAIL = "更新成功,启动Office服务成功!"
STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class DemoFailed(Exception):
    pass


def say(label, text=""):
    print(f"  {label:<13}{text}", flush=True)


def heading(text):
    print(text, flush=True)


def check_build(build):
    needed = {
        "publish": os.path.join(build, "native", "bin", "pellwick-publish"),
        "pellwick": os.path.join(build, "win64", "bin", "Pellwick.exe"),
        "fixtures": os.path.join(fixtures_dir(build), "zentor.exe"),
    }
    missing = [path for path in needed.values() if not os.path.exists(path)]
    if missing:
        raise DemoFailed("not built: " + ", ".join(missing) + f" (run: make build BUILD={build})")
    return needed


def publish(tool, build, work):
    heading(f"1. Publish a sample release ({SERVER_VERSION})")
    release = os.path.join(work, "release")
    out = os.path.join(work, "server")
    names = write_sample_release(release, fixtures_dir(build))
    listing = textwrap.wrap(", ".join(name.replace("/", "\\") for name in names), 84)
    say("release", f"{len(names)} files: {listing[0]}")
    for line in listing[1:]:
        say("", line)
    keys = os.path.join(work, "keys")
    proc = subprocess.run([tool, "keygen", keys], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          timeout=120)
    if proc.returncode != 0:
        raise DemoFailed(f"pellwick-publish keygen: exit code {proc.returncode}\n{proc.stderr}{proc.stdout}")
    say("keygen", "pellwick-publish keygen KEYS: release-signing.key (private), release-signing.pub")
    proc = subprocess.run([tool, "build", release, out, "--version", SERVER_VERSION, "--packages",
                           "--sign", os.path.join(keys, "release-signing.key"), "--valid-days", "30"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    if proc.returncode != 0:
        raise DemoFailed(f"pellwick-publish build: exit code {proc.returncode}\n{proc.stderr}{proc.stdout}")
    say("publish", f"pellwick-publish build RELEASE OUT --version \"{SERVER_VERSION}\" --packages")
    say("", "--sign KEYS/release-signing.key --valid-days 30: exit code 0")
    proc = subprocess.run([tool, "verify", out, "--key", os.path.join(keys, "release-signing.pub"), "--quiet"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    verdict = proc.stdout.strip().splitlines() or ["(no output)"]
    say("verify", verdict[0])
    for line in verdict[1:]:
        say("", line)
    if proc.returncode != 0:
        raise DemoFailed(f"pellwick-publish verify: exit code {proc.returncode}\n{proc.stderr}")
    return out, os.path.join(keys, "release-signing.pub")


def install_suite(bench, build, pellwick, server_url, public_key):
    heading(f"3. Install the stand-in suite ({INSTALLED_VERSION}) in a fresh Wine prefix")
    prefix = bench.new_prefix("demo")
    suite = install_standin_suite(bench, prefix, build, SUITE_ROOT, INSTALLED_VERSION, tessaly=INSTALLED_TESSALY)
    say("suite", f"{suite.program}: zentor.exe, zentor.bin, Tessaly.dll (1.0.{INSTALLED_TESSALY}.0) and 3 other")
    say("", "control libraries; the automation class registered for zentor.exe")
    for name, data in INSTALLED_DATA_FILES.items():
        path = host_path(prefix, SUITE_ROOT + "\\" + name.replace("/", "\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        # An hour old, so that a file the update rewrites shows by its time.
        os.utime(path, (time.time() - 3600, time.time() - 3600))
    say("", "data files: " + ", ".join(name.replace("/", "\\") for name in INSTALLED_DATA_FILES))
    updater = host_path(prefix, UPDATER_FOLDER)
    os.makedirs(updater, exist_ok=True)
    shutil.copyfile(pellwick, os.path.join(updater, "Pellwick.exe"))
    shutil.copyfile(public_key, os.path.join(updater, "release-signing.pub"))
    settings = {"ServerUrl": server_url, "NeedWarning": 1, "MultithreadMode": 1, "LogFile": "pellwick.log"}
    with open(os.path.join(updater, "Pellwick.ini"), "w", newline="\r\n") as ini:
        ini.write("[Update]\n" + "".join(f"{key}={value}\n" for key, value in settings.items()))
    say("updater", UPDATER_FOLDER + r"\Pellwick.exe, Pellwick.ini: " +
        ", ".join(f"{key}={value}" for key, value in settings.items()))
    say("", "release-signing.pub beside it: the desktop takes only what that key signed")
    return prefix


def snapshot(folder):
    """Relative path -> (MD5, modification time) of every file below folder."""
    files = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                digest = hashlib.md5(f.read()).hexdigest()
            files[os.path.relpath(path, folder).replace(os.sep, "\\")] = (digest, os.stat(path).st_mtime_ns)
    return files


def show_window(shown):
    say("window", f"\"{shown['caption']}\" at {shown['rect'][:2]}, progress {shown['progress']}")
    for key in (STATUS_LIST, TIME_LIST, TRANSFER_LIST):
        say("", "   ".join(f"{label} {value}".strip() for label, value in shown["lists"][key]["rows"]))


def detail_row(shown):
    return shown["lists"][STATUS_LIST]["rows"][3][1] if shown and shown.get("found") else None


def watch_update(bench, prefix, build, shots):
    """Screenshots of the window at work and at its end; the final box's text."""
    shown = read_window(bench, prefix, build, wait_seconds=PELLWICK_TIMEOUT)
    if not shown:
        raise DemoFailed(f"no window within {PELLWICK_TIMEOUT} s")
    time.sleep(1.5)  # the pictures and lists are drawn a moment after the window appears
    shown = read_window(bench, prefix, build, wait_seconds=5) or shown
    screenshot(bench, shots[0], shown["rect"])
    heading("   at work:")
    show_window(shown)
    say("screenshot", shots[0])

    deadline = time.monotonic() + PELLWICK_TIMEOUT
    while detail_row(shown) != SUCCESS_DETAIL and time.monotonic() < deadline:
        time.sleep(0.5)
        shown = read_window(bench, prefix, build, wait_seconds=5) or shown
    heading("   at the end:")
    show_window(shown)
    screenshot(bench, shots[1])
    say("screenshot", shots[1] + " (the whole screen, with the final message box)")
    box = press_box(bench, prefix, build, "提示", IDOK, wait_seconds=PELLWICK_TIMEOUT)
    if not box:
        raise DemoFailed("the update ended without its final message box: " + str(detail_row(shown)))
    say("message box", "\"" + box["text"].replace("\r\n", " ").strip() + "\", answered OK")
    return box["text"]


def report_files(before, after):
    replaced = sorted(name for name in before if name in after and before[name][0] != after[name][0])
    added = sorted(name for name in after if name not in before)
    unchanged = sorted(name for name in before if after.get(name) == before[name])
    say("replaced", ", ".join(replaced) or "none")
    say("added", ", ".join(added) or "none")
    say("unchanged", f"{len(unchanged)} files, not rewritten (same content and modification time): " +
        ", ".join(unchanged))
    return replaced, added


def run_pellwick(bench, prefix, server, build, shots):
    heading("4. Run Pellwick.exe under Wine (the x86_64 build; the shipped one is win32/bin/Pellwick.exe)")
    for name in SLOW_FILES:
        server.set_rule("/software/BrivantaAll/" + name + ".zip", delay=SLOW_SECONDS)
    say("server", f"holds {len(SLOW_FILES)} packages {SLOW_SECONDS} s each, as a busy LAN would, "
        "so that the window can be seen at work")
    server.clear_requests()
    suite = host_path(prefix, SUITE_ROOT)
    before = snapshot(suite)
    started = time.monotonic()
    proc = start(bench, prefix, host_path(prefix, UPDATER_FOLDER + r"\Pellwick.exe"))
    try:
        box = watch_update(bench, prefix, build, shots)
        try:
            code = proc.wait(PELLWICK_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise DemoFailed(f"Pellwick.exe did not end within {PELLWICK_TIMEOUT} s of its final box")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    took = time.monotonic() - started

    heading("5. What happened")
    with open(host_path(prefix, SUITE_ROOT + r"\productinfo.txt"), "rb") as f:
        installed = f.read().decode("latin-1")
    say("versions", f"{INSTALLED_VERSION} before, \"{installed}\" now (the server offers {SERVER_VERSION})")
    replaced, added = report_files(before, snapshot(suite))
    requests = server.requests()
    say("requests", f"{len(requests)}: " + ", ".join(request.path for request in requests))
    say("connections", f"{server.connections()} TCP connection(s) carried them, kept alive and reused")
    registered = [entry.split("|") for entry in registration_log(bench, prefix).split(";") if entry]
    with open(host_path(prefix, UPDATER_FOLDER + r"\pellwick.log"), "rb") as f:
        checked = [line.split("] ", 1)[1] for line in f.read().decode("utf-8").splitlines()
                   if "] release: manifest of" in line]
    say("signature", (checked[0] + ", checked before anything else was fetched") if checked else "NOT checked")
    say("registered", ", ".join(f"{name} (by {host})" for name, host in registered) or "no control library")
    say("work folder", WORK_FOLDER + (" still there" if os.path.exists(host_path(prefix, WORK_FOLDER))
                                       else " removed"))
    say("time", f"{took:.1f} s from start to exit (exit code {code}), with the {SLOW_SECONDS} s holds")
    if code != 0 or installed != SERVER_VERSION or "更新成功" not in box or not replaced or not added:
        raise DemoFailed("the suite was not updated")
    if not checked or [r.folded for r in requests[:2]] != ["/software/release-manifest.txt",
                                                            "/software/release-manifest.sig"]:
        raise DemoFailed("the release's signature was not checked first")


def run(args):
    needed = check_build(args.build)
    work = tempfile.mkdtemp(prefix="pellwick-demo-")
    try:
        served, public_key = publish(needed["publish"], args.build, work)
        heading("2. Serve it")
        with HttpTestServer(served) as server:
            say("server", f"{server.url} (the test HTTP server) serving OUT, the published tree")
            bench_root = os.path.join(work, "bench")
            try:
                # The bench keeps its folder, so that every prefix in it can be
                # stopped below: one whose preparation was cut short, too.
                with WineBench(work_dir=bench_root, keep=True, display=os.environ.get("DISPLAY")) as bench:
                    prefix = install_suite(bench, args.build, needed["pellwick"], server.url, public_key)
                    shots = [os.path.join(args.build, "screenshots", f"pellwick-demo-{stage}.png")
                             for stage in ("at-work", "done")]
                    run_pellwick(bench, prefix, server, args.build, shots)
            finally:
                stop_prefixes(bench_root)
    finally:
        if args.keep:
            print(f"kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def stop_prefixes(bench_root):
    """Stops the wineserver of every prefix below bench_root, by its prefix."""
    if not os.path.isdir(bench_root):
        return
    for name in sorted(os.listdir(bench_root)):
        prefix = os.path.join(bench_root, name)
        if os.path.isdir(prefix):
            env = dict(os.environ, WINEPREFIX=prefix)
            subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def interrupt(signum, frame):
    # One interruption is enough: the clean-up that follows runs undisturbed.
    for sig in STOP_SIGNALS:
        signal.signal(sig, signal.SIG_IGN)
    raise KeyboardInterrupt


def main(argv):
    parser = argparse.ArgumentParser(description="Shows Pellwick's main job end to end.")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="build folder (default: build)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (release, server, prefix)")
    args = parser.parse_args(argv)
    args.build = os.path.abspath(args.build)
    # Ctrl-C, and a demo terminated or hung up on, clean up alike.
    for sig in STOP_SIGNALS:
        signal.signal(sig, interrupt)
    started = time.monotonic()
    print("Pellwick demo: an installed suite, a newer release on a local server, the updater run against it",
          flush=True)
    try:
        run(args)
    except KeyboardInterrupt:
        print("demo interrupted; everything it started is stopped", flush=True)
        return 130
    except DemoFailed as failure:
        print(f"demo FAILED: {failure}", flush=True)
        return 1
    except Exception:  # a broken step of the demo itself: show where
        traceback.print_exc()
        print("demo FAILED", flush=True)
        return 1
    print(f"demo done in {time.monotonic() - started:.0f} s: every step worked", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
