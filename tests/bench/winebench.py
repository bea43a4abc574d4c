"""The Wine test bench: runs the x86_64 Windows programs of the build under
/usr/lib/wine/wine64 in throw-away prefixes, with an Xvfb display for
anything that draws a window.

    with WineBench() as bench:
        prefix = bench.new_prefix("settings")        # fresh copy of the base
        result = bench.run(prefix, exe, ["--flag"])  # subprocess.CompletedProcess
        cases = bench.run_gtest(exe)                  # GoogleTest program, own prefix

The base prefix is made once per bench (wineboot, the window and font
settings) and copied for each program, so no program sees another's
registry or files. The bench stops every wineserver it started, by prefix,
and the Xvfb it started, by its process handle; also when a test fails.

Environment: PELLWICK_WINE_BASE names an already prepared base prefix to
copy instead of making one (the test runner shares its own this way), and
PELLWICK_DISPLAY an already running display.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from http_test_server import HttpTestServer  # noqa: E402

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"


@dataclass
class CaseResult:
    program: str
    name: str
    passed: bool
    message: str = ""


def linux_to_wine(path):
    """Z: is the Linux root in every prefix."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineBench:
    def __init__(self, work_dir=None, keep=False):
        self.keep = keep
        self.root = work_dir or tempfile.mkdtemp(prefix="pellwick-bench-")
        os.makedirs(self.root, exist_ok=True)
        self.base = os.environ.get("PELLWICK_WINE_BASE")
        self.display = os.environ.get("PELLWICK_DISPLAY")
        self.xvfb = None
        self.prefixes = []
        self.counter = 0

    # -- lifetime ---------------------------------------------------------
    def __enter__(self):
        try:
            if not self.display:
                self._start_xvfb()
            if not self.base:
                self.base = os.path.join(self.root, "base")
                # Owned from here on, so that close() stops its wineserver
                # even when wineboot fails or is interrupted.
                self.prefixes.append(self.base)
                self._prepare_base(self.base)
                self.prefixes.remove(self.base)
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        for prefix in self.prefixes:
            self.stop_prefix(prefix)
        self.prefixes = []
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
            self.xvfb = None
        if not self.keep:
            shutil.rmtree(self.root, ignore_errors=True)

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        # -displayfd: Xvfb picks a free display and tells us its number.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def env(self, prefix, extra=None):
        env = dict(os.environ)
        env.update({
            "WINEPREFIX": prefix,
            "WINEDEBUG": env.get("PELLWICK_WINEDEBUG", "-all"),
            # No Mono or Gecko install prompts in a fresh prefix.
            "WINEDLLOVERRIDES": "mscoree=;mshtml=",
            "DISPLAY": self.display,
        })
        env.pop("WINEARCH", None)
        if extra:
            env.update(extra)
        return env

    def _prepare_base(self, prefix):
        env = self.env(prefix)
        subprocess.run([WINE, "wineboot", "-i"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        regs = [
            # Without a window manager Wine then draws captions itself and
            # closing a window does not stall.
            ["HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t", "REG_SZ", "/d", "N"],
            # Chinese glyphs through the font Wine maps "MS Shell Dlg" to.
            ["HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink", "/v", "Tahoma",
             "/t", "REG_MULTI_SZ", "/d", "wqy-microhei.ttc,WenQuanYi Micro Hei"],
        ]
        for args in regs:
            subprocess.run([WINE, "reg", "add", *args, "/f"], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.stop_prefix(prefix)  # flushes the registry files before copying

    # -- prefixes and programs -------------------------------------------
    def new_prefix(self, name="prefix"):
        self.counter += 1
        prefix = os.path.join(self.root, f"{self.counter:03d}-{name}")
        subprocess.run(["cp", "-a", self.base, prefix], check=True)
        self.prefixes.append(prefix)
        return prefix

    def stop_prefix(self, prefix):
        subprocess.run([WINESERVER, "-k"], env=self.env(prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def discard_prefix(self, prefix):
        self.stop_prefix(prefix)
        if prefix in self.prefixes:
            self.prefixes.remove(prefix)
        if not self.keep:
            shutil.rmtree(prefix, ignore_errors=True)

    def run(self, prefix, exe, args=(), timeout=120, env=None, cwd=None):
        return subprocess.run([WINE, exe, *args], env=self.env(prefix, env), cwd=cwd, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def popen(self, prefix, exe, args=(), env=None, cwd=None):
        return subprocess.Popen([WINE, exe, *args], env=self.env(prefix, env), cwd=cwd,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def reg(self, prefix, *args, check=True):
        return subprocess.run([WINE, "reg", *args], env=self.env(prefix), check=check, timeout=60,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")

    def run_gtest(self, exe, timeout=600):
        """Runs one GoogleTest program in a prefix of its own; returns its cases.

        The program gets a test HTTP server of its own on a fresh folder:
        PELLWICK_TEST_SERVER_URL (http://127.0.0.1:PORT) and
        PELLWICK_TEST_SERVER_ROOT (the served folder as a Z: path).

        A crash, a time-out or a missing report counts as one failed case that
        names the program, so no failure goes unreported."""
        program = os.path.basename(exe)
        prefix = self.new_prefix(os.path.splitext(program)[0])
        report = os.path.join(prefix, "gtest-report.xml")
        served = prefix + "-served"
        server = HttpTestServer(served)
        try:
            server.start()
            try:
                server_env = {"PELLWICK_TEST_SERVER_URL": server.url,
                              "PELLWICK_TEST_SERVER_ROOT": linux_to_wine(served)}
                proc = self.run(prefix, exe, [f"--gtest_output=xml:{linux_to_wine(report)}"], timeout=timeout,
                                env=server_env)
                output = (proc.stdout + proc.stderr).decode("utf-8", "replace")
                code = proc.returncode
            except subprocess.TimeoutExpired:
                return [CaseResult(program, "(whole program)", False, f"timed out after {timeout} s")]
            cases = parse_junit(report, program)
            if not cases:
                return [CaseResult(program, "(whole program)", False,
                                   f"no report; exit code {code}\n{output[-4000:]}")]
            if code != 0 and all(c.passed for c in cases):
                cases.append(CaseResult(program, "(exit code)", False, f"exit code {code}\n{output[-4000:]}"))
            return cases
        finally:
            server.stop()
            if not self.keep:
                shutil.rmtree(served, ignore_errors=True)
            self.discard_prefix(prefix)


def parse_junit(path, program):
    """Cases of a JUnit-style XML report (GoogleTest and pytest write them)."""
    if not os.path.exists(path):
        return []
    try:
        tree = ET.parse(path)
    except ET.ParseError:
        return []
    cases = []
    for case in tree.iter("testcase"):
        name = f"{case.get('classname', '')}.{case.get('name', '')}".strip(".")
        failure = case.find("failure")
        if failure is None:
            failure = case.find("error")
        skipped = case.find("skipped") is not None or case.get("result") == "skipped" or case.get("status") == "notrun"
        if skipped:
            continue
        message = ""
        if failure is not None:
            message = failure.text or failure.get("message") or ""
        cases.append(CaseResult(program, name, failure is None, message.strip()))
    return cases


def main(argv):
    """python3 winebench.py PROGRAM.exe...: runs GoogleTest programs, prints
    each failure and 'N passed, N failed', exits 1 on any failure."""
    if not argv:
        print(__doc__)
        return 2
    results = []
    with WineBench() as bench:
        for exe in argv:
            results += bench.run_gtest(exe)
    failed = [r for r in results if not r.passed]
    for r in failed:
        print(f"FAILED {r.program}: {r.name}\n{r.message}\n")
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
