"""Every placed file proven: whole updates of the shared desktop against a
copy of the published tree in which one file or package is not the one its
list names. The file is refused and never reaches the suite; a package whose
file is refused gives way to a good plain file, as a broken package does.
"""
import io
import os
import re
import zipfile

import pytest

from suite_desktop import (CHANGED, INSTALLED, NEW, SERVER, SUCCESS_BOX, UPDATER_DIR, WORK_FOLDER,
                           assert_placed, release_files)
from window import wait_exit

NEW_ROOT = "C:\\Brivanta 6"
ADMISSION = "program/forms/admission.xml"
WHATS_NEW = "help/whats new.txt"


def plain_file(root, name):
    return root.joinpath("software", "Brivanta", *name.split("/"))


def package_file(root, name):
    parts = name.split("/")
    return root.joinpath("software", "BrivantaAll", *parts[:-1], parts[-1] + ".zip")


def package_of(name, data):
    """A package as the publishing tool makes it: one entry named as its file."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(name.split("/")[-1], data)
    return out.getvalue()


def same_length(data):
    """Other content of the same length: one letter's case changed."""
    at = next(i for i, c in enumerate(data) if chr(c).isalpha())
    return data[:at] + bytes([data[at] ^ 0x20]) + data[at + 1:]


ALTERATIONS = {"same length": same_length, "other length": lambda data: data + b"\r\n"}


def log_lines(desktop):
    with open(desktop.path(UPDATER_DIR + "\\pellwick.log"), "rb") as f:
        return f.read().decode("utf-8").split("\r\n")


def suite_content(desktop, name):
    path = desktop.suite_file(name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


@pytest.mark.parametrize("alteration", list(ALTERATIONS))
def test_plain_file_not_as_listed_is_never_placed(desktop_for, shipped_build, tree_copy, alteration):
    """Plain mode: the changed and the new file arrive altered. The first
    one refused fails the download (the window closes by itself with
    NeedWarning=0), nothing is placed and the server's version is not
    recorded."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    root, server = tree_copy("plain")
    release = release_files(desktop.bench, desktop.build_dir)
    for name in (ADMISSION, WHATS_NEW):
        plain_file(root, name).write_bytes(ALTERATIONS[alteration](release[name]))
    proc = desktop.start(server, NeedWarning=0, LogFile="pellwick.log")
    assert wait_exit(proc, 180) == 0
    assert suite_content(desktop, ADMISSION) == CHANGED[ADMISSION][0]
    assert suite_content(desktop, WHATS_NEW) is None
    # Nor are the files that arrived as listed: the suite stays one release.
    assert suite_content(desktop, "templates/discharge summary.txt") == CHANGED["templates/discharge summary.txt"][0]
    assert desktop.version_text() == INSTALLED.encode("ascii")
    lines = log_lines(desktop)
    refused = [line for line in lines if "failed, not the listed file: expected" in line]
    assert len(refused) == 1, refused
    assert any(line.endswith("outcome: failed download") for line in lines)


@pytest.mark.parametrize("alteration", list(ALTERATIONS))
def test_package_entry_not_as_listed_fails(desktop_for, shipped_build, tree_copy, alteration):
    """Package mode: the package's file and the plain file both differ from
    the core list: the entry fails as a failed download does."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    root, server = tree_copy("package")
    altered = ALTERATIONS[alteration](release_files(desktop.bench, desktop.build_dir)[ADMISSION])
    package_file(root, ADMISSION).write_bytes(package_of(ADMISSION, altered))
    plain_file(root, ADMISSION).write_bytes(altered)
    proc = desktop.start(server, NeedWarning=0)
    assert wait_exit(proc, 180) == 0
    assert suite_content(desktop, ADMISSION) == CHANGED[ADMISSION][0]
    assert desktop.version_text() == INSTALLED.encode("ascii")
    assert "/software/Brivanta/" + ADMISSION in {r.folded for r in server.requests()}


def test_package_that_inflates_beyond_its_length_is_stopped(desktop_for, shipped_build, tree_copy):
    """64 MiB of zeros in a package of 64 KiB: unpacking (under the file's
    temporary name) stops at the listed length, the plain file is missing,
    the entry fails."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    root, server = tree_copy("package")
    package_file(root, ADMISSION).write_bytes(package_of(ADMISSION, bytes(64 * 1024 * 1024)))
    plain_file(root, ADMISSION).unlink()
    proc = desktop.start(server, NeedWarning=0, LogFile="pellwick.log")
    assert wait_exit(proc, 180) == 0
    assert suite_content(desktop, ADMISSION) == CHANGED[ADMISSION][0]
    assert desktop.version_text() == INSTALLED.encode("ascii")
    listed = len(release_files(desktop.bench, desktop.build_dir)[ADMISSION])
    assert any(re.search(r"unpacked .*admission\.xml(\.~unpack)?: not the listed file, stopped: expected %d bytes, MD5 [0-9A-F]{32};"
                         r" got more than %d bytes" % (listed, listed), line) for line in log_lines(desktop))
    work = desktop.path(WORK_FOLDER)
    for folder, _, files in os.walk(work):
        for name in files:
            assert os.path.getsize(os.path.join(folder, name)) < 1024 * 1024, name


def test_package_whose_file_is_not_as_listed_falls_back_to_the_plain_file(desktop_for, shipped_build, tree_copy):
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    root, server = tree_copy("package")
    release = release_files(desktop.bench, desktop.build_dir)
    package_file(root, ADMISSION).write_bytes(package_of(ADMISSION, same_length(release[ADMISSION])))
    proc = desktop.start(server)
    assert desktop.box(wait_seconds=180) == SUCCESS_BOX
    assert wait_exit(proc, 60) == 0
    assert_placed(desktop, [*CHANGED, *NEW])
    assert desktop.version_text() == SERVER.encode("ascii")
    fetched = [r.folded for r in server.requests()]
    assert fetched.count("/software/Brivanta/" + ADMISSION) == 1
    # Every other file came as its package.
    assert not any(p.startswith("/software/Brivanta/") and p != "/software/Brivanta/" + ADMISSION
                   and not p.endswith("productinfo.txt") for p in fetched)


def test_new_installation_package_not_as_listed_is_not_unpacked(desktop_for, shipped_build, tree_copy):
    """A new installation from the package list: the package is checked
    against its own entry before it is unpacked. With the plain file missing
    too, the entry fails and the altered file is nowhere in the new folder."""
    desktop = desktop_for(shipped_build)
    root, server = tree_copy("package")
    release = release_files(desktop.bench, desktop.build_dir)
    package_file(root, WHATS_NEW).write_bytes(package_of(WHATS_NEW, same_length(release[WHATS_NEW])))
    plain_file(root, WHATS_NEW).unlink()
    proc = desktop.start(server, NeedWarning=0, WordDefaultPath=NEW_ROOT)
    assert wait_exit(proc, 180) == 0
    assert not os.path.exists(desktop.path(NEW_ROOT + "\\" + WHATS_NEW.replace("/", "\\")))
    fetched = [r.folded for r in server.requests()]
    assert "/software/BrivantaAll/" + WHATS_NEW + ".zip" in fetched
    assert "/software/Brivanta/" + WHATS_NEW in fetched
