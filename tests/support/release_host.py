#!/usr/bin/env python3
"""A loopback replica of yt-dlp's release host on GitHub, for tests of the program's
own downloads of yt-dlp.

It serves HTTPS on 127.0.0.1 at an ephemeral port and prints that port, alone on one
line, once it accepts connections. Clients reach it by host name through their own
test hook (libcurl's CONNECT_TO: "github.com:443:127.0.0.1:PORT"), so that the
certificate is still checked against the real name. At start it makes a test CA and
a server certificate signed by it for every host below (and the mirror's host);
--ca-file receives the CA certificate, the keys stay in a temporary folder that is
removed before serving.

--releases names a folder holding one folder per release, named by its tag, whose
files are the release's assets (SHA2-256SUMS, SHA2-256SUMS.sig, _update_spec and the
programs alike). The newest tag (by name) is the latest unless --latest says another.
--ffmpeg-releases does the same for yt-dlp's FFmpeg builds (github.com/yt-dlp/FFmpeg-Builds,
whose rolling release is the tag "latest"), served below that repository's paths in
the same way (without the API and the mirror).

What it answers, as GitHub does:
  https://github.com/yt-dlp/yt-dlp/releases/latest
      302 to https://github.com/yt-dlp/yt-dlp/releases/tag/<tag>
  https://github.com/yt-dlp/yt-dlp/releases/tag/<tag>
      200, a small HTML page
  https://github.com/yt-dlp/yt-dlp/releases/download/<tag>/<asset>
      302 to a signed, short-lived address on the assets host
      (https://release-assets.githubusercontent.com/github-production-release-asset/
      <repo id>/<asset id>?...&se=<expiry>&...&sig=<token>), which serves the bytes
      (Content-Length, single byte ranges) and answers 403 to a wrong token or an
      expired link
  https://github.com/yt-dlp/yt-dlp/releases/latest/download/<asset>
      302 to .../releases/download/<latest tag>/<asset>
  https://api.github.com/repos/yt-dlp/yt-dlp/releases/latest  (and .../releases/tags/<tag>)
      the release as JSON: tag_name, name, html_url, assets [{name, size,
      browser_download_url, digest "sha256:<hex>", ...}]; 403 without a User-Agent

With --mirror BASE (for example https://mirror.example/yt-dlp/yt-dlp) the release
paths are also served below BASE, as a plain mirror does: releases/latest and
releases/latest/download/<asset> redirect within the mirror, and
releases/download/<tag>/<asset> answers the bytes itself.

Faults, from flags or from the --control file (JSON, read again for every request, so
that a test changes them by rewriting it atomically; its keys win over the flags):
  "latest": "<tag>"                  the release called latest
  "api_rate_limited": true           the API answers 403 with GitHub's rate-limit body and headers
  "latest_unredirected": true        releases/latest answers 200 with a page instead of its redirect
                                     (as behind a proxy that follows redirects itself)
  "faults": {"<asset>": "<kind>"}    how an asset's bytes are served, wherever they come from:
      truncate   Content-Length of the whole file, half the bytes, then the connection closes
      reset      the headers and half the bytes, then the connection is reset
      html       200 with an HTML page instead of the bytes
      unsized    the bytes without Content-Length, ended by closing the connection
  "rate": <bytes a second>           paces every asset (0: unpaced)
  "downgrade_redirects": true        every redirect points at http:// instead of https://
  "assets_host": "<host>"            release-assets.githubusercontent.com (default) or
                                     objects.githubusercontent.com

Every request is appended to --log as "<host> <path>". The process ends after
--lifetime seconds and, with --exit-on-stdin-eof, as soon as its standard input
closes. Standard library and the openssl command only.
"""

import argparse
import base64
import email.utils
import hashlib
import hmac
import html
import http.server
import json
import os
import shutil
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

OWNER_REPO = "yt-dlp/yt-dlp"
FFMPEG_REPO = "yt-dlp/FFmpeg-Builds"
SITE_HOST = "github.com"
API_HOST = "api.github.com"
ASSET_HOSTS = ("release-assets.githubusercontent.com", "objects.githubusercontent.com")
HOSTS = (SITE_HOST, API_HOST) + ASSET_HOSTS
REPO_ID = 307260205
FFMPEG_REPO_ID = 382466880
LINK_LIFETIME = 300  # seconds a signed asset address stays valid
FAULT_KINDS = ("truncate", "reset", "html", "unsized")

