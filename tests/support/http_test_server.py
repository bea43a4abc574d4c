"""A small HTTP/1.1 file server for the tests: 127.0.0.1, an ephemeral port,
one served folder (ROOT). Python 3 standard library only.

From Python (pytest, the bench, the demo):

    with HttpTestServer(root) as server:          # or server.start() ... server.stop()
        server.url                                # "http://127.0.0.1:PORT"
        server.set_rule("//software//x.zip", cut_after=1000)
        server.requests()                         # [LoggedRequest, ...]
        server.connections()                      # TCP connections accepted
        server.body_bytes_sent()                  # body bytes of all answers

    HttpTestServer(root, port=0, keep_alive=True, idle_timeout=120.0)

As a program (serves until killed; the first stdout line is the URL):

    python3 tests/support/http_test_server.py ROOT [--port N] [--no-keep-alive]

Paths. The request line is read as sent: a doubled slash is kept in the log.
To find a file the path (without any query) is percent-decoded and every run
of "/" or "\\" is folded into one "/", so "//software//Brivanta//x.txt" and
"/software/Brivanta/x.txt" both serve ROOT/software/Brivanta/x.txt. A ".."
segment is refused with 403; nothing outside ROOT is ever served. A missing
file (or a folder) is a 404 with a small HTML body. Every answer carries a
Content-Length; GET and HEAD are served, other methods get a 501.

Connections. HTTP/1.1 connections are persistent: one connection serves
request after request, and every answer says "Connection: keep-alive", until
the client sends "Connection: close" (that answer says "Connection: close" and
the server closes after it). An HTTP/1.0 client is served the same way only if
it sends "Connection: keep-alive". With keep_alive=False every answer says
"Connection: close" and the connection is closed after it. The connection is
also closed after a 400, a 501 or the answer to a request with a body (these
say "Connection: close"), and, unannounced as a broken transfer is, after the
answers that break by their rule: "cut_after", "drop", "reset", a
"declared_length" other than the bytes sent, a stall or delay cut short by
stop(). A connection that waits idle_timeout seconds for a request
(or for the client to take more of an answer) is closed; stop() closes the
idle ones at once. Connections are numbered 1, 2, ... in the order accepted
since start(); connections() counts those accepted since start() or
clear_requests().

Validators and ranges. A file answer (the body is the file's bytes) carries a
strong ETag, a digest of the file's bytes (so a rewrite of the same size
within the same second still changes it), and Last-Modified, the file's
modification time as an HTTP date. "Accept-Ranges: bytes" is sent too, and a
GET of a file with status 200 honours a single range:

  Range: bytes=N-, bytes=N-M, bytes=-N   206 with "Content-Range: bytes F-L/SIZE"
                                         and those bytes (M past the end is
                                         cut to the end; -N is the last N)
  a first byte at or past the end        416 with "Content-Range: bytes */SIZE"
  several ranges, or a malformed one     ignored: 200 and the whole file
  If-Range: "etag" or an HTTP date       the Range holds only if it equals the
                                         ETag (strong comparison) or the
                                         Last-Modified date; else 200 and the
                                         whole file

"body" answers, error pages and HEAD are never partial. The rules below apply
to the answer that is sent, a 206 included: "cut_after", "stall_after" and
"declared_length" count the bytes of this answer's body.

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
                   the whole body, then close the connection (unless it was
                   exactly the bytes sent)
  delay            hold the answer for this many seconds (a float)
  drop             true: close the connection without any answer (after the
                   delay, if any)
  stall_after      send the headers and this many body bytes, then hold for
                   "stall" seconds (a float) before the rest of the body
  stall            seconds that "stall_after" holds the body
  trickle          send the body one byte at a time, this many seconds (a
                   float) apart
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
  etag             a file answer's ETag, sent as given instead of the digest
                   (e.g. "\\"x\\""); null: no ETag (Last-Modified still sent)
  no_validators    true: a file answer carries neither ETag nor Last-Modified
                   (an If-Range then never holds)
  ignore_ranges    true: as a server without ranges: no Accept-Ranges, Range
                   and If-Range ignored, the whole file with 200

Request log. Every request is appended as one JSON line to ROOT/_requests.log
when it arrives (before any delay):

    {"method": "GET", "path": "//software//x.txt", "folded": "/software/x.txt",
     "headers": [["Accept", "*/*"], ["User-Agent", "Agent123"], ...],
     "connection": 1}

and kept in memory (requests(), clear_requests()) for Python callers as a
LoggedRequest, whose body_sent counts the body bytes its answer has sent so
far (final once the answer ended; the file does not have it).
body_bytes_sent() sums them over the requests logged since clear_requests().
"""
import argparse
import email.utils
import hashlib
import json
import mimetypes
import os
import re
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
             "overrun", "changes_after", "then", "etag", "no_validators", "ignore_ranges", "trickle"}
