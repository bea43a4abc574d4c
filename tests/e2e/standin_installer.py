"""The installer-based earlier version for end-to-end tests: its entry in the
list of installed programs and the recording installer stand-in
(tests/fixtures/README.md; the C++ side is tests/win/support/standin_installer.h).

    register_full_version(bench, prefix, "{6C1A3A60-0B1E-4D5C-9E55-0A5D2B7C1F01}")
    place_installer_standin(bench, prefix, build_dir)  # in place of the system's installer
    ... run Pellwick.exe ...
    assert "msiexec.exe\" /x {6C1A" in installer_trace(bench, prefix)["command_line"]

Pellwick starts the system's "msiexec.exe" by its full path in the system
folder of the shipped program's view (syswow64 on 64-bit Windows), never by
name, so the stand-in takes that place in the test's own prefix.
"""
import os
import shutil

from standin import MARKS_KEY, SWITCHES_KEY, _values, fixtures_dir, host_path

FULL_VERSION_NAME = "Solvane Office 医疗版 5.0"
UNINSTALL_LIST = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
INSTALLER_KEY = MARKS_KEY + "\\Installer"


def register_full_version(bench, prefix, product_code, display_name=FULL_VERSION_NAME):
    """Writes the entry where the shipped 32-bit updater reads it on 64-bit
    Windows (the 32-bit view), through a UTF-16 .reg file so that the display
    name reaches the registry whatever the locale."""
    text = ("Windows Registry Editor Version 5.00\r\n\r\n"
            f"[{UNINSTALL_LIST}\\{product_code}]\r\n"
            f"\"DisplayName\"=\"{display_name}\"\r\n")
    reg_file = host_path(prefix, "C:\\full-version.reg")
    with open(reg_file, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    bench.reg(prefix, "import", "C:\\full-version.reg", "/reg:32")
    os.remove(reg_file)


def place_installer_standin(bench, prefix, build_dir, folder=None):
    """Copies the recording "msiexec.exe" into a folder of the prefix; by
    default in place of the system's installer, in both system folders, with
    Wine told to run that file rather than its own program of that name."""
    folders = [folder] if folder else ["C:\\windows\\system32", "C:\\windows\\syswow64"]
    for each in folders:
        target = host_path(prefix, each.rstrip("\\") + "\\msiexec.exe")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(fixtures_dir(build_dir), "msiexec.exe"), target)
    if not folder:
        bench.reg(prefix, "add", "HKCU\\Software\\Wine\\DllOverrides", "/v", "msiexec.exe", "/t", "REG_SZ",
                  "/d", "native", "/f")


def set_installer_millis(bench, prefix, millis):
    bench.reg(prefix, "add", SWITCHES_KEY, "/v", "InstallerMillis", "/t", "REG_DWORD", "/d", str(millis), "/f")


def installer_trace(bench, prefix):
    """What the stand-in recorded: start_count, end_count, command_line, module_path."""
    values = _values(bench, prefix, INSTALLER_KEY)
    return {
        "start_count": int(values.get("StartCount", "0"), 0),
        "end_count": int(values.get("EndCount", "0"), 0),
        "command_line": values.get("CommandLine", ""),
        "module_path": values.get("ModulePath", ""),
    }
