"""The test HTTP server's own rules that the Windows tests do not reach: how a
path finds its file, that nothing outside the served folder is served, and the
connections, validators and ranges that transfers are resumed and benched by."""
import email.utils
import http.client
import json
import os
import socket
import subprocess
import sys
import time
from dataclasses import dataclass

import pytest

from conftest import ROOT

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import http_test_server  # noqa: E402
from http_test_server import HttpTestServer  # noqa: E402


def raw_get(port, path):
    """Sends the request line exactly as given; returns (status, body)."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode("latin-1"))
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return int(head.split(b" ")[1]), body


@dataclass
class Answer:
    status: int
    headers: dict  # lower-case names
    body: bytes  # shorter than Content-Length when the connection ended first


class RawConnection:
    """One client connection that sends requests as given and reads answers
    by their Content-Length."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.data = b""

    def send(self, path, version="HTTP/1.1", method="GET", **headers):
        lines = [f"{method} {path} {version}", "Host: 127.0.0.1"] + [f"{k}: {v}" for k, v in headers.items()]
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def _more(self):
        try:
            chunk = self.sock.recv(65536)
        except ConnectionResetError:
            chunk = b""
        self.data += chunk
        return bool(chunk)

    def answer(self, method="GET"):
        """The next answer, or None when the connection ended before one."""
        while b"\r\n\r\n" not in self.data:
            if not self._more():
                return None
        head, _, self.data = self.data.partition(b"\r\n\r\n")
        status_line, *lines = head.decode("latin-1").split("\r\n")
        headers = {name.strip().lower(): value.strip() for name, _, value in (h.partition(":") for h in lines)}
        length = 0 if method == "HEAD" else int(headers["content-length"])
        while len(self.data) < length and self._more():
            pass
        body, self.data = self.data[:length], self.data[length:]
        return Answer(int(status_line.split(" ")[1]), headers, body)

    def ended(self):
        """Whether the server has closed (or reset) the connection."""
        return not self.data and not self._more()

    def close(self):
        self.sock.close()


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


