"""The Wine test bench: runs the Windows programs of either build in
throw-away 64-bit prefixes, with an Xvfb display for anything that draws a
window. The x86_64 programs run under /usr/lib/wine/wine64. The i686 programs
run one of two ways, as the install step set this machine up (docs/testing.md, "How
the 32-bit programs run here"):

- where the kernel runs 32-bit x86 code, wine64 runs them in its WoW64 mode,
  from Wine's 32-bit PE libraries that scripts/install-deps.sh puts in place;
- where it does not, Debian's 32-bit Wine loader (/usr/lib/wine/wine) runs
  them under qemu-i386, which a binfmt_misc rule hands every i386 program to,
  and every Wine process of the prefix, the wineserver first, carries the
  shim of tests/wine-qemu/ (LD_PRELOAD). scripts/setup-wine32-qemu.sh sets
  this up, and installs the shim only on such a machine: an installed shim
  chooses this way.

Either way a prefix made afterwards has a filled syswow64.

    with WineBench() as bench:
        prefix = bench.new_prefix("settings")        # fresh copy of the base
        result = bench.run(prefix, exe, ["--flag"])  # subprocess.CompletedProcess
        cases = bench.run_gtest(exe)                  # GoogleTest program, own prefix

The base prefix is made once per bench (wineboot, the window and font
settings, no crash dialog) and copied for each program, so no program sees
another's registry or files. The bench stops every wineserver it started, by prefix,
and the Xvfb it started, by its process handle; also when a test fails.

From the shell: `winebench.py TEST.exe...` runs GoogleTest programs,
`winebench.py --run PROGRAM.exe [ARG...]` runs any program of either build in
a fresh prefix and passes on its output and exit code.

Environment: PELLWICK_WINE_BASE names an already prepared base prefix to
copy instead of making one (the test runner shares its own this way), and
PELLWICK_DISPLAY an already running display.
"""
import fcntl
import os
import platform
import shutil
import signal
import struct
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
# Wine's 32-bit PE libraries for its WoW64 mode, put there by
# scripts/install-deps.sh where the kernel runs 32-bit code.
WOW64_LIBRARIES = "/usr/lib/x86_64-linux-gnu/wine/i386-windows"
# Where it does not, scripts/setup-wine32-qemu.sh: the 32-bit Wine loader
# and its libraries (wine32:i386), qemu-i386 and the shim. The dynamic
# loader of each process expands $LIB to its own library folder (lib/<triplet>,
# or lib32 for libc6-i386's), so one LD_PRELOAD serves the 32-bit processes
# and the 64-bit ones.
WINE32 = "/usr/lib/wine/wine"
WINE32_LIBRARIES = "/usr/lib/i386-linux-gnu/wine/i386-windows"
QEMU_I386 = "/usr/bin/qemu-i386-static"
SHIM = "/usr/local/lib/wine-qemu-shim/$LIB/wine-qemu-shim.so"
SHIM_BUILDS = ("lib/i386-linux-gnu", "lib/x86_64-linux-gnu")
BINFMT = "/proc/sys/fs/binfmt_misc"


@dataclass
class CaseResult:
    program: str
    name: str
    passed: bool
    message: str = ""
    seconds: float = 0.0


def wine_tool(name):
    """A program of Wine's own by its full path in the prefix. Given a bare
    name ("reg"), wine64 starts start.exe /exec, which looks the name up on
    the prefix's PATH and hands it to ShellExecuteEx; on a loaded machine
    that failed now and then ("ShellExecuteEx failed: Internal error",
    seen in the first test of a worker while the others booted their
    prefixes). By its path the loader runs the program itself."""
    return "C:\\windows\\system32\\" + name + ".exe"