RATE_LIMIT_BODY = {
    "message": "API rate limit exceeded for 127.0.0.1. (But here's the good news: Authenticated requests get a "
               "higher rate limit. Check out the documentation for more details.)",
    "documentation_url": "https://docs.github.com/rest/overview/resources-in-the-rest-api#rate-limiting",
}
NOT_FOUND_BODY = {"message": "Not Found", "documentation_url": "https://docs.github.com/rest", "status": "404"}
NO_USER_AGENT = (b"Request forbidden by administrative rules. Please make sure your request has a User-Agent "
                 b"header (https://docs.github.com/en/rest/overview/resources-in-the-rest-api#user-agent-required). "
                 b"Check https://developer.github.com for other possible causes.\n")
HTML_INSTEAD = (b"<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Sign in</title></head>"
                b"<body><p>Please sign in to continue.</p></body></html>\n")


# ---------------------------------------------------------------- releases

class Releases:
    """The release folders as the host sees them, read again for every request so
    that a test may add a release while the host runs."""

    def __init__(self, folder):
        self.folder = folder

    def tags(self):
        try:
            names = os.listdir(self.folder)
        except OSError:
            return []
        return sorted(n for n in names if not n.startswith(".") and os.path.isdir(os.path.join(self.folder, n)))

    def assets(self, tag):
        if tag not in self.tags():
            return []
        folder = os.path.join(self.folder, tag)
        return sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))

    def path(self, tag, name):
        if name not in self.assets(tag):
            return None
        return os.path.join(self.folder, tag, name)


