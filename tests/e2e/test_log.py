"""The diagnostic log (LogFile) of the real Pellwick.exe under Wine: the
events of a run against an unreachable and an up-to-date server, and a log
path that cannot be written, and whole updates of the shared desktop (the
decisions, every file and the outcome); the runs without an update with
both builds, the whole updates with the shipped one (conftest.shipped_build)."""
import os
import re
import sys
import time

import pytest

from conftest import ROOT
from standin import host_path, install_standin_suite, set_zentor_fails
from suite_desktop import FAILED_BOX, SUCCESS_BOX, wait_for_detail
from suite_desktop import UPDATER_DIR as DESKTOP_UPDATER_DIR
from test_startup import SUITE_ROOT, UPDATER_DIR, VERSION_PATH, install_updater
from window import IDOK, wait_exit

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402

LINE = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] (.*)")


@pytest.fixture
def server(tmp_path):
    with HttpTestServer(str(tmp_path / "served")) as s:
        s.put_file(VERSION_PATH, "V:5,0,7,31")
        yield s


@pytest.fixture
def prefix(bench):
    p = bench.new_prefix("log")
    yield p
    bench.discard_prefix(p)


def log_texts(prefix, name="pellwick.log"):
    """The log beside the updater, line by line without time and thread."""
    with open(os.path.join(host_path(prefix, UPDATER_DIR), name), "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n")
    texts = []
    for line in data.decode("utf-8").split("\r\n")[:-1]:
        m = LINE.fullmatch(line)
        assert m, f"not a log line: {line!r}"
        texts.append(m.group(1))
    return texts


def assert_in_order(texts, patterns):
    """Each pattern matches a line, in this order (other lines may come between)."""
    at = 0
    for pattern in patterns:
        while at < len(texts) and not re.fullmatch(pattern, texts[at]):
            at += 1
        assert at < len(texts), f"no line {pattern!r} in order; the log:\n" + "\n".join(texts)
        at += 1


def test_unreachable_server(bench, prefix, pellwick_build, tmp_path):
    with HttpTestServer(str(tmp_path / "gone")) as gone:
        url = gone.url
    exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={url}\nLogFile=pellwick.log\n")
    assert bench.run(prefix, exe, timeout=120).returncode == 0
    texts = log_texts(prefix)
    u = re.escape(url)
    assert_in_order(texts, [
        r"start: .*\\Pellwick\.exe, process \d+",
        r'settings: .*\\Pellwick\.ini: ServerUrl "' + u + r'", WarningWhenNoServer 0, TransferTimeout 30, '
        r'LogFile "C:\\Brivanta\\program\\Pellwick\\pellwick\.log"',
        r"request " + u + r"//software//Brivanta//productinfo\.txt: status 0, 0 bytes, \d+ ms: failed, no connection",
        r"server check: no version text from " + u + ": server unreachable, nothing to do",
        r"outcome: nothing to update",
        r"end",
    ])


def test_up_to_date_server(bench, prefix, build_dir, pellwick_build, server):
    install_standin_suite(bench, prefix, build_dir, SUITE_ROOT, "V:5,0,7,31")
    exe = install_updater(prefix, pellwick_build,
                          f"[Update]\nServerUrl={server.url}\nLogFile=pellwick.log\nTransferTimeout=5\n")
    assert bench.run(prefix, exe, timeout=120).returncode == 0
    texts = log_texts(prefix)
    u = re.escape(server.url)
    assert_in_order(texts, [
        r"start: .*",
        r"settings: .*TransferTimeout 5, .*",
        r"registration: C:\\Brivanta\\program\\Tessaly\.dll",
        r"process \d+ started: .*regsvr32\.exe /s \"C:\\Brivanta\\program\\Tessaly\.dll\"",
        r"request " + u + r"//software//Brivanta//productinfo\.txt: status 200, 10 bytes, \d+ ms: complete",
        r"request " + u + r"//software//Pellwick\.ini: status 404, 0 bytes, \d+ ms: failed, error status",
        r'server check: server "5,0,7,31", installed "5,0,7,31" \(C:\\Brivanta\\program\\zentor\.exe\): up to date',
        r"outcome: nothing to update",
        r"end",
    ])


def test_an_unwritable_log_changes_nothing_else(bench, prefix, build_dir, pellwick_build, server):
    """The same run with no log and with a log at a path that is a folder:
    the same requests, the same exit code, nothing else written."""
    install_standin_suite(bench, prefix, build_dir, SUITE_ROOT, "V:5,0,7,31")
    runs = []
    for log_line in ("", "LogFile=C:\\Brivanta\n"):
        server.clear_requests()
        exe = install_updater(prefix, pellwick_build, f"[Update]\nServerUrl={server.url}\n{log_line}")
        code = bench.run(prefix, exe, timeout=120).returncode
        runs.append((code, [r.path for r in server.requests()], sorted(os.listdir(os.path.dirname(exe)))))
    assert runs[0] == runs[1]
    assert runs[0][0] == 0
    assert runs[0][1], "no request at all"


