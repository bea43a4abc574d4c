"""The transaction against a real desktop's neighbours and a lying LAN: the
real shipped Pellwick.exe updates the installed stand-in suite (V:5,0,7,30
to V:5,0,7,31, suite_desktop.py) with the updater inside it, while a virus
scanner holds the journal at the commit, a suite file is read-only, the
packages carry read-only entries, an entry named as another file of the
folder, or a body far longer than their file; or while the server trickles
the version text; or while the suite lies at a drive's root, a journal that
no run wrote lies in the suite folder, IT repairs the suite by hand between
two starts, or a suite process runs when the next start plays the journal
back. Afterwards the suite is wholly the old or wholly the new release (or
as IT put it), no leftover of the run blocks the next one, and a run against
the healthy server completes the update. Each case is a row of the fault
table (test_faults.py)."""
import hashlib
import io
import os
import re
import stat
import subprocess
import tempfile
import threading
import time
import zipfile

import pytest

from standin import set_zentor_fails, suite_class_command
from suite_desktop import (CHANGED, FAILED_BOX, INSIDE_SUITE, INSTALLED, NEW, SERVER, SUITE_ROOT, WORK_FOLDER,
                           release_files)
from test_faults import (FAULTS, FORM, LOG, NEWS, VERSION, describe, end_in_the_placement, failed_requests,
                         new_release, package, plain, run_to_end, snapshot, split)
from window import wait_exit
from winebench import WINE, server_pid

JOURNAL = SUITE_ROOT + "\\Pellwick.journal"
README = "help/readme.txt"  # in the folder of NEWS, unchanged in the release
HEADER = ("fault", "request", "mode", "build", "outcome", "suite intact", "healthy run after")
CASES = ["journal held open at the commit", "read-only file replaced, then a second update",
         "packages with read-only entries", "package with an entry named as the file beside it",
         "package body far longer than its Length", "version text trickled below the silence limit",
         "suite on a drive root, verification fails", "planted journal: foreign class line",
         "planted journal: a step through a link",
         "suite repaired by hand between an incomplete restore and the next start",
         "suite process running during recovery"]
# A suite installed at the root of a drive of its own, the updater inside
# it as the suite ships it.
DRIVE = "H:"
DRIVE_UPDATER = DRIVE + "\\program\\Pellwick"
WMIC = "C:\\windows\\system32\\wbem\\wmic.exe"


@pytest.fixture
def suite(desktop_for, shipped_build):
    desktop = desktop_for(shipped_build)
    desktop.updater_dir = INSIDE_SUITE
    desktop.install_suite()
    return desktop


@pytest.fixture
def row(table_row):
    """This case's row of the fault table; cells filled as the test goes."""
    cells = {}

    def add(name, request, mode, state):
        cells["row"] = [name, request, mode, "i686", "", state, "not run"]
        table_row("fault-table", HEADER, (len(FAULTS) + CASES.index(name), "i686"), cells["row"])
        return cells["row"]
    return add


def expected_suite(desktop):
    before, _ = split(snapshot(desktop.prefix))
    return before, new_release(before, release_files(desktop.bench, desktop.build_dir))


def suite_state(desktop, before, expected_new, journal_held=False):
    after, _ = split(snapshot(desktop.prefix))
    if journal_held:
        after = {k: v for k, v in after.items() if not k.startswith("Pellwick.journal/")}
    state = describe(after, before, expected_new)
    if state.startswith("MIX"):
        # What differs from the new release, for the failure's message.
        state += " (not new: " + ", ".join(sorted(k for k in set(after) | set(expected_new)
                                                     if after.get(k, "-") != expected_new.get(k, "-"))[:6]) + ")"
    return state


def tree(folder, updater=DRIVE_UPDATER[3:].replace("\\", "/")):
    """The suite below a host folder as split() keys it: path -> MD5 of its
    content, folders as path/ -> None; without the suite's own temporary
    folders (med3_temp) and the updater's folder."""
    seen = {}
    for path, dirs, files in os.walk(folder):
        rel = os.path.relpath(path, folder).replace(os.sep, "/")
        rel = "" if rel == "." else rel + "/"
        dirs[:] = [d for d in dirs if "med3_temp" not in d.lower() and rel + d != updater]
        for d in dirs:
            seen[rel + d + "/"] = None
        for name in files:
            with open(os.path.join(path, name), "rb") as f:
                seen[rel + name] = hashlib.md5(f.read()).hexdigest()
    return seen