# It reads the bytes before the stall within a second of their sending.
@pytest.mark.alone
def test_stall_holds_the_body_after_its_first_bytes(server):
    body = os.urandom(50000)
    server.put_file("/big.bin", body)
    server.set_rule("/big.bin", stall_after=20000, stall=1.5)
    with socket.create_connection(("127.0.0.1", server.port), timeout=10) as s:
        s.sendall(b"GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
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


# -- connections ------------------------------------------------------------

@pytest.mark.parametrize("keep_alive, version, header, answered", [
    (True, "HTTP/1.1", None, 3),
    (True, "HTTP/1.1", "close", 1),
    (True, "HTTP/1.1", "Keep-Alive, Close", 1),
    (True, "HTTP/1.0", None, 1),
    (True, "HTTP/1.0", "keep-alive", 3),
    (False, "HTTP/1.1", None, 1),
    (False, "HTTP/1.0", "keep-alive", 1),
])
def test_connection_serves_requests_until_either_side_says_close(tmp_path, keep_alive, version, header, answered):
    with HttpTestServer(tmp_path, keep_alive=keep_alive) as server:
        server.put_file("/a.txt", "served")
        client = RawConnection(server.port)
        got = []
        for _ in range(3):
            client.send("/a.txt", version, **({"Connection": header} if header else {}))
            answer = client.answer()
            if answer is None:
                break
            got.append(answer)
        client.close()
        assert [a.body for a in got] == [b"served"] * answered
        assert [a.headers["connection"] for a in got] == (["keep-alive"] * 3 if answered == 3 else ["close"])
        assert server.connections() == 1
        assert [r.connection for r in server.requests()] == [1] * answered


@pytest.mark.parametrize("keep_alive, numbers", [(True, [4, 4, 4]), (False, [4, 5, 6])])
def test_connections_are_numbered_and_counted_since_the_log_was_cleared(tmp_path, keep_alive, numbers):
    with HttpTestServer(tmp_path, keep_alive=keep_alive) as server:
        server.put_file("/a.txt", "served")
        for _ in range(3):
            assert raw_get(server.port, "/a.txt") == (200, b"served")
        server.clear_requests()
        client = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
        for _ in range(3):  # http.client opens a new connection when the server closed the last one
            client.request("GET", "/a.txt")
            assert client.getresponse().read() == b"served"
        client.close()
        assert server.connections() == len(set(numbers))
        assert [r.connection for r in server.requests()] == numbers
        with open(os.path.join(server.root, "_requests.log")) as f:
            assert [json.loads(line)["connection"] for line in f][-3:] == numbers


@pytest.mark.parametrize("rule, stays_open", [
    ({}, True),
    ({"stall_after": 10, "stall": 0.1}, True),
    ({"declared_length": 100}, True),
    ({"declared_length": 100, "overrun": True}, False),
    ({"declared_length": 150}, False),
    ({"cut_after": 10}, False),
    ({"drop": True}, False),
    ({"status": 500}, True),
])
def test_answers_that_break_by_their_rule_end_the_connection(server, rule, stays_open):
    server.put_file("/a.bin", os.urandom(120))
    server.set_rule("/a.bin", **rule)
    client = RawConnection(server.port)
    client.send("/a.bin")
    first = client.answer()
    client.send("/software/Brivanta/productinfo.txt")
    second = client.answer()
    client.close()
    assert (second is not None and second.body == b"5.2\r\n") == stays_open
    if first is not None:
        assert first.headers["connection"] == "keep-alive", "a fault is not announced"


@pytest.mark.parametrize("how", ["stop", "idle timeout"])
def test_idle_kept_alive_connection_is_closed_by_stop_and_by_the_idle_timeout(tmp_path, how):
    server = HttpTestServer(tmp_path, idle_timeout=120 if how == "stop" else 0.5).start()
    try:
        server.put_file("/a.txt", "served")
        client = RawConnection(server.port)
        client.send("/a.txt")
        assert client.answer().headers["connection"] == "keep-alive"
        if how == "stop":
            server.stop()
        assert client.ended()  # the socket's own timeout fails this if the connection stays open
        client.close()
    finally:
        server.stop()


# -- validators and ranges -----------------------------------------------------

CONTENT = bytes(range(256)) * 4  # 1024 bytes


@pytest.mark.parametrize("headers, status, part, content_range", [
    ({"Range": "bytes=100-"}, 206, (100, 1024), "bytes 100-1023/1024"),
    ({"Range": "bytes=100-199"}, 206, (100, 200), "bytes 100-199/1024"),
    ({"Range": "bytes=1000-5000"}, 206, (1000, 1024), "bytes 1000-1023/1024"),
    ({"Range": "bytes=-24"}, 206, (1000, 1024), "bytes 1000-1023/1024"),
    ({"Range": "bytes=0-0"}, 206, (0, 1), "bytes 0-0/1024"),
    ({"Range": "bytes=1024-"}, 416, None, "bytes */1024"),
    ({"Range": "bytes=0-1,5-6"}, 200, (0, 1024), None),
    ({"Range": "bytes=9-2"}, 200, (0, 1024), None),
    ({"Range": "items=0-5"}, 200, (0, 1024), None),
    ({"Range": "bytes=100-", "If-Range": "{etag}"}, 206, (100, 1024), "bytes 100-1023/1024"),
    ({"Range": "bytes=100-", "If-Range": '"stale"'}, 200, (0, 1024), None),
    ({"Range": "bytes=100-", "If-Range": "W/{etag}"}, 200, (0, 1024), None),
    ({"Range": "bytes=100-", "If-Range": "{date}"}, 206, (100, 1024), "bytes 100-1023/1024"),
    ({"Range": "bytes=100-", "If-Range": "{earlier}"}, 200, (0, 1024), None),
    ({"Range": "bytes=5000-", "If-Range": '"stale"'}, 200, (0, 1024), None),
])
def test_range_is_honoured_while_if_range_matches(server, headers, status, part, content_range):
    server.put_file("/a.bin", CONTENT)
    client = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    client.request("HEAD", "/a.bin")
    head = client.getresponse()
    head.read()
    mtime = email.utils.parsedate_to_datetime(head.getheader("Last-Modified")).timestamp()
    values = {"etag": head.getheader("ETag"), "date": head.getheader("Last-Modified"),
              "earlier": email.utils.formatdate(mtime - 1, usegmt=True)}
    client.request("GET", "/a.bin", headers={k: v.format(**values) for k, v in headers.items()})
    answer = client.getresponse()
    body = answer.read()
    client.close()
    assert answer.status == status
    assert answer.getheader("Content-Range") == content_range
    assert answer.getheader("Accept-Ranges") == "bytes"
    if part is not None:
        assert body == CONTENT[part[0]:part[1]]
        assert answer.getheader("ETag") == values["etag"]


@pytest.mark.parametrize("rule, etag, last_modified, accept_ranges, if_range, statuses", [
    ({}, "digest", True, "bytes", "{etag}", (206, 206)),
    ({"ignore_ranges": True}, "digest", True, None, "{etag}", (200, 200)),
    ({"etag": '"x"'}, '"x"', True, "bytes", '"x"', (206, 206)),
    ({"etag": None}, None, True, "bytes", "{date}", (206, 206)),
    ({"no_validators": True}, None, False, "bytes", '"anything"', (206, 200)),
])
def test_rules_override_validators_and_ranges(server, rule, etag, last_modified, accept_ranges, if_range,
                                               statuses):
    """statuses: of a Range alone, and of a Range with an If-Range of the
    validators the answer had."""
    server.put_file("/a.bin", CONTENT)
    server.set_rule("/a.bin", **rule)
    client = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    client.request("GET", "/a.bin", headers={"Range": "bytes=1-"})
    first = client.getresponse()
    first_body = first.read()
    sent = {"etag": first.getheader("ETag"), "date": first.getheader("Last-Modified")}
    client.request("GET", "/a.bin", headers={"Range": "bytes=1-", "If-Range": if_range.format(**sent)})
    second = client.getresponse()
    second_body = second.read()
    client.close()
    if etag == "digest":
        assert sent["etag"].startswith('"') and sent["etag"].endswith('"') and len(sent["etag"]) > 10
    else:
        assert sent["etag"] == etag
    assert (sent["date"] is not None) == last_modified
    assert first.getheader("Accept-Ranges") == accept_ranges
    assert (first.status, second.status) == statuses
    assert [first_body, second_body] == [CONTENT[1:] if s == 206 else CONTENT for s in statuses]


@pytest.mark.parametrize("digests_kept", [False, True])
def test_etag_follows_the_bytes_even_with_the_same_size_and_time(server, monkeypatch, digests_kept):
    """Kept digests: as if every file had settled, so each digest is kept and
    found again by the file's status."""
    if digests_kept:
        monkeypatch.setattr(http_test_server, "SETTLED_NS", -1)

    def etag():
        client = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
        client.request("HEAD", "/a.bin")
        value = client.getresponse().getheader("ETag")
        client.close()
        return value

    path = server.put_file("/a.bin", b"A" * 5000)
    times = os.stat(path)
    etags = [etag()]
    for content in (b"B" * 5000, b"A" * 5000):
        if digests_kept:
            time.sleep(0.05)  # a later tick of the file clock: the rewrite changes the file's status
        server.put_file("/a.bin", content)
        os.utime(path, ns=(times.st_atime_ns, times.st_mtime_ns))
        etags.append(etag())
    assert etags[1] != etags[0] and etags[2] == etags[0]


@pytest.mark.parametrize("size, cut", [(5000, 1500), (300000, 150000)])  # sent with the headers; by sendfile
def test_cut_after_counts_the_bytes_of_a_partial_answer(server, size, cut):
    content = os.urandom(size)
    server.put_file("/a.bin", content)
    server.set_rule("/a.bin", cut_after=cut)
    client = RawConnection(server.port)
    client.send("/a.bin", Range="bytes=1000-")
    answer = client.answer()
    assert client.ended()
    client.close()
    assert answer.status == 206
    assert answer.headers["content-length"] == str(size - 1000)
    assert answer.headers["content-range"] == f"bytes 1000-{size - 1}/{size}"
    assert answer.body == content[1000:1000 + cut]
    assert [r.body_sent for r in server.requests()] == [cut]


def test_body_bytes_sent_sums_the_bodies_the_answers_sent(server):
    big = os.urandom(300000)
    server.put_file("/big.bin", big)
    server.set_rule("/cut.bin", cut_after=700)
    server.put_file("/cut.bin", big)
    client = RawConnection(server.port)
    received = []
    for path, method, headers in [("/big.bin", "GET", {}), ("/big.bin", "GET", {"Range": "bytes=299000-"}),
                                  ("/big.bin", "HEAD", {}), ("/missing.bin", "GET", {}),
                                  ("/software/Brivanta/productinfo.txt", "GET", {}), ("/cut.bin", "GET", {})]:
        client.send(path, method=method, **headers)
        received.append(len(client.answer(method).body))
    client.close()
    assert received[:3] == [300000, 1000, 0] and received[-1] == 700
    assert [r.body_sent for r in server.requests()] == received
    assert server.body_bytes_sent() == sum(received)
    server.clear_requests()
    assert server.body_bytes_sent() == 0
