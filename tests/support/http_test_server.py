"""A small HTTP/1.1 file server for the tests: 127.0.0.1, an ephemeral port,
one served folder (ROOT). Python 3 standard library only.

From Python (pytest, the bench, the demo):

    with HttpTestServer(root) as server:          # or server.start() ... server.stop()
        server.url                                # "http://127.0.0.1:PORT"
        server.set_rule("//software//x.zip", cut_after=1000)
        server.requests()                         # [LoggedRequest, ...]

As a program (serves until killed; the first stdout line is the URL):

    python3 tests/support/http_test_server.py ROOT [--port N]

Paths. The request line is read as sent: a doubled slash is kept in the log.
To find a file the path (without any query) is percent-decoded and every run
of "/" or "\\" is folded into one "/", so "//software//Brivanta//x.txt" and
"/software/Brivanta/x.txt" both serve ROOT/software/Brivanta/x.txt. A ".."
segment is refused with 403; nothing outside ROOT is ever served. A missing
file (or a folder) is a 404 with a small HTML body. Every answer carries a
Content-Length and "Connection: close"; GET and HEAD are served.

Rules. Per-path behaviour, matched on the folded path (keys are folded the
same way, so "//software//x" and "/software/x" name the same rule). Set them
with set_rule()/clear_rules(), or write ROOT/_server_rules.json, which is read
again at every request (a Windows test under Wine writes it through its Z:
path; rules of the file win over rules set from Python for the same path):

    {"/software/x.txt": {"status": 500, "body": "<html>oops</html>"}}

  status           answer with this status (default 200, or 404 for a missing
                   file); with a status of 400 or more and no "body", a small
                   HTML error page is the body
  body             the body (a text, sent as UTF-8) instead of the file's bytes
  cut_after        send the headers with the full Content-Length, then only
                   this many bytes of the body, then close the connection
  declared_length  send this Content-Length (typically more than the body),
                   the whole body, then close the connection
  delay            hold the answer for this many seconds (a float)
  drop             true: close the connection without any answer (after the
                   delay, if any)
  stall_after      send the headers and this many body bytes, then hold for
                   "stall" seconds (a float) before the rest of the body
  stall            seconds that "stall_after" holds the body
  reset            true: end the connection with a reset (TCP RST) instead of
                   closing it: at once without any answer, or, with
                   "cut_after", after that many body bytes
  overrun          true: with a "declared_length" below the body's size, send
                   the whole body all the same (more bytes than declared)
  changes_after    serve the first N requests for the path by the rest of the
                   rule, every later one by the rule given as "then" (a server
                   republished between two fetches); counted from when the
                   rule was set (or the requests cleared)
  then             the rule of the requests after "changes_after", e.g.
                   {"body": "V:5,0,7,32"}

Request log. Every request is appended as one JSON line to ROOT/_requests.log
when it arrives (before any delay):

    {"method": "GET", "path": "//software//x.txt", "folded": "/software/x.txt",
     "headers": [["Accept", "*/*"], ["User-Agent", "Agent123"], ...]}

and kept in memory (requests(), clear_requests()) for Python callers.
"""
import argparse
import json
import mimetypes
import os
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
from dataclasses import dataclass, field

RULES_FILE = "_server_rules.json"
REQUEST_LOG = "_requests.log"
RULE_KEYS = {"status", "body", "cut_after", "declared_length", "delay", "drop", "stall_after", "stall", "reset",
             "overrun", "changes_after", "then"}
REASONS = {200: "OK", 204: "No Content", 400: "Bad Request", 403: "Forbidden", 404: "Not Found",
           405: "Method Not Allowed", 500: "Internal Server Error", 501: "Not Implemented",
           503: "Service Unavailable"}
MAX_LINE = 65536
CHUNK = 65536


class Forbidden(Exception):
    """A path that would leave the served folder."""


def fold_path(raw_path):
    """The path a rule or a file is found by: query dropped, percent-decoded,
    runs of "/" and "\\" folded into one "/", "." segments dropped; always
    starts with "/". Raises Forbidden for a ".." segment."""
    if raw_path.startswith(("http://", "https://")):  # absolute form, as a proxy would get it
        raw_path = "/" + raw_path.split("://", 1)[1].partition("/")[2]
    raw_path = raw_path.split("?", 1)[0].split("#", 1)[0]
    decoded = urllib.parse.unquote(raw_path, encoding="utf-8", errors="replace")
    segments = [s for s in decoded.replace("\\", "/").split("/") if s not in ("", ".")]
    if ".." in segments or any("\0" in s for s in segments):
        raise Forbidden(raw_path)
    return "/" + "/".join(segments)


