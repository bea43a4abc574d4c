"""The stand-in suite in a WineBench prefix, for end-to-end tests.

The same fixture as tests/win/support/standin_suite.h (tests/fixtures/README.md
describes the pieces and their marks), driven from the Linux side: files are
copied into the prefix's drive_c and the registry is written with `reg`.

    suite = install_standin_suite(bench, prefix, build_dir, r"C:\\Brivanta", b"V:5,0,7,31")
    ... run Pellwick.exe ...
    assert zentor_trace(bench, prefix)["served"] == 1
    assert "Tessaly.dll" in registered_controls(bench, prefix)

The class registration goes into the 32-bit registry view: that is where the
shipped 32-bit updater sees it on 64-bit Windows, and where the 64-bit test
build of the updater reads and writes it.

The libraries have the real suite's bitness wherever the bench runs 32-bit
programs (on every machine that the install step has set up):
"Tessaly.dll" (each variant) and "Orbinet.dll" are 32-bit (from
<build>/win32/fixtures), their twins "Tessaly_X64.dll" and "Orbinet_x64.dll"
64-bit. The shipped updater loads the 32-bit ones into its own process and
reads their version resource, which a 32-bit process cannot do with a 64-bit
library (error 1812 in Wine's WoW64 mode). Where the bench cannot run 32-bit
programs, every library is 64-bit, as the Windows component tests have them,
so that the x86_64 runs still go; the i686 runs fail there and say why.

The prefix also gets a stand-in registration tool in its syswow64
(tests/fixtures/standin_regsvr32.cpp), the tool that the shipped program
starts on 64-bit Windows: Wine's own 32-bit tool crashes on a 64-bit library
(in Wine's WoW64 mode), where Windows' hands it on to the 64-bit tool, as the
stand-in does. It records every start, so a test sees which tool the updater
started.
"""
import os
import re
import shutil
from dataclasses import dataclass

SUITE_CLASS = "{F85C1278-E473-4da2-88DF-3CF29A31FFD0}"
SERVER_KEY = "HKCR\\CLSID\\" + SUITE_CLASS + "\\LocalServer32"
MARKS_KEY = "HKCU\\Software\\PellwickTest"
ZENTOR_KEY = MARKS_KEY + "\\Zentor"
SWITCHES_KEY = MARKS_KEY + "\\Switches"
REGISTERED_KEY = MARKS_KEY + "\\Registered"

# Fixture file installed as "Tessaly.dll", by the variant's name.
TESSALY_VARIANTS = {
    "2011": "tessaly-2011.dll",        # product version 1.0.2011.0
    "2012": "tessaly-2012.dll",        # product version 1.0.2012.0
    "unversioned": "tessaly-unversioned.dll",
    None: None,                        # no Tessaly.dll at all
}
OTHER_CONTROLS = ("Orbinet.dll", "Tessaly_X64.dll", "Orbinet_x64.dll")
# Fixture files that the real suite has in 32 bits.
REAL_32BIT = {"tessaly-2011.dll", "tessaly-2012.dll", "tessaly-unversioned.dll", "Orbinet.dll"}
WOW64_REGSVR32 = "regsvr32-wow64.exe"


@dataclass
class StandinSuite:
    root: str        # Windows paths, as given, without a trailing backslash
    program: str
    executable: str


def fixtures_dir(build_dir):
    return os.path.join(build_dir, "win64", "fixtures")


def real_bitness(bench):
    """Whether the stand-in libraries have the real suite's bitness here."""
    return bench.wow64_problem() is None


def fixture_path(bench, build_dir, name):
    if name in REAL_32BIT and real_bitness(bench):
        return os.path.join(build_dir, "win32", "fixtures", name)
    return os.path.join(fixtures_dir(build_dir), name)


def host_path(prefix, windows_path):
    """The Linux path of a C: or Z: path of the prefix, or of a drive that a
    test mapped to a folder of its own (a link in the prefix's dosdevices)."""
    drive, _, rest = windows_path.partition(":")
    parts = [p for p in rest.split("\\") if p]
    if drive.upper() == "C":
        return os.path.join(prefix, "drive_c", *parts)
    if drive.upper() == "Z":
        return os.path.join("/", *parts)
    mapped = os.path.join(prefix, "dosdevices", drive.lower() + ":")
    if len(drive) == 1 and os.path.islink(mapped):
        return os.path.join(os.path.realpath(mapped), *parts)
    raise ValueError(f"no such drive in the prefix: {windows_path}")


