"""The fault suite: the real Pellwick.exe updates the installed
stand-in suite (V:5,0,7,30 to V:5,0,7,31, suite_desktop.py) against a test
server that misbehaves on one request at a time, or on a desktop where
something goes wrong: the suite's server does not start, a file is held
open during the copy, the process is ended in the middle of the placement.
The updater lies inside the suite, as the suite ships it. After each fault
the suite is, byte for byte, either the release it was or the new one, never
a mix; Pellwick.ini and nothing else outside the suite and the run's own
folders has changed; and a run against the healthy server right after, in
the same prefix, completes the update.

Each case is one row of FAULTS. The run prints the table of what happened
at its end and saves it as build/fault-table.txt.
"""
import hashlib
import os
import re
import time
from dataclasses import dataclass, field

import pytest

import subprocess
import tempfile

from standin import set_zentor_fails, suite_class_command
from suite_desktop import (CHANGED, FAILED_BOX, INSIDE_SUITE, NEW, NOTICE, PLACING_FAILED_BOX, SERVER, SUITE_ROOT,
                           WORK_FOLDER, release_files)
from window import wait_exit
from winebench import WINE

VERSION = "/software/Brivanta/productinfo.txt"
CORE_LIST = "/software/FileList_Core.xml"
ZIP_LIST = "/software/FileList_All_Zip.xml"
FORM = "program/forms/admission.xml"       # changed in the release
NEWS = "help/whats new.txt"                # new in the release
FORM_NEW = CHANGED[FORM][1]
LOG = "C:\\users\\root\\Temp\\pellwick-faults.log"
HTML_PAGE = "<html><head><title>Service Unavailable</title></head><body><h1>Try again later</h1></body></html>"


def plain(name):
    return "/software/Brivanta/" + name


def package(name):
    return "/software/BrivantaAll/" + name + ".zip"


@dataclass
class Fault:
    name: str          # the fault, as the table shows it
    request: str       # the request that misbehaves, as the table shows it
    mode: str          # the published tree: "plain" or "package" (five workers)
    rules: dict        # server path -> rule of the test server
    expected: str      # the suite afterwards: "old" or "new"
    settings: dict = field(default_factory=dict)
    xfail: str = ""    # why the program does not meet it yet
    desktop: tuple = ()  # what goes wrong on the desktop: ("zentor fails",),
                         # ("hold", release path) or ("end at", nth file placed)


# A body of the listed length whose digest differs from the list's.
OTHER_FORM = FORM_NEW.replace(b'Revision="2"', b'Revision="3"').decode("ascii")
assert len(OTHER_FORM) == len(FORM_NEW)

