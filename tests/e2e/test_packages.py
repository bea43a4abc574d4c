"""The two ZIP packages that Pellwick.exe carries, read from the built file of
both builds: the stub of the same build and the runtime prerequisite package."""
import io
import os
import zipfile

from pe_resources import PeFile

BUILDS = {"win32": "i386", "win64": "amd64"}


def packages(build_dir, folder):
    exe = os.path.join(build_dir, folder, "bin", "Pellwick.exe")
    assert os.path.isfile(exe), f"{exe} is missing: make build-{folder}"
    return PeFile(exe)


def test_both_builds_carry_the_stub_of_their_own_build(build_dir):
    for folder, machine in BUILDS.items():
        pellwick = packages(build_dir, folder)
        assert pellwick.machine == machine
        data = pellwick.resource("ZIP", 134)
        assert data is not None, folder
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            assert archive.namelist() == ["Zentor.exe"]
            stub = archive.read("Zentor.exe")
        with open(os.path.join(build_dir, folder, "bin", "Zentor.exe"), "rb") as built:
            assert stub == built.read(), folder


def test_both_builds_carry_a_runtime_package_with_its_installer(build_dir):
    for folder in BUILDS:
        data = packages(build_dir, folder).resource("Zip", 133)
        assert data is not None, folder
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            assert "install.exe" in archive.namelist(), folder
            installer = archive.read("install.exe")
        assert installer[:2] == b"MZ"
