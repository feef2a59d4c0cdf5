#!/usr/bin/env python3
"""A loopback HTTP server for the end-to-end tests of the download engine.

Serves the files of one folder on 127.0.0.1 at an ephemeral port and prints that
port, alone on one line, on stdout once it accepts connections. It supports byte
ranges (yt-dlp resumes and probes with them), paces every response to a given
number of bytes a second (so that yt-dlp prints progress lines), and can misbehave
in the few ways the tests need: drop one connection part-way, cut every response at
a fixed offset, omit Content-Length, claim an old Last-Modified time, or answer 404
once a file has been served a given number of times.

With --login-cookie NAME=VALUE it stands in for a site that serves more to a
logged-in user: a request for X.mpd that carries that cookie gets X's sibling
login.mpd instead.

It always ends by itself after --lifetime seconds, and with --exit-on-stdin-eof also
as soon as its standard input closes (the test that started it is gone).
Standard library only.
"""

import argparse
import email.utils
import http.server
import mimetypes
import os
import socket
import sys
import threading
import time
import urllib.parse

CONTENT_TYPES = {
    ".mp4": "video/mp4",
    ".m4a": "audio/mp4",
    ".m4s": "video/iso.segment",
    ".mpd": "application/dash+xml",
    ".m3u8": "application/vnd.apple.mpegurl",
    ".ts": "video/mp2t",
}


class Misbehaviour:
    """What the server does wrong, shared by all connections (guarded by a lock)."""

    def __init__(self, args):
        self.rate = args.rate
        self.drop_once_after = args.drop_once_after
        self.drop_request = args.drop_request
        self.cut_at = args.cut_at
        self.no_length = args.no_length
        self.last_modified = args.last_modified
        self.serve_limit = args.serve_limit
        self.login_cookie = args.login_cookie
        self._lock = threading.Lock()
        self._dropped = False
        self._served = {}

    def count_request(self, path):
        """Counts one GET of `path`; returns how many there have been, this one included."""
        with self._lock:
            count = self._served.get(path, 0) + 1
            self._served[path] = count
            return count

    def allows(self, count):
        return self.serve_limit is None or count <= self.serve_limit

    def body_end(self, count, start, end):
        """Where the body of the `count`-th GET of a file stops early (absolute offset), or None."""
        stops = []
        if self.cut_at is not None and end > self.cut_at:
            stops.append(max(start, self.cut_at))
        if self.drop_once_after is not None and count == self.drop_request and start < self.drop_once_after < end:
            with self._lock:
                if not self._dropped:
                    self._dropped = True
                    stops.append(self.drop_once_after)
        return min(stops) if stops else None


def parse_range(header, size):
    """(start, end) for a single "bytes=" range, end exclusive; None when absent or
    malformed; "unsatisfiable" when it lies outside the file."""
    if not header or not header.startswith("bytes="):
        return None
    byte_range = header[len("bytes="):].strip()
    if "," in byte_range or "-" not in byte_range:
        return None
    first, last = byte_range.split("-", 1)
    try:
        if first == "":
            length = int(last)
            if length <= 0:
                return "unsatisfiable"
            return max(0, size - length), size
        start = int(first)
        end = size if last == "" else min(size, int(last) + 1)
    except ValueError:
        return None
    if start >= size or end <= start:
        return "unsatisfiable"
    return start, end


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelmoTestMedia/1"
    root = ""
    misbehaviour = None

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_GET(self):
        self.answer(send_body=True)

    def carries_login_cookie(self):
        wanted = self.misbehaviour.login_cookie
        if wanted is None:
            return False
        sent = [part.strip() for header in self.headers.get_all("Cookie", []) for part in header.split(";")]
        return wanted in sent

    def file_for_request(self):
        relative = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/")
        if relative.endswith(".mpd") and self.carries_login_cookie():
            relative = os.path.join(os.path.dirname(relative), "login.mpd")
        full = os.path.realpath(os.path.join(self.root, relative))
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    def answer_error(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def answer(self, send_body):
        full = self.file_for_request()
        if full is None:
            return self.answer_error(404)
        count = self.misbehaviour.count_request(full) if send_body else 0
        if send_body and not self.misbehaviour.allows(count):
            return self.answer_error(404)
        size = os.path.getsize(full)
        ranged = None if self.misbehaviour.no_length else parse_range(self.headers.get("Range"), size)
        if ranged == "unsatisfiable":
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        start, end = ranged if ranged else (0, size)

        self.send_response(206 if ranged else 200)
        extension = os.path.splitext(full)[1].lower()
        content_type = CONTENT_TYPES.get(extension) or mimetypes.guess_type(full)[0] or "application/octet-stream"
        self.send_header("Content-Type", content_type)
        modified = self.misbehaviour.last_modified
        if modified is None:
            modified = os.path.getmtime(full)
        self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
        if not self.misbehaviour.no_length:
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Length", str(end - start))
            if ranged:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if send_body:
            self.send_body(full, count, start, end)

    def send_body(self, full, count, start, end):
        stop = self.misbehaviour.body_end(count, start, end)
        last = end if stop is None else stop
        rate = self.misbehaviour.rate
        chunk = 65536 if rate <= 0 else max(256, min(65536, rate // 20))
        began = time.monotonic()
        sent = 0
        try:
            with open(full, "rb") as source:
                source.seek(start)
                while start + sent < last:
                    data = source.read(min(chunk, last - start - sent))
                    if not data:
                        break
                    if rate > 0:
                        due = began + sent / rate
                        pause = due - time.monotonic()
                        if pause > 0:
                            time.sleep(pause)
                    self.wfile.write(data)
                    self.wfile.flush()
                    sent += len(data)
            if stop is not None:
                # An abrupt end: the client sees fewer bytes than it was promised.
                self.connection.shutdown(socket.SHUT_RDWR)
        except (BrokenPipeError, ConnectionResetError, OSError):
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", required=True, help="folder whose files are served")
    parser.add_argument("--rate", type=int, default=0, help="bytes per second per connection; 0 for no limit")
    parser.add_argument("--drop-once-after", type=int, help="drop one connection when it reaches this file offset")
    parser.add_argument("--drop-request", type=int, default=1,
                        help="which GET of a file --drop-once-after applies to (yt-dlp's extractor makes the first)")
    parser.add_argument("--cut-at", type=int, help="end every response at this file offset, closing the connection")
    parser.add_argument("--no-length", action="store_true", help="no Content-Length and no ranges")
    parser.add_argument("--last-modified", type=float, help="Last-Modified of every file, seconds since 1970")
    parser.add_argument("--serve-limit", type=int, help="answer 404 once a file has been served this many times")
    parser.add_argument("--login-cookie", help="NAME=VALUE: serve login.mpd for a manifest asked with this cookie")
    parser.add_argument("--lifetime", type=float, default=120.0, help="seconds after which the server exits")
    parser.add_argument("--exit-on-stdin-eof", action="store_true", help="exit when standard input closes")
    args = parser.parse_args()

    Handler.root = os.path.realpath(args.root)
    Handler.misbehaviour = Misbehaviour(args)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True

    # Ends the whole process, whatever its threads are doing.
    deadline = threading.Timer(args.lifetime, os._exit, args=(3,))
    deadline.daemon = True
    deadline.start()
    if args.exit_on_stdin_eof:
        def exit_at_eof():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)

        threading.Thread(target=exit_at_eof, daemon=True).start()

    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