REASONS = {200: "OK", 204: "No Content", 206: "Partial Content", 400: "Bad Request", 403: "Forbidden",
           404: "Not Found", 405: "Method Not Allowed", 416: "Range Not Satisfiable", 500: "Internal Server Error",
           501: "Not Implemented", 503: "Service Unavailable"}
MAX_LINE = 65536
# Bodies up to this size go out with their headers in one send; larger file
# parts are sent by sendfile.
INLINE_BODY = 65536
# File times are coarse (a clock tick, or more), so a file changed again soon
# after it was hashed may keep its size and times: its digest is kept only
# once its last change is this much older than the hashing.
SETTLED_NS = 2_000_000_000
BYTE_RANGE = re.compile(r"bytes=(\d*)-(\d*)", re.ASCII | re.IGNORECASE)
UNSATISFIABLE = "unsatisfiable"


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


def requested_range(value, size):
    """The (first, last) byte of a single "bytes=" range of a body of `size`
    bytes, UNSATISFIABLE, or None when there is no range to honour (none,
    several, or a malformed one, which a server ignores)."""
    match = BYTE_RANGE.fullmatch(value.strip()) if value else None
    if match is None or match.group(1) == match.group(2) == "":
        return None
    first, last = match.groups()
    if first == "":
        suffix = int(last)
        return (max(0, size - suffix), size - 1) if suffix and size else UNSATISFIABLE
    first = int(first)
    if last != "" and int(last) < first:
        return None
    if first >= size:
        return UNSATISFIABLE
    return first, size - 1 if last == "" else min(int(last), size - 1)


def if_range_holds(value, etag, mtime):
    """Whether an If-Range header (None when absent) lets the Range stand:
    an entity tag must equal the ETag, a date the Last-Modified second (mtime
    None when no Last-Modified was sent)."""
    if value is None:
        return True
    value = value.strip()
    if value.startswith(('"', "W/")):
        return etag is not None and value == etag  # a weak tag never matches a strong comparison
    date = email.utils.parsedate_tz(value)
    return mtime is not None and date is not None and email.utils.mktime_tz(date) == int(mtime)


@dataclass
class LoggedRequest:
    method: str
    path: str  # as sent in the request line
    folded: str  # "" when the path was refused
    headers: list = field(default_factory=list)  # [(name, value)] in the order sent
    connection: int = 0  # the number of the TCP connection it came on
    body_sent: int = 0  # body bytes its answer has sent so far

    def header(self, name):
        """The first value of a header, by case-insensitive name; None if absent."""
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def to_json(self):
        return json.dumps({"method": self.method, "path": self.path, "folded": self.folded,
                           "headers": [list(h) for h in self.headers], "connection": self.connection})


