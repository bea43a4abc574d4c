"""The test HTTP server's own rules that the Windows tests do not reach: how a
path finds its file, and that nothing outside the served folder is served."""
import os
import socket
import subprocess
import sys

import pytest

from conftest import ROOT

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from http_test_server import HttpTestServer  # noqa: E402


def raw_get(port, path):
    """Sends the request line exactly as given; returns (status, body)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode("latin-1"))
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return int(head.split(b" ")[1]), body


@pytest.fixture
def server(tmp_path):
    (tmp_path / "secret.txt").write_text("outside")
    root = tmp_path / "root"
    os.makedirs(root / "software" / "Brivanta")
    (root / "software" / "Brivanta" / "productinfo.txt").write_bytes(b"5.2\r\n")
    os.symlink(tmp_path / "secret.txt", root / "link.txt")
    with HttpTestServer(root) as s:
        yield s


@pytest.mark.parametrize("path, status", [
    ("//software//Brivanta//productinfo.txt", 200),
    ("/software\\Brivanta\\\\productinfo.txt", 200),
    ("/software/%42rivanta/./productinfo.txt", 200),
    ("/software/Brivanta/productinfo.txt?x=1", 200),
    ("/software/Brivanta", 404),
    ("/software/Brivanta/missing.txt", 404),
    ("/software/../../secret.txt", 403),
    ("/%2e%2e/secret.txt", 403),
    ("/software/..%5c..%5csecret.txt", 403),
    ("/link.txt", 404),
])
def test_path_finds_its_file_inside_the_root_only(server, path, status):
    got_status, body = raw_get(server.port, path)
    assert got_status == status
    if status == 200:
        assert body == b"5.2\r\n"
    else:
        assert b"outside" not in body


def test_rules_file_is_read_at_every_request_and_log_keeps_the_raw_path(server):
    rules = os.path.join(server.root, "_server_rules.json")
    with open(rules, "w") as f:
        f.write('{"software\\\\Brivanta\\\\productinfo.txt": {"status": 500}}')
    assert raw_get(server.port, "//software//Brivanta//productinfo.txt")[0] == 500
    os.remove(rules)
    assert raw_get(server.port, "//software//Brivanta//productinfo.txt")[0] == 200

    logged = server.requests()
    assert [r.path for r in logged] == ["//software//Brivanta//productinfo.txt"] * 2
    assert logged[0].folded == "/software/Brivanta/productinfo.txt"
    with open(os.path.join(server.root, "_requests.log")) as f:
        assert len(f.read().splitlines()) == 2


def test_program_prints_its_url_and_serves(tmp_path):
    (tmp_path / "a.txt").write_text("served")
    proc = subprocess.Popen([sys.executable, os.path.join(ROOT, "tests", "support", "http_test_server.py"),
                             str(tmp_path)], stdout=subprocess.PIPE, text=True)
    try:
        url = proc.stdout.readline().strip()
        assert url.startswith("http://127.0.0.1:")
        assert raw_get(int(url.rsplit(":", 1)[1]), "/a.txt") == (200, b"served")
    finally:
        proc.terminate()
        proc.wait(10)


def test_stall_holds_the_body_after_its_first_bytes(server):
    body = os.urandom(50000)
    server.put_file("/big.bin", body)
    server.set_rule("/big.bin", stall_after=20000, stall=1.5)
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(b"GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        data = b""
        s.settimeout(1)
        try:
            while chunk := s.recv(65536):
                data += chunk
        except socket.timeout:
            pass
        head, _, first = data.partition(b"\r\n\r\n")
        assert b"Content-Length: 50000" in head
        assert first == body[:20000], "more or less than the bytes before the stall"
        s.settimeout(10)
        while chunk := s.recv(65536):
            data += chunk
    assert data.partition(b"\r\n\r\n")[2] == body


def test_reset_ends_the_connection_with_a_reset(server):
    server.set_rule("/software/Brivanta/productinfo.txt", reset=True)
    with pytest.raises(ConnectionResetError):
        raw_get(server.port, "/software/Brivanta/productinfo.txt")


def test_overrun_sends_more_than_the_declared_length(server):
    server.put_file("/a.bin", b"0123456789")
    server.set_rule("/a.bin", declared_length=4, overrun=True)
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(b"GET /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    assert b"Content-Length: 4" in head and body == b"0123456789"


def test_rule_changes_after_its_nth_request(server):
    path = "//software//Brivanta//productinfo.txt"
    server.set_rule(path, changes_after=2, then={"body": "changed"})
    assert [raw_get(server.port, path) for _ in range(3)] == [(200, b"5.2\r\n")] * 2 + [(200, b"changed")]
    # Counted afresh once the rule is set again.
    server.set_rule(path, changes_after=1, then={"status": 500})
    assert [raw_get(server.port, path)[0] for _ in range(2)] == [200, 500]
