"""make demo: the main job end to end, as far as Pellwick goes today.

1. publishes a sample release (V:5,0,7,31) with pellwick-publish and verifies it;
2. serves it with the test HTTP server on 127.0.0.1;
3. installs the older stand-in suite (V:5,0,7,30) in a fresh Wine prefix, with
   the updater in its program folder and a Pellwick.ini naming that server;
4. runs the x86_64 Pellwick.exe there under Wine: the update is due, so the
   window opens; the demo reads what it shows, saves a screenshot of it
   (build/screenshots/pellwick-demo.png), closes it by its close command and
   answers the question, and prints what can be seen from outside: the
   requests it made, the control libraries it registered, the version texts.

Everything it starts (Xvfb, wineservers, the server) is stopped again, also on
failure and on Ctrl-C. Exit code 0 when every step worked.

    python3 demo/run_demo.py --build BUILD [--keep]
"""
import argparse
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
from sample_release import write_sample_release  # noqa: E402
from standin import fixtures_dir, host_path, install_standin_suite, registration_log  # noqa: E402
from winebench import WINESERVER, WineBench  # noqa: E402
from window import (IDOK, STATUS_LIST, TIME_LIST, TRANSFER_LIST, close_window, press_box, read_window,  # noqa: E402
                    screenshot, start, wait_exit)

SERVER_VERSION = "V:5,0,7,31"
INSTALLED_VERSION = "V:5,0,7,30"
SUITE_ROOT = r"C:\Brivanta"
UPDATER_FOLDER = SUITE_ROOT + r"\program\Pellwick"
PELLWICK_TIMEOUT = 90  # seconds for the window to open, and again for the program to end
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
    proc = subprocess.run([tool, "build", release, out, "--version", SERVER_VERSION, "--packages"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    if proc.returncode != 0:
        raise DemoFailed(f"pellwick-publish build: exit code {proc.returncode}\n{proc.stderr}{proc.stdout}")
    say("publish", f"pellwick-publish build RELEASE OUT --version \"{SERVER_VERSION}\" --packages: exit code 0")
    proc = subprocess.run([tool, "verify", out, "--quiet"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=120)
    verdict = proc.stdout.strip().splitlines() or ["(no output)"]
    say("verify", verdict[0])
    for line in verdict[1:]:
        say("", line)
    if proc.returncode != 0:
        raise DemoFailed(f"pellwick-publish verify: exit code {proc.returncode}\n{proc.stderr}")
    return out


def install_suite(bench, build, pellwick, server_url):
    heading(f"3. Install the stand-in suite ({INSTALLED_VERSION}) in a fresh Wine prefix")
    prefix = bench.new_prefix("demo")
    suite = install_standin_suite(bench, prefix, build, SUITE_ROOT, INSTALLED_VERSION)
    say("suite", f"{suite.program}: zentor.exe, zentor.bin, Tessaly.dll (1.0.2012.0) and 3 other control")
    say("", "libraries; the automation class registered for zentor.exe")
    updater = host_path(prefix, UPDATER_FOLDER)
    os.makedirs(updater, exist_ok=True)
    shutil.copyfile(pellwick, os.path.join(updater, "Pellwick.exe"))
    with open(os.path.join(updater, "Pellwick.ini"), "w", newline="\r\n") as ini:
        ini.write(f"[Update]\nServerUrl={server_url}\nExitAnyway=1\n")
    say("updater", UPDATER_FOLDER + r"\Pellwick.exe, Pellwick.ini: ServerUrl=" + server_url + ", ExitAnyway=1")
    return prefix


def show_window(bench, prefix, build, shot):
    shown = read_window(bench, prefix, build, wait_seconds=PELLWICK_TIMEOUT)
    if not shown:
        raise DemoFailed(f"no window within {PELLWICK_TIMEOUT} s")
    say("window", f"\"{shown['caption']}\" at {shown['rect'][:2]}, progress {shown['progress']}")
    for key in (STATUS_LIST, TIME_LIST, TRANSFER_LIST):
        say("", "   ".join(f"{label} {value}".strip() for label, value in shown["lists"][key]["rows"]))
    time.sleep(2)  # the pictures and lists are drawn a moment after the window appears
    screenshot(bench, shot, shown["rect"])
    say("screenshot", shot)


def close_by_user(bench, prefix, build):
    if not close_window(bench, prefix, build):
        raise DemoFailed("the window went away before it was closed")
    box = press_box(bench, prefix, build, "询问", IDOK)
    if not box:
        raise DemoFailed("closing asked no question although ExitAnyway is 1")
    say("closed", f"asked \"{box['text']}\", answered OK")


def run_pellwick(bench, prefix, server, served, build, shot):
    heading("4. Run Pellwick.exe under Wine (the x86_64 build; the shipped one is win32/bin/Pellwick.exe)")
    server.clear_requests()
    started = time.monotonic()
    proc = start(bench, prefix, host_path(prefix, UPDATER_FOLDER + r"\Pellwick.exe"))
    try:
        show_window(bench, prefix, build, shot)
        close_by_user(bench, prefix, build)
        if wait_exit(proc, PELLWICK_TIMEOUT) is None:
            raise DemoFailed(f"Pellwick.exe did not end within {PELLWICK_TIMEOUT} s of the close")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    say("ran", f"{time.monotonic() - started:.1f} s, exit code {proc.returncode}")

    requests = server.requests()
    for number, request in enumerate(requests):
        missing = "" if server.file_for(request.folded) else "   (not on the server: 404)"
        say("requests" if number == 0 else "", f"{request.method} {request.path}{missing}")
    if not requests:
        say("requests", "none")

    registered = [entry.split("|") for entry in registration_log(bench, prefix).split(";") if entry]
    if registered:
        say("registered", ", ".join(f"{name} (by {host})" for name, host in registered))
    else:
        say("registered", "no control library")

    with open(host_path(prefix, SUITE_ROOT + r"\productinfo.txt"), "rb") as f:
        installed = f.read().decode("latin-1")
    with open(os.path.join(served, "software", "Brivanta", "productinfo.txt"), "rb") as f:
        offered = f.read().decode("latin-1")
    say("versions", f"installed \"{installed}\", server \"{offered}\"")
    say("next", "the update sequence that the window runs comes in a later stage")
    if proc.returncode != 0:
        raise DemoFailed(f"Pellwick.exe ended with exit code {proc.returncode}")


def run(args):
    needed = check_build(args.build)
    work = tempfile.mkdtemp(prefix="pellwick-demo-")
    try:
        served = publish(needed["publish"], args.build, work)
        heading("2. Serve it")
        with HttpTestServer(served) as server:
            say("server", f"{server.url} (the test HTTP server) serving OUT, the published tree")
            bench_root = os.path.join(work, "bench")
            try:
                # The bench keeps its folder, so that every prefix in it can be
                # stopped below: one whose preparation was cut short, too.
                with WineBench(work_dir=bench_root, keep=True) as bench:
                    prefix = install_suite(bench, args.build, needed["pellwick"], server.url)
                    run_pellwick(bench, prefix, server, served, args.build,
                                 os.path.join(args.build, "screenshots", "pellwick-demo.png"))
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