def server_dir(prefix):
    """Where the wineserver of a prefix keeps its socket and lock. Wine names
    it by the device and inode of the prefix folder, not by its path: a
    prefix made where another was just removed may get that one's inode, and
    with it that one's wineserver if it still runs. Debian's Wine puts it in
    a temporary folder whose name the prefix's file "wineserver" holds (so
    every copy of a base prefix names the same one); upstream's in
    /tmp/.wine-UID."""
    st = os.stat(prefix)
    try:
        with open(os.path.join(prefix, "wineserver")) as f:
            parent = os.path.join("/tmp", f.read().strip())
    except OSError:
        parent = os.path.join("/tmp", f".wine-{os.getuid()}")
    return os.path.join(parent, f"server-{st.st_dev:x}-{st.st_ino:x}")


def server_pid(prefix):
    """The process id of the wineserver that serves the prefix, or None: the
    server holds a write lock on the first byte of its lock file."""
    try:
        fd = os.open(os.path.join(server_dir(prefix), "lock"), os.O_RDWR)
    except OSError:
        return None
    try:
        # struct flock: l_type, l_whence, l_start, l_len, l_pid
        query = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 1, 0)
        l_type, _, _, _, pid = struct.unpack("hhqqi4x", fcntl.fcntl(fd, fcntl.F_GETLK, query))
    finally:
        os.close(fd)
    return pid if l_type != fcntl.F_UNLCK else None


_layers_work = None


def layers_work():
    """Whether a prefix can be a copy-on-write layer over the base (an
    overlay mount: needs root, or the rights a container may withhold). A
    prefix under Wine 8 holds 1.3 GB of system libraries: copied whole for
    every test, the copies alone kept both processors busy. Checked once per
    process; PELLWICK_PREFIX_COPY=1 copies anyway."""
    global _layers_work
    if _layers_work is None:
        _layers_work = False
        if os.environ.get("PELLWICK_PREFIX_COPY") != "1" and shutil.which("mount"):
            with tempfile.TemporaryDirectory(prefix="pellwick-layer-probe-") as probe:
                for folder in ("lower", "upper", "work", "merged"):
                    os.makedirs(os.path.join(probe, folder))
                with open(os.path.join(probe, "lower", "seen"), "w") as f:
                    f.write("x")
                try:
                    mount_layer(os.path.join(probe, "lower"), probe, os.path.join(probe, "merged"))
                except (subprocess.CalledProcessError, OSError):
                    return False
                _layers_work = os.path.isfile(os.path.join(probe, "merged", "seen"))
                subprocess.run(["umount", os.path.join(probe, "merged")], check=False)
    return _layers_work