class _Handler(socketserver.StreamRequestHandler):
    server: "_Server"
    disable_nagle_algorithm = True  # a head and a small body must not wait for an ACK

    def setup(self):
        super().setup()
        self.owner = self.server.owner
        self.connection.settimeout(self.owner.idle_timeout)
        self.number = self.owner._connection_opened(self.connection)

    def handle(self):
        if self.number is None:
            return  # accepted while stopping
        while self._answer_next():
            pass

    def finish(self):
        self.owner._connection_closed(self.connection)
        try:
            super().finish()
        except OSError:
            pass  # the client went away first; nothing to tell it

    def _answer_next(self):
        """Reads and answers one request; True when the connection stays open
        for another."""
        read = self._read_request()
        if read is None:
            return False
        request, keep = read
        owner = self.owner
        count = owner._log(request)
        if request.folded == "":
            return self._send_answer(request, {}, keep, 403, "text/html", _error_page(403).encode())
        if request.method not in ("GET", "HEAD"):
            return self._send_answer(request, {}, False, 501, "text/html", _error_page(501).encode())
        rule = owner.rule_for(request.folded)
        if "changes_after" in rule:
            rule = dict(rule.get("then") or {}) if count > int(rule["changes_after"]) else {
                key: value for key, value in rule.items() if key not in ("changes_after", "then")}
        delay = float(rule.get("delay", 0) or 0)
        if delay > 0 and owner._stopping.wait(delay):
            return False
        if rule.get("reset") and rule.get("cut_after") is None:
            self._reset()
            return False
        if rule.get("drop"):
            return False
        keep = self._serve(request, rule, keep)
        if rule.get("reset"):
            self._reset()
            return False
        return keep

    def _reset(self):
        # A zero linger time makes close() send RST instead of FIN.
        self.owner._connection_closed(self.connection)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()

    def _read_request(self):
        """(LoggedRequest, whether the client lets the connection persist), or
        None at the end of the connection."""
        try:
            line = self.rfile.readline(MAX_LINE)
            if not line.strip():
                return None
            parts = line.decode("utf-8", "replace").strip().split(" ")
            if len(parts) < 2:
                self.connection.sendall(self._head(400, len(_error_page(400)), "text/html", False)
                                        + _error_page(400).encode())
                return None
            method, raw_path = parts[0], parts[1]
            version = parts[2] if len(parts) > 2 else "HTTP/0.9"
            headers = []
            while True:
                header = self.rfile.readline(MAX_LINE)
                if header in (b"\r\n", b"\n", b""):
                    break
                name, _, value = header.decode("utf-8", "replace").partition(":")
                headers.append((name.strip(), value.strip()))
        except OSError:  # idle too long, or the connection shut by stop()
            return None
        try:
            folded = fold_path(raw_path)
        except Forbidden:
            folded = ""
        request = LoggedRequest(method, raw_path, folded, headers, self.number)
        tokens = {t.strip().lower() for t in (request.header("Connection") or "").split(",")}
        if version == "HTTP/1.1":
            keep = "close" not in tokens
        else:
            keep = version == "HTTP/1.0" and "keep-alive" in tokens
        # A request body is never read, so it would be taken for the next request.
        has_body = request.header("Transfer-Encoding") is not None or request.header("Content-Length") not in (
            None, "0")
        return request, keep and self.owner.keep_alive and not has_body

    def _serve(self, request, rule, keep):
        """Answers a GET or HEAD by its rule; returns whether the connection
        may serve another request."""
        status = int(rule.get("status", 200))
        if "body" in rule:
            return self._send_answer(request, rule, keep, status, "text/html", str(rule["body"]).encode("utf-8"))
        if status >= 400:
            return self._send_answer(request, rule, keep, status, "text/html", _error_page(status).encode())
        file_path = self.owner.file_for(request.folded)
        if file_path is None:
            return self._send_answer(request, rule, keep, 404, "text/html", _error_page(404).encode())
        content_type = mimetypes.guess_type(file_path)[0] or "application/octet-stream"
        with open(file_path, "rb") as source:
            stat = os.fstat(source.fileno())
            size = stat.st_size
            extra = []
            etag = mtime = None
            if not rule.get("no_validators"):
                mtime = stat.st_mtime
                etag = self.owner._etag_of(source, file_path, stat) if "etag" not in rule else (
                    None if rule["etag"] is None else str(rule["etag"]))
                if etag is not None:
                    extra.append(f"ETag: {etag}")
                extra.append("Last-Modified: " + email.utils.formatdate(mtime, usegmt=True))
            if rule.get("ignore_ranges"):
                return self._send_answer(request, rule, keep, status, content_type, source, 0, size, extra)
            extra.append("Accept-Ranges: bytes")
            span = None
            if status == 200 and request.method == "GET":
                span = requested_range(request.header("Range"), size)
                if span is not None and not if_range_holds(request.header("If-Range"), etag, mtime):
                    span = None
            if span is None:
                return self._send_answer(request, rule, keep, status, content_type, source, 0, size, extra)
            if span == UNSATISFIABLE:
                extra.append(f"Content-Range: bytes */{size}")
                return self._send_answer(request, rule, keep, 416, "text/html", _error_page(416).encode(), 0, None,
                                         extra)
            first, last = span
            extra.append(f"Content-Range: bytes {first}-{last}/{size}")
            return self._send_answer(request, rule, keep, 206, content_type, source, first, last - first + 1, extra)

    def _send_answer(self, request, rule, keep, status, content_type, content, offset=0, count=None, extra=()):
        """Sends the head and `count` bytes of the body from `offset` of
        `content` (bytes, or an open file), as the rule's faults allow;
        returns whether the connection may serve another request."""
        if count is None:
            count = len(content)
        cut_after = rule.get("cut_after")
        declared = rule.get("declared_length")
        length = count if declared is None else int(declared)
        head = self._head(status, length, content_type, keep, extra)
        if request.method == "HEAD":
            self.connection.sendall(head)
            return keep
        limit = count if cut_after is None else min(count, int(cut_after))
        if declared is not None and not rule.get("overrun"):
            limit = min(limit, int(declared))
        stall_after = rule.get("stall_after")
        trickle = rule.get("trickle")
        if trickle:
            self._send_body(request, head, content, offset, 0)
            for i in range(limit):
                if self.owner._stopping.wait(float(trickle)):
                    return False
                self._send_body(request, b"", content, offset + i, 1)
        elif stall_after is not None and int(stall_after) < limit:
            first = int(stall_after)
            self._send_body(request, head, content, offset, first)
            if self.owner._stopping.wait(float(rule.get("stall", 0) or 0)):
                return False
            self._send_body(request, b"", content, offset + first, limit - first)
        else:
            self._send_body(request, head, content, offset, limit)
        return keep and cut_after is None and limit == length

    def _send_body(self, request, head, content, offset, count):
        """Sends `head` and then `count` body bytes. They are counted on the
        request before they go, since a client that got them all may ask for
        the count at once; what could not be sent is taken back."""
        request.body_sent += count
        if isinstance(content, bytes) or count <= INLINE_BODY:
            if isinstance(content, bytes):
                data = content[offset:offset + count]
            else:
                content.seek(offset)
                data = content.read(count)
            unsent = memoryview(head + data)
            try:
                while unsent:
                    unsent = unsent[self.connection.send(unsent):]
            finally:
                request.body_sent -= count - len(data) + min(len(unsent), len(data))
            return
        content.seek(offset)  # where the sent bytes are counted from if none went
        try:
            if head:
                self.connection.sendall(head)
            self.connection.sendfile(content, offset, count)
        finally:
            request.body_sent -= count - (content.tell() - offset)

    def _head(self, status, length, content_type, keep, extra=()):
        lines = [f"HTTP/1.1 {status} {REASONS.get(status, 'Status')}", f"Content-Type: {content_type}",
                 f"Content-Length: {length}", *extra, "Connection: " + ("keep-alive" if keep else "close")]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("utf-8")