FAULTS = [
    Fault("connection reset before the answer", "version text (start-up check)", "plain",
          {VERSION: {"reset": True}}, "old"),
    Fault("error status with an HTML body", "core file list", "package",
          {CORE_LIST: {"status": 503, "body": HTML_PAGE}}, "old"),
    Fault("HTML page with status 200", "core file list", "plain",
          {CORE_LIST: {"body": HTML_PAGE}}, "old"),
    Fault("body cut after 100 bytes", "package list", "package",
          {ZIP_LIST: {"cut_after": 100}}, "new"),
    Fault("connection reset mid-body", "plain file", "plain",
          {plain(NEWS): {"cut_after": 5, "reset": True}}, "old"),
    Fault("body cut after 0, 1 and half its bytes", "package, then plain file", "package",
          {package(FORM): {"cut_after": 1}, plain(FORM): {"cut_after": len(FORM_NEW) // 2},
           package(NEWS): {"cut_after": 0}}, "old"),
    Fault("body shorter than its declared length", "plain file", "plain",
          {plain(FORM): {"declared_length": len(FORM_NEW) + 100}}, "old"),
    Fault("body longer than its declared length", "plain file", "plain",
          {plain(FORM): {"declared_length": len(FORM_NEW) - 10, "overrun": True}}, "old"),
    Fault("garbage instead of a ZIP package", "package", "package",
          {package(FORM): {"body": "PK\x03\x04 this is no archive"}}, "new"),
    Fault("digest differs from the list (same length)", "plain file", "plain",
          {plain(FORM): {"body": OTHER_FORM}}, "old"),
    Fault("body stalls (TransferTimeout=2)", "package, then plain file", "package",
          {package(FORM): {"stall_after": 10, "stall": 30}, plain(FORM): {"stall_after": 10, "stall": 30}},
          "old", {"TransferTimeout": 2}),
    Fault("version text changes between two fetches", "version text (final refresh)", "plain",
          {VERSION: {"changes_after": 2, "then": {"body": "V:5,0,7,32"}}}, "new"),
    Fault("body stalls (TransferTimeout=2)", "version text (final refresh)", "package",
          {VERSION: {"changes_after": 2, "then": {"stall_after": 3, "stall": 30}}}, "new", {"TransferTimeout": 2}),
    Fault("suite server does not start", "verification", "plain", {}, "old", desktop=("zentor fails",)),
    Fault("suite server does not start", "verification", "package", {}, "old", desktop=("zentor fails",)),
    Fault("file held open during the copy", "placement", "plain", {}, "old", desktop=("hold", FORM)),
] + [Fault(f"process ended {when}", "placement", mode, {}, "old", desktop=("end at", nth))
     for mode in ("plain", "package")
     for when, nth in (("after the first file", 2), ("half-way", 3), ("before the last file", len(CHANGED) + len(NEW)))
     ] + [Fault("process ended as a new file appears", "placement", "plain", {}, "old", desktop=("end at", NEWS))]

# Folders that Wine itself or the run's own work changes: the work folder,
# the temporary folders and the per-user data (the run cleans some of it),
# and Wine's system folder (its registration tool and the registry's files).
SKIPPED = [re.compile(p) for p in (r"^windows(/|$)", r"^users/[^/]+/(appdata|temp)(/|$)",
                                   r"^" + WORK_FOLDER[3:].lower() + r"(/|$)")]
UPDATER = INSIDE_SUITE[3:].replace("\\", "/") + "/"


def snapshot(prefix):
    """Every file of drive_c outside the skipped folders: relative path ->
    MD5 of its content; folders as path/ -> None."""
    drive = os.path.join(prefix, "drive_c")
    seen = {}
    for folder, dirs, files in os.walk(drive):
        rel_folder = os.path.relpath(folder, drive).replace(os.sep, "/")
        rel_folder = "" if rel_folder == "." else rel_folder + "/"
        dirs[:] = [d for d in dirs if not any(p.match((rel_folder + d).lower()) for p in SKIPPED)]
        for d in dirs:
            seen[rel_folder + d + "/"] = None
        for name in files:
            rel = rel_folder + name
            if any(p.match(rel.lower()) for p in SKIPPED):
                continue
            with open(os.path.join(folder, name), "rb") as f:
                seen[rel] = hashlib.md5(f.read()).hexdigest()
    return seen


def split(seen):
    """(the suite's part, the rest), the suite's keyed below its root. The
    suite's own temporary folders (med3_temp), which every run empties and
    creates, are no part of a release."""
    root = SUITE_ROOT[3:] + "/"
    suite = {k[len(root):]: v for k, v in seen.items()
             if k.startswith(root) and "med3_temp" not in k.lower() and not k.startswith(UPDATER)}
    return suite, {k: v for k, v in seen.items() if not k.startswith(root) or k.startswith(UPDATER)}


def new_release(old_suite, release):
    expected = dict(old_suite)
    for name, data in release.items():
        parts = name.split("/")
        for i in range(1, len(parts)):
            expected["/".join(parts[:i]) + "/"] = None
        expected[name] = hashlib.md5(data).hexdigest()
    expected["productinfo.txt"] = hashlib.md5(SERVER.encode("ascii")).hexdigest()
    return expected


def describe(suite, old, new):
    if suite == old:
        return "old"
    if suite == new:
        return "new"
    changed = sorted(k for k in set(suite) ^ set(old)) + sorted(
        k for k in set(suite) & set(old) if suite[k] != old[k])
    return "MIX: " + ", ".join(changed[:4])


def run_to_end(desktop, server, settings, wait_seconds=180):
    """Runs the program to its end, pressing the boxes that it shows whatever
    NeedWarning says; the texts of the boxes pressed."""
    proc = desktop.start(server, **{"NeedWarning": 0, "LogFile": LOG, **settings})
    boxes = []
    deadline = time.time() + wait_seconds
    while wait_exit(proc, 1.5) is None:
        assert time.time() < deadline, "the run did not end"
        text = desktop.box(NOTICE, wait_seconds=1)
        if text:
            boxes.append(text)
    assert proc.returncode == 0
    return boxes


def failed_requests(desktop):
    """Why each failed request failed, from the run's diagnostic log."""
    try:
        with open(desktop.path(LOG), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    finally:
        if os.path.exists(desktop.path(LOG)):
            os.remove(desktop.path(LOG))
    found = []
    for line in lines:
        match = re.search(r"request (.+?): status (\d+), .*: failed, (.*)$", line)
        if match:
            found.append((match.group(1), match.group(2), match.group(3)))
    return found


def outcome(fault, boxes, failures, fetched, suite_state):
    faulted = {path.lower() for path in fault.rules}
    reasons = []
    for url, status, why in failures:
        path = "/" + "/".join(p for p in re.split(r"[/\\]+", url.split("://", 1)[1])[1:] if p)
        why = why.split(":")[0]  # the reason without its figures
        reason = why if status == "0" else f"status {status}: {why}"
        if path.lower() in faulted and reason not in reasons:
            reasons.append(reason)
    if any(path.startswith("/software/BrivantaAll/") and path[:-4].replace("BrivantaAll", "Brivanta") in fetched
           and path[:-4].replace("BrivantaAll", "Brivanta") not in fault.rules for path in fault.rules):
        reasons.append("package refused, plain file fetched instead")
    text = "; ".join(reasons) or "transfers complete"
    if fault.desktop and fault.desktop[0] == "end at":
        end = f"ended after {boxes} announced file(s); next start without server: suite {suite_state}"
    elif boxes == [PLACING_FAILED_BOX]:
        end = "placement refused (box)"
    elif boxes:
        end = "box: " + boxes[0].split("\r\n")[0].strip()
    elif suite_state == "new":
        end = "updated"
    elif suite_state == "old":
        end = "run ended, nothing placed"
    else:
        end = "suite left mixed"
    return f"{text} -> {end}"


@pytest.fixture
def fault_table(table_row):
    """The row of this case in the fault table, which the run prints at its
    end and saves as build/fault-table.txt, whichever worker ran the case."""
    header = ("fault", "request", "mode", "build", "outcome", "suite intact", "healthy run after")

    def add(fault, arch, row):
        table_row("fault-table", header, (FAULTS.index(fault), arch), row)
    return add


def end_in_the_placement(desktop, server, nth):
    """Runs the program until the placement journal announces its nth file
    (or, given a release path, until that file appears in the suite) and
    ends it there with TerminateProcess; how many files the journal had
    announced by then."""
    exe = INSIDE_SUITE + "\\Pellwick.exe"
    killer = os.path.join(desktop.build_dir, "win64", "bin", "placement_killer.exe")
    journal = SUITE_ROOT + "\\Pellwick.journal\\journal.txt"
    when = [str(nth)] if isinstance(nth, int) else ["--file", SUITE_ROOT + "\\" + nth.replace("/", "\\")]
    with tempfile.TemporaryFile() as out:
        proc = subprocess.run([WINE, killer, journal, *when, exe], env=desktop.bench.env(desktop.prefix),
                              stdout=out, stderr=subprocess.DEVNULL, timeout=300)
        out.seek(0)
        seen = out.read().decode("ascii", "replace").strip()
    assert proc.returncode == 0, f"the run was not ended in its placement (exit code {proc.returncode})"
    return int(seen)


def hold_during_the_copy(desktop, server, name):
    """Holds a suite file open from the download on (the scan before it
    must still read it) until the run has ended."""
    arrived = "/software/Brivanta/" + [n for n in NEW][0]
    server.set_rule(arrived, delay=3)
    proc = desktop.start(server, NeedWarning=0, LogFile=LOG)
    deadline = time.time() + 120
    while time.time() < deadline and not any(r.folded == arrived for r in server.requests()):
        time.sleep(0.2)
    holder = desktop.bench.popen(desktop.prefix, os.path.join(desktop.build_dir, "win64", "bin", "file_holder.exe"),
                                 [SUITE_ROOT + "\\" + name.replace("/", "\\")])
    boxes = []
    try:
        while wait_exit(proc, 1.5) is None:
            assert time.time() < deadline + 60, "the run did not end"
            text = desktop.box(NOTICE, wait_seconds=1)
            if text:
                boxes.append(text)
    finally:
        holder.kill()
        holder.wait()
    return boxes


def fault_cases():
    """The rows of what goes wrong on the desktop (the transaction's own
    faults) in plain mode with the shipped i686 build, every other row with
    the x86_64 build. The server's faults take the same code paths in
    either build, and running every row with both builds under qemu-i386
    would take CI past its time (docs/testing.md, "Which build each test
    runs")."""
    for f in FAULTS:
        for arch in ("i686",) if f.desktop and f.mode == "plain" else ("x86_64",):
            marks = [pytest.mark.xfail(reason=f.xfail, strict=True)] if f.xfail else []
            # A silence limit of two seconds is a measurement of time: on a
            # loaded machine a healthy transfer could fall silent that long.
            if "TransferTimeout" in f.settings:
                marks.append(pytest.mark.alone)
            yield pytest.param(f, arch, id=re.sub(r"\W+", "-", f"{f.name}-{f.request}-{f.mode}-{arch}").strip("-"),
                               marks=marks)


@pytest.mark.parametrize("fault, arch", list(fault_cases()))
def test_fault_leaves_the_suite_whole_and_the_next_run_updates(fault, arch, desktop_for, build_of, server_for,
                                                                fault_table):
    desktop = desktop_for(build_of(arch))
    desktop.updater_dir = INSIDE_SUITE
    desktop.install_suite()
    server = server_for(fault.mode)
    # The suite's own data, which no failure may take: a user's file in the
    # root and documents below its temporary folders that the run does not clean.
    desktop._write(SUITE_ROOT, "notes of the ward.txt", b"the user's")
    desktop._write(SUITE_ROOT, "program/med3_temp/zip/letter.zip", b"PK saved by the suite")
    desktop._write(SUITE_ROOT, "program/med3_temp/tempSaved/ward 3/discharge.doc", b"saved by the suite")
    kind = fault.desktop[0] if fault.desktop else ""
    settings = {"NeedWarning": 1 if kind == "zentor fails" else 0, "LogFile": LOG, **fault.settings}
    desktop.prepare(server, **settings)
    settings_before = desktop.settings_bytes()
    before_suite, before_rest = split(snapshot(desktop.prefix))
    registration = suite_class_command(desktop.bench, desktop.prefix)
    release = release_files(desktop.bench, desktop.build_dir)
    expected_new = new_release(before_suite, release)
    kept = {k: v for k, v in snapshot(desktop.prefix).items() if "med3_temp" in k and v}

    for path, rule in fault.rules.items():
        server.set_rule(path, **rule)
    if kind == "zentor fails":
        set_zentor_fails(desktop.bench, desktop.prefix)
        boxes = run_to_end(desktop, server, settings)
        assert boxes == [FAILED_BOX]
        set_zentor_fails(desktop.bench, desktop.prefix, False)
    elif kind == "hold":
        boxes = hold_during_the_copy(desktop, server, fault.desktop[1])
    elif kind == "end at":
        boxes = end_in_the_placement(desktop, server, fault.desktop[1])
        # The next start, with the server unreachable, puts the suite back first.
        server.set_rule(VERSION, reset=True)
        assert run_to_end(desktop, server, settings) == []
        server.clear_rules()
    else:
        boxes = run_to_end(desktop, server, settings)
    after_suite, after_rest = split(snapshot(desktop.prefix))
    state = describe(after_suite, before_suite, expected_new)
    row = [fault.name, fault.request, fault.mode, arch,
           outcome(fault, boxes, failed_requests(desktop), {r.folded for r in server.requests()}, state), state,
           "not run"]
    fault_table(fault, arch, row)

    assert desktop.settings_bytes() == settings_before, "Pellwick.ini changed"
    assert {k: v for k, v in snapshot(desktop.prefix).items() if k in kept} == kept, "the suite's documents went"
    assert suite_class_command(desktop.bench, desktop.prefix) == registration
    before_rest.pop(UPDATER + "Pellwick.exe", None)
    after_rest.pop(UPDATER + "Pellwick.exe", None)
    assert after_rest == before_rest, "written outside the suite and the run's folders"
    assert state in ("old", "new"), f"the suite is neither release: {state}"
    assert state == fault.expected

    server.clear_rules()
    assert run_to_end(desktop, server, {}) == []
    after_suite, _ = split(snapshot(desktop.prefix))
    row[6] = "updated" if after_suite == expected_new else describe(after_suite, before_suite, expected_new)
    assert after_suite == expected_new
    assert desktop.version_text() == SERVER.encode("ascii")
    assert os.path.isfile(desktop.path(INSIDE_SUITE + "\\Pellwick.exe"))
    assert not os.path.exists(desktop.path(WORK_FOLDER))
