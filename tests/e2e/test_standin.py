"""The stand-in suite in the real suite's bitness: 32-bit "Tessaly.dll" and
"Orbinet.dll", 64-bit twins, every library registrable by the export the
registration tools call, and the stand-in registration tool in syswow64."""
import os
import subprocess

from standin import REAL_32BIT, WOW64_REGSVR32, host_path, install_standin_suite, real_bitness
from winebench import pe_machine

BUILT = [(name, "win32", "i386") for name in sorted(REAL_32BIT)] + [
    (WOW64_REGSVR32, "win32", "i386"),
    (WOW64_REGSVR32, "win64", "amd64"),
    ("Tessaly_X64.dll", "win64", "amd64"),
    ("Orbinet_x64.dll", "win64", "amd64"),
    ("zentor.exe", "win64", "amd64"),
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def exports(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], stdout=subprocess.PIPE, text=True,
                          check=True).stdout
    return dump[dump.find("[Ordinal/Name Pointer] Table"):]


def test_fixtures_are_built_in_the_real_bitness(build_dir):
    for name, build, machine in BUILT:
        path = os.path.join(build_dir, build, "fixtures", name)
        assert pe_machine(path) == machine, name
        if name.endswith(".dll"):
            # Undecorated, as regsvr32 looks it up (not _DllRegisterServer@0).
            assert "] DllRegisterServer\n" in exports(path), name


def test_installed_libraries_have_the_bitness_the_machine_allows(bench, build_dir):
    prefix = bench.new_prefix("standin")
    try:
        suite = install_standin_suite(bench, prefix, build_dir, "C:\\Brivanta", "V:5,0,7,31")
        program = host_path(prefix, suite.program)
        # Off the real bitness only where no 32-bit program starts at all.
        small = "i386" if real_bitness(bench) else "amd64"
        expected = {"Tessaly.dll": small, "Orbinet.dll": small, "Tessaly_X64.dll": "amd64", "Orbinet_x64.dll": "amd64"}
        assert {name: pe_machine(os.path.join(program, name)) for name in expected} == expected
        tool = os.path.join(prefix, "drive_c", "windows", "syswow64", "regsvr32.exe")
        stand_in = os.path.join(build_dir, "win32" if real_bitness(bench) else "win64", "fixtures", WOW64_REGSVR32)
        assert read(tool) == read(stand_in)
    finally:
        bench.discard_prefix(prefix)