def _fold_rule_key(path):
    try:
        return fold_path(path)
    except Forbidden:
        raise ValueError(f"a rule cannot name a path with '..': {path!r}") from None


def _error_page(status):
    reason = REASONS.get(status, "Error")
    return f"<html><head><title>{status} {reason}</title></head><body><h1>{status} {reason}</h1></body></html>"


@dataclass
class LoggedRequest:
    method: str
    path: str  # as sent in the request line
    folded: str  # "" when the path was refused
    headers: list = field(default_factory=list)  # [(name, value)] in the order sent

    def header(self, name):
        """The first value of a header, by case-insensitive name; None if absent."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def to_json(self):
        return json.dumps({"method": self.method, "path": self.path, "folded": self.folded,
                           "headers": [list(h) for h in self.headers]})


class _Handler(socketserver.StreamRequestHandler):
    server: "_Server"

    def handle(self):
        request = self._read_request()
        if request is None:
            return
        owner = self.server.owner
        count = owner._log(request)
        if request.folded == "":
            self._answer(403, _error_page(403).encode(), request.method)
            return
        if request.method not in ("GET", "HEAD"):
            self._answer(501, _error_page(501).encode(), request.method)
            return
        rule = owner.rule_for(request.folded)
        if "changes_after" in rule:
            rule = dict(rule.get("then") or {}) if count > int(rule["changes_after"]) else {
                key: value for key, value in rule.items() if key not in ("changes_after", "then")}
        delay = float(rule.get("delay", 0) or 0)
        if delay > 0 and owner._stopping.wait(delay):
            return
        if rule.get("reset") and rule.get("cut_after") is None:
            self._reset()
            return
        if rule.get("drop"):
            return
        self._serve(request, rule)
        if rule.get("reset"):
            self._reset()

    def _reset(self):
        # A zero linger time makes close() send RST instead of FIN.
        self.wfile.flush()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()

    def _read_request(self):
        line = self.rfile.readline(MAX_LINE)
        if not line.strip():
            return None
        parts = line.decode("utf-8", "replace").strip().split(" ")
        if len(parts) < 2:
            self._answer(400, _error_page(400).encode(), "GET")
            return None
        method, raw_path = parts[0], parts[1]
        headers = []
        while True:
            header = self.rfile.readline(MAX_LINE)
            if header in (b"\r\n", b"\n", b""):
                break
            name, _, value = header.decode("utf-8", "replace").partition(":")
            headers.append((name.strip(), value.strip()))
        try:
            folded = fold_path(raw_path)
        except Forbidden:
            folded = ""
        return LoggedRequest(method, raw_path, folded, headers)

    def _serve(self, request, rule):
        file_path = None
        if "body" in rule:
            body = str(rule["body"]).encode("utf-8")
            size = len(body)
            status = int(rule.get("status", 200))
        elif int(rule.get("status", 200)) >= 400:
            status = int(rule["status"])
            body = _error_page(status).encode()
            size = len(body)
        else:
            file_path = self.server.owner.file_for(request.folded)
            if file_path is None:
                status, body = 404, _error_page(404).encode()
                size = len(body)
            else:
                status, body = int(rule.get("status", 200)), None
                size = os.path.getsize(file_path)
        cut_after = rule.get("cut_after")
        declared = rule.get("declared_length")
        length = size if declared is None else int(declared)
        content_type = "text/html" if file_path is None else (
            mimetypes.guess_type(file_path)[0] or "application/octet-stream")
        self._send_head(status, length, content_type)
        if request.method == "HEAD":
            return
        limit = size if cut_after is None else min(size, int(cut_after))
        if declared is not None and not rule.get("overrun"):
            limit = min(limit, int(declared))
        stall_after = rule.get("stall_after")
        if stall_after is not None and int(stall_after) < limit:
            first = int(stall_after)
            self._send_body(body, file_path, 0, first)
            self.wfile.flush()
            if self.server.owner._stopping.wait(float(rule.get("stall", 0) or 0)):
                return
            self._send_body(body, file_path, first, limit - first)
        else:
            self._send_body(body, file_path, 0, limit)
        self.wfile.flush()

    def _send_body(self, body, file_path, offset, count):
        if body is not None:
            self.wfile.write(body[offset:offset + count])
            return
        with open(file_path, "rb") as source:
            source.seek(offset)
            while count > 0:
                chunk = source.read(min(CHUNK, count))
                if not chunk:
                    break
                self.wfile.write(chunk)
                count -= len(chunk)

    def _send_head(self, status, length, content_type):
        head = (f"HTTP/1.1 {status} {REASONS.get(status, 'Status')}\r\n"
                f"Content-Type: {content_type}\r\n"
                f"Content-Length: {length}\r\n"
                "Connection: close\r\n\r\n")
        self.wfile.write(head.encode("ascii"))

    def _answer(self, status, body, method):
        self._send_head(status, len(body), "text/html")
        if method != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass  # the client went away first; nothing to tell it


class _Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    block_on_close = False  # a held answer must not hold up stop()
    allow_reuse_address = True

    def __init__(self, address, owner):
        self.owner = owner
        super().__init__(address, _Handler)

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer is an expected event here.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


class HttpTestServer:
    def __init__(self, root, port=0):
        self.root = os.path.abspath(root)
        os.makedirs(self.root, exist_ok=True)
        self.port = port
        self._server = None
        self._thread = None
        self._stopping = threading.Event()
        self._lock = threading.Lock()
        self._rules = {}
        self._requests = []
        self._counts = {}  # folded path -> requests since its rule was set

    # -- lifetime ---------------------------------------------------------
    def start(self):
        self._stopping.clear()
        self._server = _Server(("127.0.0.1", self.port), self)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, args=(0.1,), name="http-test-server",
                                        daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._server is None:
            return
        self._stopping.set()  # releases answers held by a delay
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
        self._server = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    # -- content and rules ------------------------------------------------
    def path_of(self, relative):
        """The file behind a URL path (folded)."""
        return os.path.join(self.root, *fold_path(relative).split("/")[1:])

    def put_file(self, relative, content):
        """Writes bytes (or a text, as UTF-8) at a URL path; returns the file."""
        target = self.path_of(relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(content.encode("utf-8") if isinstance(content, str) else content)
        return target

    def set_rule(self, path, **rule):
        unknown = set(rule) - RULE_KEYS
        if unknown:
            raise ValueError(f"unknown rule keys: {sorted(unknown)}")
        with self._lock:
            key = _fold_rule_key(path)
            self._rules[key] = dict(rule)
            self._counts.pop(key, None)

    def clear_rules(self):
        with self._lock:
            self._rules.clear()
            self._counts.clear()

    def rule_for(self, folded):
        with self._lock:
            rules = dict(self._rules)
        for path, rule in self._file_rules().items():
            try:
                rules[_fold_rule_key(path)] = rule
            except ValueError:
                continue
        return rules.get(folded, {})

    def _file_rules(self):
        path = os.path.join(self.root, RULES_FILE)
        # A writer that replaces the file by renaming is never seen half-way;
        # one that rewrites it in place may be, so a bad read is tried again.
        for _ in range(20):
            try:
                with open(path, "rb") as f:
                    rules = json.loads(f.read().decode("utf-8"))
                return rules if isinstance(rules, dict) else {}
            except FileNotFoundError:
                return {}
            except (ValueError, OSError):
                time.sleep(0.05)
        return {}

    def file_for(self, folded):
        """The served file for a folded path, or None (missing, a folder, or
        outside the root through a link)."""
        candidate = os.path.realpath(os.path.join(self.root, *folded.split("/")[1:]))
        root = os.path.realpath(self.root)
        if os.path.commonpath([candidate, root]) != root or not os.path.isfile(candidate):
            return None
        return candidate

    # -- request log --------------------------------------------------------
    def _log(self, request):
        """Logs a request; returns how many requests its path has had since
        its rule was set, this one included."""
        with self._lock:
            self._requests.append(request)
            self._counts[request.folded] = self._counts.get(request.folded, 0) + 1
            with open(os.path.join(self.root, REQUEST_LOG), "a", encoding="utf-8") as log:
                log.write(request.to_json() + "\n")
            return self._counts[request.folded]

    def requests(self):
        with self._lock:
            return list(self._requests)

    def clear_requests(self):
        with self._lock:
            self._requests.clear()
            self._counts.clear()


def main(argv):
    parser = argparse.ArgumentParser(description="Serves ROOT on 127.0.0.1 until killed.")
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args(argv)
    server = HttpTestServer(args.root, args.port).start()
    print(server.url, flush=True)
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    while not done.wait(1):
        pass
    server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