def desktop_log_texts(desktop):
    """The log beside the shared desktop's updater, without time and thread."""
    with open(desktop.path(DESKTOP_UPDATER_DIR + "\\pellwick.log"), "rb") as f:
        lines = f.read().decode("utf-8").split("\r\n")[:-1]
    return [LINE.fullmatch(line).group(1) for line in lines]


UPDATE_RUNS = {
    # A package update with the release's changed and new files.
    "success": ("package", {}, SUCCESS_BOX, [
        r"start: .*",
        r"server check: server \"5,0,7,31\", installed \"5,0,7,30\" .*: update needed",
        r"decision: update of the installed suite",
        r"request .*//software//FileList_Core\.xml: status 200, \d+ bytes, \d+ ms: complete",
        r"decision: 4 entries into [cC]:\\E198EAB7\\, package mode, one worker",
        r"request .*/software//BrivantaAll\\program\\forms\\admission\.xml\.zip: status 200, .*: complete",
        r"file downloaded: [cC]:\\E198EAB7\\Brivanta\\program\\forms\\admission\.xml",
        r"file placed: c:\\brivanta\\program\\forms\\admission\.xml",
        r"outcome: success",
        r"end",
    ]),
    # The package and the plain file of a new file fail: the entry fails.
    "failed download": ("package", {"/software/BrivantaAll/help/whats new.txt.zip": 500,
                                    "/software/Brivanta/help/whats new.txt": 500}, None, [
        r"decision: update of the installed suite",
        r"decision: 4 entries into [cC]:\\E198EAB7\\, package mode, one worker",
        r"request .*whats new\.txt\.zip: status 500, .*: failed, error status",
        r"request .*whats new\.txt: status 500, .*: failed, error status",
        r"file failed: [cC]:\\E198EAB7\\Brivanta\\help\\whats new\.txt: "
        r"neither the package nor the plain file arrived as listed",
        r"outcome: failed download",
        r"end",
    ]),
    # A plain file that does not arrive fails its entry as in package mode.
    "failed plain file": ("plain", {"/software/Brivanta/help/whats new.txt": 500}, None, [
        r"decision: 4 entries into [cC]:\\E198EAB7\\, plain mode, five workers",
        r"file failed: [cC]:\\E198EAB7\\Brivanta\\help\\whats new\.txt: not fetched as listed",
        r"outcome: failed download",
        r"end",
    ]),
}


@pytest.mark.parametrize("run", list(UPDATE_RUNS))
def test_update_run(desktop_for, shipped_build, server_for, run):
    mode, rules, box, patterns = UPDATE_RUNS[run]
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    server = server_for(mode)
    for path, status in rules.items():
        server.set_rule(path, status=status)
    proc = desktop.start(server, LogFile="pellwick.log", NeedWarning=1 if box else 0,
                         MultithreadMode=1 if mode == "plain" else 0)
    if box:
        assert desktop.box(wait_seconds=180) == box
    assert wait_exit(proc, 180) == 0
    assert_in_order(desktop_log_texts(desktop), patterns)


def test_update_rolled_back(desktop_for, shipped_build, server_for):
    """The suite's automation server does not start after the copy."""
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    set_zentor_fails(desktop.bench, desktop.prefix)
    proc = desktop.start(server_for("plain"), LogFile="pellwick.log")
    wait_for_detail(desktop, ["已恢复更新前的版本!"])
    assert desktop.box() == FAILED_BOX
    assert wait_exit(proc, 60) == 0
    assert_in_order(desktop_log_texts(desktop), [
        r"decision: update of the installed suite",
        r"decision: 4 entries into [cC]:\\E198EAB7\\, plain mode, one worker",
        r"placement begun: c:\\brivanta\\Pellwick\.journal",
        r"file placed: c:\\brivanta\\help\\whats new\.txt",
        r"restore: the suite is the release it was before the run: c:\\brivanta",
        r"outcome: verification failed, the suite's automation server does not start: the earlier release restored",
        r"end",
    ])


def test_update_cancelled_by_the_user(desktop_for, shipped_build, server_for):
    desktop = desktop_for(shipped_build)
    desktop.install_suite()
    server = server_for("plain")
    held = "/software/Brivanta/help/whats new.txt"
    server.set_rule(held, delay=600)
    proc = desktop.start(server, ExitAnyway=1, LogFile="pellwick.log")
    deadline = time.time() + 120
    while time.time() < deadline and not any(r.folded == held for r in server.requests()):
        time.sleep(0.5)
    assert desktop.close()
    assert desktop.box("询问", IDOK) == "升级并没有完成,是否确定要退出升级程序?"
    assert wait_exit(proc, 60) == 0
    texts = desktop_log_texts(desktop)
    assert_in_order(texts, [r"decision: 4 entries into .*", r"outcome: cancelled by the user"])
    assert not any(t.startswith("file placed") for t in texts)