def suite_files(desktop, root=SUITE_ROOT, set_aside=()):
    """The suite below root as split() keys it, without the folders of its
    root named in set_aside (a refused journal kept for IT, a planted link)."""
    files = split(snapshot(desktop.prefix))[0] if root == SUITE_ROOT else tree(desktop.path(root))
    return {k: v for k, v in files.items() if k.split("/")[0] not in set_aside}


def healthy_run(desktop, server, cells, expected_new, root=SUITE_ROOT, set_aside=()):
    server.clear_rules()
    assert run_to_end(desktop, server, {}) == []
    after = suite_files(desktop, root, set_aside)
    cells[6] = "updated" if after == expected_new else "not updated"
    assert after == expected_new
    with open(desktop.path(root + "\\productinfo.txt"), "rb") as f:
        assert f.read() == SERVER.encode("ascii")
    assert not os.path.exists(desktop.path(WORK_FOLDER)), "the work folder stays"
    assert not [name for name in os.listdir(desktop.path(root))
                if name.lower().startswith("pellwick.journal") and name not in set_aside]


def writable(desktop, name):
    """Wine shows a file without the Unix write bit as read-only."""
    return bool(os.stat(desktop.suite_file(name)).st_mode & stat.S_IWUSR)


def package_of(entries):
    """A ZIP package: (name, bytes, made on Unix with this mode or None,
    DOS attributes) per entry."""
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as zf:
        for name, content, unix_mode, dos in entries:
            info = zipfile.ZipInfo(name, date_time=(2026, 12, 1, 8, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if unix_mode is not None:
                info.create_system = 3
                info.external_attr = unix_mode << 16
            else:
                info.create_system = 0
                info.external_attr = dos
            zf.writestr(info, content)
    return data.getvalue()


def put_package(root, name, data):
    path = root.joinpath("software", "BrivantaAll", *(name + ".zip").split("/"))
    path.write_bytes(data)


def test_a_journal_held_at_the_commit_never_undoes_the_committed_release(suite, tree_copy, row, build_dir):
    """A scanner holds the journal without delete sharing from its creation
    on: the commit cannot remove it. The release stands; the next start,
    with the server unreachable, clears what the run kept and never puts
    the old files back."""
    root, server = tree_copy("plain")
    before, expected_new = expected_suite(suite)
    holder = suite.bench.popen(suite.prefix, os.path.join(build_dir, "win64", "bin", "file_holder.exe"),
                               ["--scanner", JOURNAL + "\\journal.txt"])
    try:
        boxes = run_to_end(suite, server, {})
        held = os.path.exists(suite.path(JOURNAL + "\\journal.txt"))
        state = suite_state(suite, before, expected_new, journal_held=held)
        cells = row(CASES[0], "placement (commit)", "plain", state)
    finally:
        holder.kill()
        holder.wait()
    cells[4] = "committed, journal held -> " + ("updated" if state == "new" and not boxes else f"boxes {boxes}")
    assert state == "new"
    assert held, "the scanner could not hold the journal: the case tests nothing"
    server.set_rule(VERSION, reset=True)
    assert run_to_end(suite, server, {}) == []
    state = suite_state(suite, before, expected_new)
    cells[4] += f"; next start without server: suite {state}"
    cells[5] = state
    assert state == "new", "the committed release was undone"
    assert not os.path.exists(suite.path(JOURNAL))
    healthy_run(suite, server, cells, expected_new)


def test_a_read_only_file_replaced_leaves_nothing_that_blocks_the_next_update(suite, servers, row):
    server = servers["plain"]
    server.clear_rules()
    form = suite.suite_file(FORM)
    os.chmod(form, 0o444)
    before, expected_new = expected_suite(suite)
    assert run_to_end(suite, server, {}) == []
    state = suite_state(suite, before, expected_new)
    cells = row(CASES[1], "placement", "plain", state)
    assert state == "new"
    assert not os.path.exists(suite.path(JOURNAL)), "the kept read-only file and its journal folder stay"
    assert writable(suite, FORM), "a placed release file is read-only"
    # The same release is due again at the next logon (its changed files put
    # back as they were, read-only): the leftover of the first run must not
    # stop the second. The logon is a fresh start of the prefix: Wine's COM
    # keeps the ended suite server of the first run registered a while.
    suite.bench.stop_prefix(suite.prefix)
    suite.bench.keep_running(suite.prefix)
    for name, (old, _) in CHANGED.items():
        suite._write(SUITE_ROOT, name, old)
    suite._write(SUITE_ROOT, "productinfo.txt", INSTALLED.encode("ascii"))
    os.chmod(form, 0o444)
    assert run_to_end(suite, server, {"LogFile": LOG}) == []
    state = suite_state(suite, before, expected_new)
    with open(suite.path(LOG), encoding="utf-8", errors="replace") as f:
        log = f.read()
    cells[4] = f"updated; second update over a read-only file: suite {state}"
    cells[5] = state
    assert state == "new", log[-3000:]
    healthy_run(suite, server, cells, expected_new)


def test_packages_with_read_only_entries_are_placed_writable_and_the_work_folder_goes(suite, tree_copy, row):
    root, server = tree_copy("package")
    release = release_files(suite.bench, suite.build_dir)
    put_package(root, FORM, package_of([(FORM.split("/")[-1], release[FORM], None, 0x01)]))
    put_package(root, NEWS, package_of([(NEWS.split("/")[-1], release[NEWS], 0o100444, 0)]))
    before, expected_new = expected_suite(suite)
    boxes = run_to_end(suite, server, {"MultithreadMode": 1})
    state = suite_state(suite, before, expected_new)
    cells = row(CASES[2], "package (DOS attribute, Unix mode)", "package", state)
    work_left = os.path.exists(suite.path(WORK_FOLDER))
    cells[4] = ("updated" if state == "new" and not boxes else f"boxes {boxes}") + (
        "; work folder left" if work_left else "; work folder gone")
    assert state == "new"
    assert not work_left, "the read-only unpacked files keep the work folder"
    assert writable(suite, FORM) and writable(suite, NEWS), "a package made a release file read-only"
    healthy_run(suite, server, cells, expected_new)


def test_a_package_never_writes_the_file_beside_its_own(suite, tree_copy, row):
    """help/readme.txt of the desktop differs from the release, so the run
    fetches it too; the package of help/whats new.txt also carries an entry
    named readme.txt with foreign bytes. It is refused whole, and its plain
    file fetched instead."""
    root, server = tree_copy("package")
    release = release_files(suite.bench, suite.build_dir)
    suite._write(SUITE_ROOT, README, b"damaged by hand\r\n")
    put_package(root, NEWS, package_of([("readme.txt", b"FOREIGN BYTES\r\n", None, 0),
                                        (NEWS.split("/")[-1], release[NEWS], None, 0)]))
    before, expected_new = expected_suite(suite)
    boxes = run_to_end(suite, server, {"MultithreadMode": 1, "LogFile": LOG})
    fetched = {r.folded for r in server.requests()}
    state = suite_state(suite, before, expected_new)
    cells = row(CASES[3], "package, then plain file", "package", state)
    refused = "/software/Brivanta/" + NEWS in fetched
    cells[4] = ("package refused, plain file fetched instead -> " if refused else "") + (
        "updated" if state == "new" and not boxes else f"boxes {boxes}")
    failed_requests(suite)
    assert state == "new"
    with open(suite.suite_file(README), "rb") as f:
        assert f.read() == release[README]
    assert refused
    healthy_run(suite, server, cells, expected_new)


class LargestFile:
    """Watches a folder of the prefix while a run goes on: the largest file
    that was ever in it."""

    def __init__(self, folder):
        self.folder, self.largest, self._stop = folder, 0, threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def _watch(self):
        while not self._stop.wait(0.02):
            for path, _, files in os.walk(self.folder):
                for name in files:
                    try:
                        self.largest = max(self.largest, os.path.getsize(os.path.join(path, name)))
                    except OSError:
                        pass

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()


def test_a_package_body_is_bounded_by_its_files_length(suite, tree_copy, row):
    """The package of a 60-byte file served as 48 MiB: its transfer ends at
    the bound, the work folder never holds more, the plain file serves."""
    root, server = tree_copy("package")
    body = 48 * 1024 * 1024
    path = root.joinpath("software", "BrivantaAll", *(FORM + ".zip").split("/"))
    with open(path, "wb") as f:
        f.truncate(body)
    before, expected_new = expected_suite(suite)
    with LargestFile(suite.path(WORK_FOLDER)) as work:
        boxes = run_to_end(suite, server, {"MultithreadMode": 1})
    state = suite_state(suite, before, expected_new)
    cells = row(CASES[4], "package", "package", state)
    cells[4] = (f"largest file in the work folder {work.largest // 1024} KiB of {body // 1024} KiB; package refused, "
                "plain file fetched instead -> ") + ("updated" if state == "new" and not boxes else f"boxes {boxes}")
    assert state == "new"
    assert work.largest < 1024 * 1024, f"the work folder took {work.largest} bytes of the padded body"
    assert plain(FORM) in {r.folded for r in server.requests()}
    healthy_run(suite, server, cells, expected_new)


# The silence limit is measured against the clock: alone on the machine.
@pytest.mark.alone
def test_a_version_text_trickled_below_the_silence_limit_ends_within_it(suite, servers, row):
    server = servers["plain"]
    server.clear_rules()
    limit = 4
    server.set_rule(VERSION, trickle=limit / 2)
    before, expected_new = expected_suite(suite)
    proc = suite.start(server, NeedWarning=0, WarningWhenNoServer=0, TransferTimeout=limit)
    deadline = time.time() + 120
    while time.time() < deadline and not any(r.folded == VERSION for r in server.requests()):
        time.sleep(0.05)
    asked = time.time()
    # Trickled whole, the text would take 20 seconds and more.
    assert wait_exit(proc, 60) == 0
    took = time.time() - asked
    state = suite_state(suite, before, expected_new)
    cells = row(CASES[5], "version text (start-up check)", "plain", state)
    cells[4] = f"check ended after {took:.1f} s (limit {limit} s) -> run ended, nothing placed"
    assert state == "old"
    assert took < limit + 8, f"the check waited {took:.1f} s for a trickled text"
    healthy_run(suite, server, cells, expected_new)


def test_a_suite_at_a_drive_root_is_put_back_whole(desktop_for, shipped_build, servers, row, tmp_path):
    """The suite at the root of drive H:, the updater inside it: its server
    does not start after the copy, and the run puts the drive back byte for
    byte from the journal it kept there, registered as before."""
    drive = tmp_path / "drive-h"
    drive.mkdir()
    desktop = desktop_for(shipped_build)
    os.symlink(drive, os.path.join(desktop.prefix, "dosdevices", DRIVE.lower()))
    desktop.updater_dir = DRIVE_UPDATER
    desktop.install_suite(root=DRIVE)
    server = servers["plain"]
    server.clear_rules()
    before = tree(str(drive))
    expected_new = new_release(before, release_files(desktop.bench, desktop.build_dir))
    registration = suite_class_command(desktop.bench, desktop.prefix)
    set_zentor_fails(desktop.bench, desktop.prefix)
    boxes = run_to_end(desktop, server, {"NeedWarning": 1})
    set_zentor_fails(desktop.bench, desktop.prefix, False)
    after = tree(str(drive))
    state = describe(after, before, expected_new)
    cells = row(CASES[6], "verification", "plain", state)
    cells[4] = ("box: verification failed" if boxes == [FAILED_BOX] else f"boxes {boxes}") + f" -> drive {state}"
    assert boxes == [FAILED_BOX]
    assert not os.path.exists(os.path.join(drive, "Pellwick.journal")), "the journal stays on the drive"
    assert state == "old"
    assert suite_class_command(desktop.bench, desktop.prefix) == registration
    healthy_run(desktop, server, cells, expected_new, root=DRIVE)


def running(desktop, name):
    """Whether Windows lists a process of that executable name in the prefix."""
    # Output through a file: a service that wmic starts would keep a pipe open.
    with tempfile.TemporaryFile() as out:
        subprocess.run([WINE, WMIC, "process", "get", "name"], env=desktop.bench.env(desktop.prefix), stdout=out,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)
        out.seek(0)
        listed = out.read().decode("utf-16", "replace").lower().split()
    return name.lower() in listed


def start_suite_process(desktop):
    """Starts the suite's program/zentor.bin, as a user's suite runs it;
    returns once Windows lists it."""
    proc = desktop.bench.popen(desktop.prefix, desktop.suite_file("program/zentor.bin"))
    deadline = time.time() + 120
    while not running(desktop, "zentor.bin"):
        assert proc.poll() is None, "the suite process ended by itself"
        assert time.time() < deadline, "the suite process never came up"
        time.sleep(0.2)
    return proc


def stop(proc):
    if proc.poll() is None:
        proc.kill()
    proc.wait()


def held_by_the_server(prefix, path):
    """Whether a program of the prefix has the file open: Wine's server keeps
    a descriptor of every file open in the prefix."""
    wanted = os.stat(path)
    fds = f"/proc/{server_pid(prefix)}/fd"
    for fd in os.listdir(fds):
        try:
            found = os.stat(os.path.join(fds, fd))
        except OSError:
            continue
        if (found.st_dev, found.st_ino) == (wanted.st_dev, wanted.st_ino):
            return True
    return False


def hold(desktop, name):
    """Holds a suite file open without sharing, as file_holder.exe does, from
    when this returns until the holder is ended."""
    holder = desktop.bench.popen(desktop.prefix, os.path.join(desktop.build_dir, "win64", "bin", "file_holder.exe"),
                                 [SUITE_ROOT + "\\" + name.replace("/", "\\")])
    deadline = time.time() + 120
    while not held_by_the_server(desktop.prefix, desktop.suite_file(name)):
        assert holder.poll() is None, f"{name} could not be held"
        assert time.time() < deadline, f"{name} was never held"
        time.sleep(0.05)
    return holder


def journal_lines(desktop):
    """The fields of each line of the suite's journal."""
    with open(desktop.path(JOURNAL + "\\journal.txt"), encoding="utf-8") as f:
        return [line.split("\t") for line in f.read().split("\n") if line]


def md5(data):
    return hashlib.md5(data).hexdigest()


REFUSED = "Pellwick.journal.refused1"
PLANTED_FORM = b'<Form Name="Admission" Revision="0" Source="planted"/>\r\n'
VICTIM = b"MZ a library of another program\r\n"
# Each planted journal: its steps after the suite line, its kept files, and
# whether the suite's folder "linked" is a link to a folder elsewhere
# holding victim.dll.
PLANTED = {
    # Would register another program and put foreign bytes in place of a form.
    CASES[7]: ('class\t"c:\\windows\\system32\\cmd.exe" /c start evil\n'
               'replace\tprogram\\forms\\admission.xml\tk1\n', {"k1": PLANTED_FORM}, False),
    # Would put foreign bytes in place of a form, delete a library beyond the
    # link and land a kept file there.
    CASES[8]: ('replace\tprogram\\forms\\admission.xml\tk1\n'
               'add\tlinked\\victim.dll\n'
               'replace\tlinked\\Tessaly.dll\tk2\n', {"k1": PLANTED_FORM, "k2": PLANTED_FORM}, True),
}


def folder_files(folder):
    files = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


@pytest.mark.parametrize("case", list(PLANTED), ids=["foreign-class-line", "step-through-a-link"])
def test_a_planted_journal_is_set_aside_and_nothing_restored(case, suite, servers, row, tmp_path):
    """A journal no run wrote, planted in the suite folder that every user
    may write: the next start restores nothing from it, registers nothing,
    ends no suite process, and sets it aside for IT; the update goes on."""
    steps, kept, through_a_link = PLANTED[case]
    server = servers["plain"]
    server.clear_rules()
    before, expected_new = expected_suite(suite)
    registration = suite_class_command(suite.bench, suite.prefix)
    planted = {"journal.txt": ("pellwick placement journal 1\nsuite\tc:\\brivanta\n" + steps).encode("utf-8"), **kept}
    os.makedirs(suite.path(JOURNAL))
    for name, data in planted.items():
        with open(suite.path(JOURNAL + "\\" + name), "wb") as f:
            f.write(data)
    elsewhere, link = tmp_path / "elsewhere", suite.suite_file("linked")
    if through_a_link:
        elsewhere.mkdir()
        (elsewhere / "victim.dll").write_bytes(VICTIM)
        os.symlink(elsewhere, link)
    process = start_suite_process(suite)
    try:
        server.set_rule(VERSION, reset=True)
        assert run_to_end(suite, server, {}) == []
        left_running = running(suite, "zentor.bin")
    finally:
        stop(process)
    state = describe(suite_files(suite, set_aside=(REFUSED, "linked")), before, expected_new)
    with open(suite.path(LOG), encoding="utf-8", errors="replace") as f:
        log = f.read()
    why = re.search(r"journal refused, nothing restored from it: .*?pellwick\.journal: (.*)", log, re.IGNORECASE)
    cells = row(case, "recovery at start-up", "plain", state)
    cells[4] = (f"journal refused ({why.group(1).split(':')[0] if why else 'no reason logged'}), set aside as "
                f"{REFUSED}; suite process {'left running' if left_running else 'ended'}")
    assert state == "old"
    if through_a_link:
        assert folder_files(elsewhere) == {"victim.dll": VICTIM}, "a step acted through the link"
    assert suite_class_command(suite.bench, suite.prefix) == registration
    assert left_running, "a suite process was ended for a refused journal"
    assert not os.path.exists(suite.path(JOURNAL))
    assert folder_files(suite.path(SUITE_ROOT + "\\" + REFUSED)) == planted, "the refused journal was changed"
    assert (SUITE_ROOT + "\\" + REFUSED).lower() in log.lower(), "the log does not name the refused journal"
    if through_a_link:
        os.remove(link)
    healthy_run(suite, server, cells, expected_new, set_aside=(REFUSED,))


# What IT puts in by hand: a later release's files, neither old nor new.
HAND_REPAIRED = {
    "program/forms/admission.xml": b'<Form Name="Admission" Revision="3"><Field Name="Ward"/><Field Name="Bed"/>'
                                   b'</Form>\r\n',
    "templates/discharge summary.txt": b"Discharge summary\r\nDiagnosis:\r\nTreatment:\r\nAdvice:\r\n",
}
assert set(HAND_REPAIRED) == set(CHANGED)


def test_files_repaired_by_hand_after_an_incomplete_restore_stay_as_repaired(suite, servers, row):
    """The run is ended before its last file; at the next start a replaced
    file is held open, so the restore stays incomplete and keeps its journal.
    IT then puts a later release's files in by hand: the start after that
    finishes the restore and leaves them as IT wrote them."""
    server = servers["plain"]
    server.clear_rules()
    before, expected_new = expected_suite(suite)
    suite.prepare(server, NeedWarning=0, LogFile=LOG)
    announced = end_in_the_placement(suite, server, len(CHANGED) + len(NEW))
    placed = {fields[1].replace("\\", "/").lower() for fields in journal_lines(suite) if fields[0] == "placed"}
    held = next((name for name in CHANGED if name.lower() in placed), None)
    assert held, "no changed file was placed before the run was ended: the case tests nothing"
    server.set_rule(VERSION, reset=True)
    holder = hold(suite, held)
    try:
        assert run_to_end(suite, server, {}) == []
    finally:
        stop(holder)
    assert os.path.exists(suite.path(JOURNAL + "\\journal.txt")), "the restore finished with a file held"
    with open(suite.suite_file(held), "rb") as f:
        assert f.read() == CHANGED[held][1]
    # The journal still keeps the old file that the next start could put back.
    kept = next(fields[2] for fields in journal_lines(suite)
                if fields[0] == "replace" and fields[1].replace("\\", "/").lower() == held.lower())
    with open(suite.path(JOURNAL + "\\" + kept), "rb") as f:
        assert f.read() == CHANGED[held][0]
    for name, data in HAND_REPAIRED.items():
        suite._write(SUITE_ROOT, name, data)
    repaired = {**before, **{name: md5(data) for name, data in HAND_REPAIRED.items()}}
    assert run_to_end(suite, server, {}) == []
    after = suite_files(suite)
    state = "as repaired by hand" if after == repaired else describe(after, before, expected_new)
    cells = row(CASES[9], "recovery at start-up", "plain", state)
    cells[4] = (f"ended after {announced} announced file(s); next start with {held} held: restore incomplete; "
                f"repaired by hand; the start after: suite {state}")
    assert after == repaired, "not as repaired: " + ", ".join(
        sorted(k for k in set(after) | set(repaired) if after.get(k, "-") != repaired.get(k, "-")))
    assert not os.path.exists(suite.path(JOURNAL))
    healthy_run(suite, server, cells, expected_new)


def test_the_recovery_ends_a_running_suite_process_and_puts_the_suite_back(suite, servers, row):
    """The run is ended before its last file and the user starts the suite:
    the next start, with the server unreachable, ends the suite's process
    and puts the release it was back."""
    server = servers["plain"]
    server.clear_rules()
    before, expected_new = expected_suite(suite)
    suite.prepare(server, NeedWarning=0, LogFile=LOG)
    announced = end_in_the_placement(suite, server, len(CHANGED) + len(NEW))
    process = start_suite_process(suite)
    try:
        server.set_rule(VERSION, reset=True)
        assert run_to_end(suite, server, {}) == []
        ended = not running(suite, "zentor.bin")
    finally:
        stop(process)
    state = suite_state(suite, before, expected_new)
    cells = row(CASES[10], "recovery at start-up", "plain", state)
    cells[4] = (f"ended after {announced} announced file(s); suite process started; next start without server: "
                f"process {'ended' if ended else 'left running'}, suite {state}")
    assert ended, "the suite process was left running"
    assert state == "old"
    assert not os.path.exists(suite.path(JOURNAL))
    healthy_run(suite, server, cells, expected_new)
