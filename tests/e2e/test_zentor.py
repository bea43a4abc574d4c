"""Zentor.exe under Wine: its switches, what it writes to the registry, and
its run mode, for both builds. Wine ignores per-user class registrations when
it activates a server, so everything is checked in the registry, in the view
the build's program writes (the 32-bit view for the shipped i686 build)."""
import os
import shutil

import pytest

from standin import host_path

SUITE_CLASS = "{F85C1278-E473-4da2-88DF-3CF29A31FFD0}"
USER_CLASS_KEY = "HKCU\\Software\\Classes\\CLSID\\" + SUITE_CLASS
APP_ID_KEY = "HKCR\\AppID\\{3DA3043C-9312-4D0E-89D7-EC34FFE7A74D}"
TYPE_LIB_KEY = "HKCR\\TypeLib\\{0EB4186C-AE25-4888-AC3E-C8CFB6B6CAEA}\\1.0"
# A folder with blanks, where the stub stands in for the suite's executable.
PROGRAM = r"C:\Program Files\Brivanta Suite\Program"
STUB = PROGRAM + r"\zentor.exe"


@pytest.fixture
def prefix(bench, pellwick_build):
    prefix = bench.new_prefix("zentor")
    target = host_path(prefix, STUB)
    os.makedirs(os.path.dirname(target))
    shutil.copy(pellwick_build.program("Zentor.exe"), target)
    yield prefix
    bench.discard_prefix(prefix)


@pytest.fixture
def view(pellwick_build):
    """reg's switch for the view the stub writes, and the type library's
    platform subkey."""
    return ("/reg:32", "win32") if pellwick_build.arch == "i686" else ("/reg:64", "win64")


def run_stub(bench, prefix, *args):
    return bench.run(prefix, host_path(prefix, STUB), args, timeout=60).returncode


def value(bench, prefix, view, key, name=None):
    """The string value, or None when the key or value is missing."""
    args = ["query", key] + (["/v", name] if name else ["/ve"]) + [view[0]]
    result = bench.reg(prefix, *args, check=False)
    if result.returncode != 0:
        return None
    for line in result.stdout.splitlines():
        if "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return None


def key_exists(bench, prefix, view, key):
    return bench.reg(prefix, "query", key, view[0], check=False).returncode == 0


SERVICE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\Zentor"


def test_registration_switches_register_the_class_for_the_user(bench, prefix, view):
    for args in [("/regserver",), ("-RegServer",), ("/REGSERVERPERUSER",), ("/regserver", "-nodefault", "/UnregServer")]:
        bench.reg(prefix, "delete", USER_CLASS_KEY, "/f", view[0], check=False)
        assert run_stub(bench, prefix, *args) == 0, args
        assert value(bench, prefix, view, USER_CLASS_KEY) == "Brivanta Service Manager (Ver 1.0)", args
        assert value(bench, prefix, view, USER_CLASS_KEY + "\\LocalServer32") == f'"{STUB}" -nodefault', args


def test_registration_writes_the_app_id_and_the_type_library(bench, prefix, view):
    bench.reg(prefix, "add", APP_ID_KEY, "/v", "LocalService", "/d", "Zentor", "/f", view[0])
    assert run_stub(bench, prefix, "/regserver") == 0
    assert key_exists(bench, prefix, view, APP_ID_KEY)
    assert value(bench, prefix, view, APP_ID_KEY, "LocalService") is None
    # Wine writes a per-user type library registration machine-wide.
    assert key_exists(bench, prefix, view, TYPE_LIB_KEY)
    assert value(bench, prefix, view, TYPE_LIB_KEY + "\\409\\" + view[1]).lower() == STUB.lower()


def test_second_registration_replaces_the_whole_class_subtree(bench, prefix, view):
    assert run_stub(bench, prefix, "/regserver") == 0
    bench.reg(prefix, "add", USER_CLASS_KEY + "\\Stale\\Deeper", "/ve", "/d", "old", "/f", view[0])
    bench.reg(prefix, "add", USER_CLASS_KEY + "\\LocalServer32", "/v", "Extra", "/d", "old", "/f", view[0])
    assert run_stub(bench, prefix, "/regserver") == 0
    assert not key_exists(bench, prefix, view, USER_CLASS_KEY + "\\Stale")
    assert value(bench, prefix, view, USER_CLASS_KEY + "\\LocalServer32", "Extra") is None
    assert value(bench, prefix, view, USER_CLASS_KEY + "\\LocalServer32") == f'"{STUB}" -nodefault'


def test_unregistration_removes_the_class_and_keeps_clsid(bench, prefix, view):
    assert run_stub(bench, prefix, "/regserver") == 0
    assert run_stub(bench, prefix, "/unregserver") == 0
    assert not key_exists(bench, prefix, view, USER_CLASS_KEY)
    assert key_exists(bench, prefix, view, "HKCU\\Software\\Classes\\CLSID")
    assert not key_exists(bench, prefix, view, TYPE_LIB_KEY)


def test_start_without_switches_ends_at_once(bench, prefix, view):
    # No application identifier yet: the run ends with the error of opening it.
    assert run_stub(bench, prefix) == 2
    assert run_stub(bench, prefix, "/regserver") == 0
    # Registered, not as a service: a server with nothing to serve ends at once.
    assert run_stub(bench, prefix, "-Embedding") == 0
    assert run_stub(bench, prefix, "-nodefault") == 0


def test_service_switch_installs_the_service_and_unregistration_removes_it(bench, prefix, view):
    assert run_stub(bench, prefix, "/Service") == 0
    assert value(bench, prefix, view, APP_ID_KEY, "LocalService") == "Zentor"
    image = value(bench, prefix, view, SERVICE_KEY, "ImagePath")
    assert image.startswith('"') and image.lower().endswith(r'\program files\brivanta suite\program\zentor.exe"')
    assert "RPCSS" in bench.reg(prefix, "query", SERVICE_KEY, "/v", "DependOnService", view[0]).stdout
    # Registered as a service but not started by the service manager: the
    # dispatcher refuses at once (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT).
    assert run_stub(bench, prefix) == 1063 % 256  # the shell sees exit codes modulo 256
    # A plain registration takes the service away again.
    assert run_stub(bench, prefix, "/regserver") == 0
    assert not key_exists(bench, prefix, view, SERVICE_KEY)
    assert value(bench, prefix, view, APP_ID_KEY, "LocalService") is None


def test_unregistration_removes_an_installed_service(bench, prefix, view):
    assert run_stub(bench, prefix, "/Service") == 0
    assert run_stub(bench, prefix, "-UnregServerPerUser") == 0
    assert not key_exists(bench, prefix, view, SERVICE_KEY)
    assert not key_exists(bench, prefix, view, USER_CLASS_KEY)
