"""The transaction against a real desktop's neighbours and a lying LAN: the
real shipped Pellwick.exe updates the installed stand-in suite (V:5,0,7,30
to V:5,0,7,31, suite_desktop.py) with the updater inside it, while a virus
scanner holds the journal at the commit, a suite file is read-only, the
packages carry read-only entries, an entry named as another file of the
folder, or a body far longer than their file; or while the server trickles
the version text. Afterwards the suite is wholly the old or wholly the new
release, no leftover of the run blocks the next one, and a run against the
healthy server completes the update. Each case is a row of the fault table
(test_faults.py)."""
import io
import os
import stat
import threading
import time
import zipfile

import pytest

from suite_desktop import CHANGED, INSIDE_SUITE, INSTALLED, SERVER, SUITE_ROOT, WORK_FOLDER, release_files
from test_faults import (FAULTS, FORM, LOG, NEWS, VERSION, describe, failed_requests, new_release, package, plain,
                         run_to_end, snapshot, split)
from window import wait_exit

JOURNAL = SUITE_ROOT + "\\Pellwick.journal"
README = "help/readme.txt"  # in the folder of NEWS, unchanged in the release
HEADER = ("fault", "request", "mode", "build", "outcome", "suite intact", "healthy run after")
CASES = ["journal held open at the commit", "read-only file replaced, then a second update",
         "packages with read-only entries", "package with an entry named as the file beside it",
         "package body far longer than its Length", "version text trickled below the silence limit"]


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


def healthy_run(desktop, server, cells, expected_new):
    server.clear_rules()
    assert run_to_end(desktop, server, {}) == []
    after, _ = split(snapshot(desktop.prefix))
    cells[6] = "updated" if after == expected_new else "not updated"
    assert after == expected_new
    assert desktop.version_text() == SERVER.encode("ascii")
    assert not os.path.exists(desktop.path(WORK_FOLDER)), "the work folder stays"
    assert not any(name.lower().startswith("pellwick.journal") for name in os.listdir(desktop.path(SUITE_ROOT)))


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