def mount_layer(base, layer, prefix):
    """prefix shows base with every change written to layer/upper: the base
    itself is never written."""
    subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                    f"lowerdir={base},upperdir={layer}/upper,workdir={layer}/work", prefix],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def linux_to_wine(path):
    """Z: is the Linux root in every prefix."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def qemu_route():
    """Whether this machine runs 32-bit programs through qemu-i386: the
    install step installs the shim only where the kernel runs no 32-bit code."""
    return all(os.path.isfile(SHIM.replace("$LIB", lib)) for lib in SHIM_BUILDS)


def qemu_rule_enabled():
    """Whether an enabled binfmt_misc rule hands i386 programs to qemu-i386."""
    try:
        with open(os.path.join(BINFMT, "status")) as f:
            if f.read().strip() != "enabled":
                return False
        names = os.listdir(BINFMT)
    except OSError:
        return False
    for name in names:
        try:
            with open(os.path.join(BINFMT, name)) as f:
                lines = f.read().splitlines()
        except OSError:
            continue
        if "enabled" in lines and f"interpreter {QEMU_I386}" in lines:
            return True
    return False


def pe_machine(path):
    """"i386" or "amd64" for a Windows program or library; None otherwise."""
    with open(path, "rb") as f:
        head = f.read(4096)
    if len(head) < 0x40 or head[:2] != b"MZ":
        return None
    offset = int.from_bytes(head[0x3C:0x40], "little")
    if head[offset:offset + 4] != b"PE\0\0":
        return None
    machine = int.from_bytes(head[offset + 4:offset + 6], "little")
    return {0x14C: "i386", 0x8664: "amd64"}.get(machine)


class WineBench:
    def __init__(self, work_dir=None, keep=False, display=None, base=None):
        """display: an X display to use (PELLWICK_DISPLAY wins); none: a private Xvfb.
        base: a prepared base prefix to copy (PELLWICK_WINE_BASE wins); none: one of its own."""
        self.keep = keep
        self.root = work_dir or tempfile.mkdtemp(prefix="pellwick-bench-")
        os.makedirs(self.root, exist_ok=True)
        self.base = os.environ.get("PELLWICK_WINE_BASE") or base
        self.display = os.environ.get("PELLWICK_DISPLAY") or display
        self.xvfb = None
        self.prefixes = []
        self.counter = 0
        self.qemu = qemu_route()
        self._wow64_problem = None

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
            self._unlayer(prefix)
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
            # No Mono or Gecko install prompts in a fresh prefix. No menu
            # builder: it would put the tests' shortcuts into this machine's
            # menus, and it holds a new shortcut open while it reads it.
            "WINEDLLOVERRIDES": "mscoree=;mshtml=;winemenubuilder.exe=d",
            "DISPLAY": self.display,
        })
        env.pop("WINEARCH", None)
        if self.qemu:
            # In every Wine process: the wineserver needs it as much as the
            # 32-bit programs, and is started by whichever comes first.
            preload = env.get("LD_PRELOAD", "").split()
            if SHIM not in preload:
                env["LD_PRELOAD"] = " ".join([SHIM, *preload])
        if extra:
            env.update(extra)
        return env

    def _prepare_base(self, prefix):
        env = self.env(prefix)
        subprocess.run([WINE, wine_tool("wineboot"), "-i"], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        regs = [
            # Without a window manager Wine then draws captions itself and
            # closing a window does not stall.
            ["HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/t", "REG_SZ", "/d", "N"],
            # Chinese glyphs through the font Wine maps "MS Shell Dlg" to.
            ["HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink", "/v", "Tahoma",
             "/t", "REG_MULTI_SZ", "/d", "wqy-microhei.ttc,WenQuanYi Micro Hei"],
            # A crash prints its backtrace instead of opening a modal window
            # that no one answers, so the test fails at once.
            ["HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0"],
        ]
        for args in regs:
            subprocess.run([WINE, wine_tool("reg"), "add", *args, "/f"], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.stop_prefix(prefix)  # flushes the registry files before copying
        # Every copy is used at once and in parallel: the base must be whole,
        # its boot ended (else each copy would boot again on its first
        # program) and the settings above on disk.
        with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            flushed = '"ShowCrashDialog"=dword:00000000' in f.read()
        if not os.path.isfile(os.path.join(prefix, ".update-timestamp")) or not flushed:
            raise RuntimeError(f"the base prefix {prefix} is not whole after wineboot")

    # -- prefixes and programs -------------------------------------------
    def new_prefix(self, name="prefix", keep_running=True):
        """A copy of the base prefix, stopped and removed by discard_prefix
        or when the bench closes. keep_running: see keep_running()."""
        self.counter += 1
        prefix = os.path.join(self.root, f"{self.counter:03d}-{name}")
        if self.keep or not layers_work():
            subprocess.run(["cp", "-a", self.base, prefix], check=True)
        else:
            layer = prefix + ".layer"
            for folder in (prefix, layer + "/upper", layer + "/work"):
                os.makedirs(folder)
            mount_layer(self.base, layer, prefix)
        self.prefixes.append(prefix)
        # Every prefix this bench removes has had its server stopped first
        # (stop_prefix), so a server found here belongs to a prefix that
        # someone removed while it ran: this prefix would share it.
        stale = server_pid(prefix)
        if stale is not None:
            raise RuntimeError(f"the new prefix {prefix} has the inode of a removed prefix whose wineserver "
                               f"(process {stale}) still runs: its programs would run in that prefix")
        if keep_running:
            self.keep_running(prefix)
        return prefix

    def keep_running(self, prefix):
        """Keeps the prefix's wineserver and Wine's own background programs
        running until the prefix is stopped. Otherwise they end a few seconds
        after each program, and every program started there boots the prefix
        afresh (about 4 s, against under 1 s). They are started here with no
        pipes of ours, so that none inherits a later program's output pipe."""
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = self.env(prefix)
        subprocess.run([WINESERVER, "-p"], env=env, check=True, timeout=60, **quiet)
        # The prefix is ready once a program has started and ended there:
        # the tests' first Wine step must not be the one that finds it is not.
        proc = subprocess.run([WINE, wine_tool("cmd"), "/c", "exit", "7"], env=env, timeout=120, **quiet)
        if proc.returncode != 7:
            raise RuntimeError(f"the prefix {prefix} is not ready: a first program there ended with "
                               f"{proc.returncode}, not 7")

    def stop_prefix(self, prefix, timeout=60):
        """Stops the prefix's wineserver and every Wine process of it, and
        returns once that server has ended: `wineserver -k` gives up waiting
        after about ten seconds, and a server still alive when its prefix is
        removed would serve the next prefix that gets the same inode."""
        if not os.path.isdir(prefix):
            return
        subprocess.run([WINESERVER, "-k"], env=self.env(prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while (pid := server_pid(prefix)) is not None:
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                deadline = time.monotonic() + timeout
            time.sleep(0.05)

    def discard_prefix(self, prefix):
        self.stop_prefix(prefix)
        self._unlayer(prefix)
        if prefix in self.prefixes:
            self.prefixes.remove(prefix)
        if not self.keep:
            shutil.rmtree(prefix, ignore_errors=True)
            shutil.rmtree(prefix + ".layer", ignore_errors=True)

    def _unlayer(self, prefix):
        """Unmounts a layered prefix (its server stopped first); its own
        files stay in its layer until the prefix is removed."""
        if os.path.ismount(prefix):
            if subprocess.run(["umount", prefix], stderr=subprocess.DEVNULL).returncode != 0:
                subprocess.run(["umount", "-l", prefix], check=True)

    def runs_32bit(self, prefix=None):
        """Whether the prefix (the base by default) can start i686 programs."""
        return os.path.exists(os.path.join(prefix or self.base, "drive_c", "windows", "syswow64", "kernel32.dll"))

    def wow64_problem(self):
        """None when i686 programs start in this bench's prefixes, else why
        not (the install step has not set them up, or they fail here)."""
        if self._wow64_problem is None:
            self._wow64_problem = self._probe_wow64() or ""
        return self._wow64_problem or None

    def _probe_wow64(self):
        if self.qemu:
            for path, what in ((WINE32, "Debian's 32-bit Wine (wine32:i386)"), (QEMU_I386, "qemu-user-static")):
                if not os.access(path, os.X_OK):
                    return f"{what} is not installed ({path} is missing): run scripts/install-deps.sh"
            if not qemu_rule_enabled():
                return f"no enabled binfmt_misc rule hands i386 programs to {QEMU_I386}: run scripts/install-deps.sh"
            libraries = WINE32_LIBRARIES
        elif os.path.exists(os.path.join(WOW64_LIBRARIES, "kernel32.dll")):
            libraries = WOW64_LIBRARIES
        else:
            return f"Wine's 32-bit PE libraries are not in {WOW64_LIBRARIES}: run scripts/install-deps.sh"
        if self.runs_32bit():
            return None
        # wineboot fills syswow64 from a 32-bit process; see whether any
        # 32-bit program starts, taking one of Wine's own.
        hostname = os.path.join(libraries, "hostname.exe")
        prefix = self.new_prefix("wow64-probe")
        try:
            proc = subprocess.run([self.loader_for(hostname), hostname], env=self.env(prefix),
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        finally:
            self.discard_prefix(prefix)
        if proc.returncode == 0:
            return ("the base prefix has no syswow64 although 32-bit programs start: it was made before "
                    "scripts/install-deps.sh set them up")
        how = "through qemu-i386 and the shim" if self.qemu else "in Wine's WoW64 mode"
        output = proc.stdout.decode("utf-8", "replace").strip()[-1000:]
        return (f"Wine's own 32-bit hostname.exe does not start {how} (exit code {proc.returncode}; kernel "
                f"{platform.release()}) and wineboot leaves syswow64 empty: {output}")

    def loader_for(self, exe):
        """The Wine loader that starts exe (a Linux path): the 32-bit one for
        an i686 program where qemu-i386 runs them, else wine64."""
        if self.qemu and os.path.isfile(exe) and pe_machine(exe) == "i386":
            return WINE32
        return WINE

    def _check_startable(self, prefix, exe):
        if os.path.isfile(exe) and pe_machine(exe) == "i386" and not self.runs_32bit(prefix):
            why = self.wow64_problem() or f"the prefix {prefix} has no syswow64"
            raise RuntimeError(f"{exe} is an i686 program and cannot start here: {why}")

    def run(self, prefix, exe, args=(), timeout=120, env=None, cwd=None):
        self._check_startable(prefix, exe)
        return subprocess.run([self.loader_for(exe), exe, *args], env=self.env(prefix, env), cwd=cwd,
                              timeout=timeout, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def popen(self, prefix, exe, args=(), env=None, cwd=None):
        self._check_startable(prefix, exe)
        return subprocess.Popen([self.loader_for(exe), exe, *args], env=self.env(prefix, env), cwd=cwd,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def reg(self, prefix, *args, check=True):
        # Output through files, not pipes: a Wine background program that reg
        # happens to start inherits the handles, and a pipe would then stay
        # open after reg itself has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run([WINE, wine_tool("reg"), *args], env=self.env(prefix), timeout=60, stdout=out,
                                  stderr=err)
            out.seek(0)
            err.seek(0)
            stdout = out.read().decode("utf-8", "replace")
            stderr = err.read().decode("utf-8", "replace")
        result = subprocess.CompletedProcess(proc.args, proc.returncode, stdout, stderr)
        if check and result.returncode != 0:
            # What the prefix was like, so that a failure names its cause.
            raise RuntimeError(f"reg {' '.join(args)} exited {result.returncode} in {prefix} "
                               f"(its wineserver: {server_pid(prefix) or 'none'}): {stdout.strip()} {stderr.strip()}")
        return result

    def run_gtest(self, exe, timeout=600):
        """Runs one GoogleTest program in a prefix of its own; returns its cases.

        The program gets a test HTTP server of its own on a fresh folder:
        PELLWICK_TEST_SERVER_URL (http://127.0.0.1:PORT) and
        PELLWICK_TEST_SERVER_ROOT (the served folder as a Z: path).

        A crash, a time-out or a missing report counts as one failed case that
        names the program, so no failure goes unreported."""
        program = os.path.basename(exe)
        # One program per prefix: nothing to gain from keeping it running.
        prefix = self.new_prefix(os.path.splitext(program)[0], keep_running=False)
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
        try:
            seconds = float(case.get("time") or 0)
        except ValueError:
            seconds = 0.0
        cases.append(CaseResult(program, name, failure is None, message.strip(), seconds))
    return cases


def run_program(argv):
    """Runs one program with its arguments in a fresh prefix; its output goes
    to ours and its exit code (modulo 256) becomes ours."""
    with WineBench() as bench:
        prefix = bench.new_prefix(os.path.splitext(os.path.basename(argv[0]))[0])
        proc = bench.run(prefix, argv[0], argv[1:], timeout=600)
    sys.stdout.buffer.write(proc.stdout)
    sys.stderr.buffer.write(proc.stderr)
    return proc.returncode


def main(argv):
    """python3 winebench.py PROGRAM.exe...: runs GoogleTest programs, prints
    each failure and 'N passed, N failed', exits 1 on any failure.
    python3 winebench.py --run PROGRAM.exe [ARG...]: runs any one program."""
    if not argv:
        print(__doc__)
        return 2
    if argv[0] == "--run":
        if len(argv) < 2:
            print(__doc__)
            return 2
        return run_program(argv[1:])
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