class _Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    block_on_close = False  # a held answer must not hold up stop()
    allow_reuse_address = True
    request_queue_size = 128  # a bench opens many connections at once

    def __init__(self, address, owner):
        self.owner = owner
        super().__init__(address, _Handler)

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer is an expected event here.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


class HttpTestServer:
    def __init__(self, root, port=0, keep_alive=True, idle_timeout=120.0):
        self.root = os.path.abspath(root)
        os.makedirs(self.root, exist_ok=True)
        self._real_root = os.path.realpath(self.root)
        self.port = port
        self.keep_alive = keep_alive
        self.idle_timeout = idle_timeout
        self._server = None
        self._thread = None
        self._stopping = threading.Event()
        self._lock = threading.Lock()
        self._rules = {}
        self._requests = []
        self._counts = {}  # folded path -> requests since its rule was set
        self._etags = {}  # file -> (its status when hashed, ETag)
        self._open = set()  # sockets of the connections being served
        self._accepted = 0
        self._accepted_before_clear = 0

    # -- lifetime ---------------------------------------------------------
    def start(self):
        self._stopping.clear()
        with self._lock:
            self._accepted = self._accepted_before_clear = 0
        self._server = _Server(("127.0.0.1", self.port), self)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, args=(0.1,), name="http-test-server",
                                        daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._server is None:
            return
        self._stopping.set()  # releases answers held by a delay or a stall
        self._server.shutdown()
        self._server.server_close()
        with self._lock:
            # Under the lock no handler closes its socket meanwhile; waiting
            # for a request, a handler then sees the end of its connection.
            for connection in self._open:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
        self._thread.join()
        self._server = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def _connection_opened(self, connection):
        """The number of a new connection; None once stopping."""
        with self._lock:
            if self._stopping.is_set():
                return None
            self._open.add(connection)
            self._accepted += 1
            return self._accepted

    def _connection_closed(self, connection):
        with self._lock:
            self._open.discard(connection)

    def connections(self):
        """TCP connections accepted since start() or clear_requests()."""
        with self._lock:
            return self._accepted - self._accepted_before_clear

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
        candidate = os.path.realpath(os.path.join(self._real_root, *folded.split("/")[1:]))
        if os.path.commonpath([candidate, self._real_root]) != self._real_root or not os.path.isfile(candidate):
            return None
        return candidate

    def _etag_of(self, source, file_path, stat):
        """The strong ETag of an open file: a digest of its bytes, hashed again
        only when its status changed (or it had not settled when hashed)."""
        status = (stat.st_dev, stat.st_ino, stat.st_size, stat.st_mtime_ns, stat.st_ctime_ns)
        with self._lock:
            known = self._etags.get(file_path)
        if known is not None and known[0] == status:
            return known[1]
        hashed_at = time.time_ns()
        source.seek(0)
        etag = '"' + hashlib.file_digest(source, "sha1").hexdigest()[:24] + '"'
        if hashed_at - max(stat.st_mtime_ns, stat.st_ctime_ns) > SETTLED_NS:
            with self._lock:
                self._etags[file_path] = (status, etag)
        return etag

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

    def body_bytes_sent(self):
        """Body bytes sent in answer to the requests logged since
        clear_requests() (headers not counted)."""
        with self._lock:
            return sum(request.body_sent for request in self._requests)

    def clear_requests(self):
        with self._lock:
            self._requests.clear()
            self._counts.clear()
            self._accepted_before_clear = self._accepted


def main(argv):
    parser = argparse.ArgumentParser(description="Serves ROOT on 127.0.0.1 until killed.")
    parser.add_argument("root")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--no-keep-alive", action="store_true", help="close the connection after every answer")
    args = parser.parse_args(argv)
    server = HttpTestServer(args.root, args.port, keep_alive=not args.no_keep_alive).start()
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