def install_standin_suite(bench, prefix, build_dir, root, version_text, *, program_folder="program",
                          tessaly="2012", other_controls=True, register_class=True,
                          switches=" -nodefault -nologo"):
    """Copies zentor.exe, zentor.bin, swiftboot.exe (a copy of zentor.bin) and
    the control libraries (bitness: see above) into root\\<program_folder>\\,
    writes version_text (bytes, or str as ASCII) as root\\productinfo.txt and,
    unless told not to, registers the class with the quoted zentor.exe path
    and the switches."""
    root = root.rstrip("\\")
    suite = StandinSuite(root, root + "\\" + program_folder, root + "\\" + program_folder + "\\zentor.exe")
    program = host_path(prefix, suite.program)
    os.makedirs(program, exist_ok=True)
    copies = [("zentor.exe", "zentor.exe"), ("zentor.bin", "zentor.bin"), ("zentor.bin", "swiftboot.exe")]
    if TESSALY_VARIANTS[tessaly]:
        copies.append((TESSALY_VARIANTS[tessaly], "Tessaly.dll"))
    if other_controls:
        copies += [(name, name) for name in OTHER_CONTROLS]
    for source, target in copies:
        shutil.copyfile(fixture_path(bench, build_dir, source), os.path.join(program, target))
    install_wow64_regsvr32(bench, prefix, build_dir)
    if isinstance(version_text, str):
        version_text = version_text.encode("ascii")
    with open(host_path(prefix, root + "\\productinfo.txt"), "wb") as f:
        f.write(version_text)
    if register_class:
        register_suite_class(bench, prefix, '"' + suite.executable + '"' + switches)
    return suite


def install_wow64_regsvr32(bench, prefix, build_dir):
    """Puts the stand-in registration tool in the prefix's syswow64: its
    32-bit build where 32-bit programs run, else its 64-bit build."""
    build = "win32" if real_bitness(bench) else "win64"
    shutil.copyfile(os.path.join(build_dir, build, "fixtures", WOW64_REGSVR32),
                    os.path.join(prefix, "drive_c", "windows", "syswow64", "regsvr32.exe"))


def register_suite_class(bench, prefix, command_line, value_type="REG_SZ"):
    bench.reg(prefix, "add", SERVER_KEY, "/ve", "/t", value_type, "/d", command_line, "/f", "/reg:32")


def unregister_suite_class(bench, prefix):
    """Removes the class's key from both registry views."""
    for view in ("/reg:32", "/reg:64"):
        bench.reg(prefix, "delete", "HKCR\\CLSID\\" + SUITE_CLASS, "/f", view, check=False)


def suite_class_command(bench, prefix):
    """The class's LocalServer32 value in the 32-bit view; None without one."""
    return _values(bench, prefix, SERVER_KEY, "/reg:32").get("(Default)")


def zentor_trace(bench, prefix):
    """What zentor.exe recorded: start_count, served, command_line, module_path."""
    values = _values(bench, prefix, ZENTOR_KEY)
    return {
        "start_count": int(values.get("StartCount", "0"), 0),
        "served": int(values.get("Served", "0"), 0),
        "command_line": values.get("CommandLine", ""),
        "module_path": values.get("ModulePath", ""),
    }


def set_zentor_fails(bench, prefix, fails=True):
    """Makes every later start of zentor.exe end at once without serving."""
    bench.reg(prefix, "add", SWITCHES_KEY, "/v", "ZentorFails", "/t", "REG_DWORD", "/d", "1" if fails else "0", "/f")


def registered_controls(bench, prefix):
    """{file name: full path} of every control library registered so far."""
    return _values(bench, prefix, REGISTERED_KEY)


def registration_log(bench, prefix):
    """"<file name>|<host program>;" per registration, in order."""
    return _values(bench, prefix, MARKS_KEY).get("RegistrationLog", "")


def wow64_regsvr32_log(bench, prefix):
    """"<library file name>;" per start of the syswow64 registration tool."""
    return _values(bench, prefix, MARKS_KEY).get("Wow64Regsvr32Log", "")


def clear_standin_marks(bench, prefix):
    bench.reg(prefix, "delete", MARKS_KEY, "/f", check=False)


_VALUE_LINE = re.compile(r"^    (.+?)    (REG_[A-Z_]+)(?:    (.*))?$")


def _values(bench, prefix, key, *view):
    """The values directly in key as {name: text}; {} when the key is missing."""
    proc = bench.reg(prefix, "query", key, *view, check=False)
    if proc.returncode != 0:
        return {}
    values = {}
    headers = 0
    for line in proc.stdout.splitlines():
        if line.startswith("HKEY_"):
            headers += 1
            if headers > 1:
                break  # the listing of a subkey follows
            continue
        match = _VALUE_LINE.match(line.rstrip("\r"))
        if match:
            values[match.group(1)] = match.group(3) or ""
    return values