def asset_id(tag, name):
    return int.from_bytes(hashlib.sha256(("%s/%s" % (tag, name)).encode()).digest()[:4], "big")


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as source:
        for block in iter(lambda: source.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


# ---------------------------------------------------------------- settings

class Settings:
    """The flags, overridden by the control file's keys when it holds a JSON object."""

    def __init__(self, args):
        self.args = args
        self.secret = os.urandom(32)
        self.mirror = urllib.parse.urlsplit(args.mirror) if args.mirror else None
        self._lock = threading.Lock()

    def current(self):
        values = {
            "latest": self.args.latest,
            "api_rate_limited": self.args.api_rate_limited,
            "latest_unredirected": False,
            "faults": dict(self.args.fault),
            "rate": self.args.rate,
            "downgrade_redirects": self.args.downgrade_redirects,
            "assets_host": self.args.assets_host,
        }
        if self.args.control:
            try:
                with open(self.args.control, encoding="utf-8") as control:
                    overrides = json.load(control)
            except (OSError, ValueError):
                overrides = {}
            if isinstance(overrides, dict):
                values.update({k: v for k, v in overrides.items() if k in values})
        return values

    def record(self, host, path):
        if not self.args.log:
            return
        with self._lock, open(self.args.log, "a", encoding="utf-8") as log:
            log.write("%s %s\n" % (host, path))

    def sign(self, ident, expiry):
        mac = hmac.new(self.secret, ("%d|%d" % (ident, expiry)).encode(), hashlib.sha256).digest()
        return base64.urlsafe_b64encode(mac).decode().rstrip("=")


def parse_range(header, size):
    """(start, end) of a single "bytes=" range, end exclusive; None when absent."""
    if not header or not header.startswith("bytes=") or "," in header:
        return None
    first, _, last = header[len("bytes="):].strip().partition("-")
    try:
        if first == "":
            return max(0, size - int(last)), size
        start = int(first)
        end = size if last == "" else min(size, int(last) + 1)
    except ValueError:
        return None
    return (start, end) if start < end else None


def iso_time(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


# ---------------------------------------------------------------- serving

class ReleaseHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelmoReleaseHost/1"
    settings = None
    releases = None
    ffmpeg_releases = None
    tls = None

    def setup(self):
        # The handshake runs on the connection's own thread: a client that never
        # finishes it holds up no one else.
        self.request = self.tls.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    # -- answers

    def send_simple(self, status, body, content_type, send_body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def send_json(self, status, value, send_body, headers=()):
        body = json.dumps(value, indent=2).encode()
        self.send_simple(status, body, "application/json; charset=utf-8", send_body, headers)

    def not_found(self, send_body):
        self.send_simple(404, b"Not Found", "text/plain; charset=utf-8", send_body)

    def redirect(self, location, send_body):
        if self.values["downgrade_redirects"] and location.startswith("https://"):
            location = "http://" + location[len("https://"):]
        body = ("<html><body>You are being <a href=\"%s\">redirected</a>.</body></html>" %
                html.escape(location)).encode()
        self.send_simple(302, body, "text/html; charset=utf-8", send_body, [("Location", location)])

    def answer(self, send_body):
        self.values = self.settings.current()
        host, _, port = (self.headers.get("Host") or "").lower().rpartition(":")
        if not port.isdigit():
            host = (self.headers.get("Host") or "").lower()
        self.settings.record(host, self.path)
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        mirror = self.settings.mirror
        ffmpeg_prefix = "/" + FFMPEG_REPO
        if host == SITE_HOST and self.ffmpeg_releases is not None and path.startswith(ffmpeg_prefix + "/"):
            return self.answer_releases("https://%s/%s" % (SITE_HOST, FFMPEG_REPO), ffmpeg_prefix, path, send_body,
                                        direct=False, releases=self.ffmpeg_releases, repo_id=FFMPEG_REPO_ID)
        if host == SITE_HOST:
            return self.answer_releases("https://%s/%s" % (SITE_HOST, OWNER_REPO), "/" + OWNER_REPO, path,
                                        send_body, direct=False)
        if host == API_HOST:
            return self.answer_api(path, send_body)
        if host in ASSET_HOSTS:
            return self.answer_signed_asset(path, urllib.parse.parse_qs(url.query), send_body)
        if mirror is not None and host == mirror.hostname:
            base = urllib.parse.urlunsplit((mirror.scheme, mirror.netloc, mirror.path.rstrip("/"), "", ""))
            return self.answer_releases(base, mirror.path.rstrip("/"), path, send_body, direct=True)
        return self.not_found(send_body)

    def latest_tag(self, releases=None):
        releases = releases or self.releases
        tags = releases.tags()
        wanted = self.values["latest"] if releases is self.releases else None
        if wanted:
            return wanted if wanted in tags else None
        return tags[-1] if tags else None

    def answer_releases(self, base, prefix, path, send_body, direct, releases=None, repo_id=REPO_ID):
        """The release paths below `prefix`; `base` is their absolute address.
        `direct`: downloads answer the bytes (a mirror) instead of redirecting to
        the assets host (GitHub)."""
        releases = releases or self.releases
        if not path.startswith(prefix + "/releases/"):
            return self.not_found(send_body)
        parts = path[len(prefix + "/releases/"):].split("/")
        if parts == ["latest"]:
            tag = self.latest_tag(releases)
            if tag and self.values["latest_unredirected"]:
                body = "<!DOCTYPE html><html><head><title>Latest release</title></head><body></body></html>"
                return self.send_simple(200, body.encode(), "text/html; charset=utf-8", send_body)
            return self.redirect("%s/releases/tag/%s" % (base, tag), send_body) if tag else self.not_found(send_body)
        if len(parts) == 2 and parts[0] == "tag" and parts[1] in releases.tags():
            body = ("<!DOCTYPE html><html><head><title>Release %s</title></head><body><h1>%s</h1></body></html>" %
                    (html.escape(parts[1]), html.escape(parts[1]))).encode()
            return self.send_simple(200, body, "text/html; charset=utf-8", send_body)
        if len(parts) == 3 and parts[:2] == ["latest", "download"]:
            tag = self.latest_tag(releases)
            if tag is None:
                return self.not_found(send_body)
            return self.redirect("%s/releases/download/%s/%s" % (base, tag, urllib.parse.quote(parts[2])),
                                 send_body)
        if len(parts) == 3 and parts[0] == "download":
            tag, name = parts[1], parts[2]
            full = releases.path(tag, name)
            if full is None:
                return self.not_found(send_body)
            if direct:
                return self.send_asset(full, name, send_body)
            return self.redirect(self.signed_address(tag, name, repo_id), send_body)
        return self.not_found(send_body)

    def signed_address(self, tag, name, repo_id):
        ident = asset_id(tag, name)
        expiry = int(time.time()) + LINK_LIFETIME
        query = urllib.parse.urlencode([
            ("sp", "r"), ("sv", "2018-11-09"), ("sr", "b"), ("spr", "https"), ("se", iso_time(expiry)),
            ("rscd", "attachment; filename=" + name), ("rsct", "application/octet-stream"),
            ("tag", tag), ("name", name), ("exp", str(expiry)), ("sig", self.settings.sign(ident, expiry)),
        ])
        return "https://%s/github-production-release-asset/%d/%d?%s" % (
            self.values["assets_host"], repo_id, ident, query)

    def answer_signed_asset(self, path, query, send_body):
        def one(name):
            values = query.get(name, [])
            return values[0] if len(values) == 1 else ""

        parts = path.strip("/").split("/")
        tag, name = one("tag"), one("name")
        try:
            ident, expiry = int(parts[-1]), int(one("exp"))
        except ValueError:
            ident, expiry = -1, 0
        repos = {str(REPO_ID): self.releases, str(FFMPEG_REPO_ID): self.ffmpeg_releases}
        releases = repos.get(parts[1]) if len(parts) == 3 else None
        valid = (releases is not None and parts[0] == "github-production-release-asset"
                 and ident == asset_id(tag, name) and expiry >= time.time()
                 and hmac.compare_digest(one("sig"), self.settings.sign(ident, expiry)))
        full = releases.path(tag, name) if valid else None
        if full is None:
            body = (b"<?xml version=\"1.0\" encoding=\"utf-8\"?><Error><Code>AuthenticationFailed</Code>"
                    b"<Message>Server failed to authenticate the request.</Message></Error>")
            return self.send_simple(403, body, "application/xml", send_body)
        return self.send_asset(full, name, send_body)

    def release_json(self, tag):
        base = "https://%s/repos/%s/releases" % (API_HOST, OWNER_REPO)
        assets = []
        for name in self.releases.assets(tag):
            full = self.releases.path(tag, name)
            assets.append({
                "url": "%s/assets/%d" % (base, asset_id(tag, name)), "id": asset_id(tag, name), "name": name,
                "label": "", "content_type": "application/octet-stream", "state": "uploaded",
                "size": os.path.getsize(full), "digest": "sha256:" + sha256_of(full), "download_count": 0,
                "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-01T00:00:00Z",
                "browser_download_url": "https://%s/%s/releases/download/%s/%s" % (
                    SITE_HOST, OWNER_REPO, tag, urllib.parse.quote(name)),
            })
        return {
            "url": "%s/%d" % (base, asset_id(tag, "")), "id": asset_id(tag, ""),
            "html_url": "https://%s/%s/releases/tag/%s" % (SITE_HOST, OWNER_REPO, tag),
            "tag_name": tag, "name": "yt-dlp " + tag, "draft": False, "prerelease": False,
            "created_at": "2026-01-01T00:00:00Z", "published_at": "2026-01-01T00:00:00Z",
            "assets": assets, "body": "Release " + tag,
        }

    def answer_api(self, path, send_body):
        if not self.headers.get("User-Agent"):
            return self.send_simple(403, NO_USER_AGENT, "text/plain; charset=utf-8", send_body)
        if self.values["api_rate_limited"]:
            reset = int(time.time()) + 3600
            headers = [("x-ratelimit-limit", "60"), ("x-ratelimit-remaining", "0"), ("x-ratelimit-reset", str(reset)),
                       ("x-ratelimit-used", "60"), ("x-ratelimit-resource", "core")]
            return self.send_json(403, RATE_LIMIT_BODY, send_body, headers)
        prefix = "/repos/%s/releases/" % OWNER_REPO
        tag = None
        if path == prefix + "latest":
            tag = self.latest_tag()
        elif path.startswith(prefix + "tags/") and path[len(prefix + "tags/"):] in self.releases.tags():
            tag = path[len(prefix + "tags/"):]
        if tag is None:
            return self.send_json(404, NOT_FOUND_BODY, send_body)
        headers = [("x-ratelimit-limit", "60"), ("x-ratelimit-remaining", "59"),
                   ("x-ratelimit-reset", str(int(time.time()) + 3600)), ("x-ratelimit-used", "1"),
                   ("x-ratelimit-resource", "core")]
        return self.send_json(200, self.release_json(tag), send_body, headers)

    # -- asset bytes

    def send_asset(self, full, name, send_body):
        fault = self.values["faults"].get(name)
        if fault == "html":
            return self.send_simple(200, HTML_INSTEAD, "text/html; charset=utf-8", send_body)
        size = os.path.getsize(full)
        ranged = parse_range(self.headers.get("Range"), size) if fault is None else None
        start, end = ranged or (0, size)
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", "attachment; filename=" + name)
        self.send_header("Last-Modified", email.utils.formatdate(os.path.getmtime(full), usegmt=True))
        self.send_header("Accept-Ranges", "bytes")
        if fault != "unsized":
            self.send_header("Content-Length", str(end - start))
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))
        if fault is not None:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if not send_body:
            return
        if fault in ("truncate", "reset"):
            end = start + (end - start) // 2
        self.send_paced(full, start, end)
        if fault == "reset":
            self.wfile.flush()
            # A zero linger turns the close into a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()

    def send_paced(self, full, start, end):
        rate = int(self.values["rate"] or 0)
        chunk = 65536 if rate <= 0 else max(256, min(65536, rate // 20))
        began, sent = time.monotonic(), 0
        with open(full, "rb") as source:
            source.seek(start)
            while start + sent < end:
                data = source.read(min(chunk, end - start - sent))
                if not data:
                    break
                if rate > 0:
                    pause = began + sent / rate - time.monotonic()
                    if pause > 0:
                        time.sleep(pause)
                self.wfile.write(data)
                self.wfile.flush()
                sent += len(data)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that refuse the certificate or leave mid-answer are what the tests
        # make on purpose; nothing of it is news.
        pass


# ---------------------------------------------------------------- certificates

def make_certificates(folder, hosts, ca_copy):
    """A test CA and a certificate it signs for `hosts`; answers the server's TLS
    context and copies the CA certificate to `ca_copy` when given."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ca_key, ca_cert = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, request, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    extensions = os.path.join(folder, "server.ext")
    curve = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes")
    openssl("req", "-x509", *curve, "-days", "2", "-subj", "/CN=Velmo test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
            "-keyout", ca_key, "-out", ca_cert)
    openssl("req", "-new", *curve, "-subj", "/CN=" + hosts[0], "-keyout", key, "-out", request)
    with open(extensions, "w", encoding="ascii") as ext:
        ext.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\nsubjectAltName=%s\n" % ",".join("DNS:" + h for h in hosts))
    openssl("x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key,
            "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", "1", "-extfile", extensions,
            "-out", cert)
    if ca_copy:
        shutil.copyfile(ca_cert, ca_copy)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    context.set_alpn_protocols(["http/1.1"])
    return context


def fault_flag(text):
    name, _, kind = text.partition("=")
    if not name or kind not in FAULT_KINDS:
        raise argparse.ArgumentTypeError("expected ASSET=%s" % "|".join(FAULT_KINDS))
    return name, kind


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--releases", required=True, help="folder of release folders named by tag")
    parser.add_argument("--ffmpeg-releases", help="folder of yt-dlp/FFmpeg-Builds release folders named by tag")
    parser.add_argument("--ca-file", help="where to write the test CA's certificate")
    parser.add_argument("--mirror", help="also serve the release paths below this https:// address")
    parser.add_argument("--latest", help="the tag called latest (default: the greatest)")
    parser.add_argument("--api-rate-limited", action="store_true", help="the API answers 403, rate limit exceeded")
    parser.add_argument("--fault", type=fault_flag, action="append", default=[], metavar="ASSET=KIND",
                        help="serve an asset faultily: " + ", ".join(FAULT_KINDS))
    parser.add_argument("--rate", type=int, default=0, help="asset bytes per second per connection; 0: no limit")
    parser.add_argument("--downgrade-redirects", action="store_true", help="redirect to http:// addresses")
    parser.add_argument("--assets-host", default=ASSET_HOSTS[0], choices=ASSET_HOSTS)
    parser.add_argument("--control", help="JSON file of settings read for every request; its keys win")
    parser.add_argument("--log", help="file to append every request to, as \"<host> <path>\"")
    parser.add_argument("--lifetime", type=float, default=300.0, help="seconds after which the host exits")
    parser.add_argument("--exit-on-stdin-eof", action="store_true", help="exit when standard input closes")
    args = parser.parse_args()
    if args.mirror and urllib.parse.urlsplit(args.mirror).scheme != "https":
        parser.error("--mirror must be an https:// address")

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

    settings = Settings(args)
    hosts = list(HOSTS) + ([settings.mirror.hostname] if settings.mirror else [])
    with tempfile.TemporaryDirectory(prefix="velmo-release-host-") as secrets:
        tls = make_certificates(secrets, hosts, args.ca_file)
    ffmpeg_releases = Releases(args.ffmpeg_releases) if args.ffmpeg_releases else None
    handler = type("Handler", (ReleaseHandler,), {"settings": settings, "releases": Releases(args.releases),
                                                   "ffmpeg_releases": ffmpeg_releases, "tls": tls})
    server = Server(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
