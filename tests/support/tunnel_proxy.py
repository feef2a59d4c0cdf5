#!/usr/bin/env python3
"""A loopback proxy for tests: HTTP CONNECT and SOCKS5 (no authentication) on one
port, told apart by the first byte a client sends. Every tunnel, whatever host it
names, is joined to 127.0.0.1:--to, so that a client that asks for github.com:443
through it reaches the release host replica. Plain HTTP proxy requests are refused.

It prints its port, alone on one line, once it accepts connections, appends every
tunnel asked for to --log as "CONNECT <host>:<port>" or "SOCKS5 <host>:<port>", and
ends after --lifetime seconds and, with --exit-on-stdin-eof, when standard input
closes. Standard library only.
"""

import argparse
import ipaddress
import os
import socket
import socketserver
import sys
import threading


class Options:
    def __init__(self, args):
        self.target = ("127.0.0.1", args.to)
        self._log = args.log
        self._lock = threading.Lock()

    def record(self, line):
        if not self._log:
            return
        with self._lock, open(self._log, "a", encoding="utf-8") as log:
            log.write(line + "\n")


def read_exactly(sock, count):
    data = b""
    while len(data) < count:
        piece = sock.recv(count - len(data))
        if not piece:
            raise ConnectionError("closed early")
        data += piece
    return data


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        for sock in (source, sink):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class TunnelHandler(socketserver.BaseRequestHandler):
    options = None

    def handle(self):
        client = self.request
        first = client.recv(1, socket.MSG_PEEK)
        if not first:
            return
        asked = self.socks5() if first == b"\x05" else self.connect()
        if asked is None:
            return
        try:
            upstream = socket.create_connection(self.options.target, timeout=10)
        except OSError:
            return
        upstream.settimeout(None)
        self.confirm()
        other = threading.Thread(target=pump, args=(upstream, client), daemon=True)
        other.start()
        pump(client, upstream)
        other.join()
        upstream.close()

    def connect(self):
        head = b""
        while b"\r\n\r\n" not in head:
            piece = self.request.recv(4096)
            if not piece or len(head) > 65536:
                return None
            head += piece
        method, _, rest = head.split(b"\r\n", 1)[0].decode("latin-1").partition(" ")
        target = rest.split(" ", 1)[0]
        if method != "CONNECT":
            self.options.record("REFUSED %s %s" % (method, target))
            self.request.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return None
        self.options.record("CONNECT " + target)
        self.confirm = lambda: self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        return target

    def socks5(self):
        sock = self.request
        _, count = read_exactly(sock, 2)
        methods = read_exactly(sock, count)
        if 0 not in methods:
            sock.sendall(b"\x05\xff")
            return None
        sock.sendall(b"\x05\x00")
        _, command, _, kind = read_exactly(sock, 4)
        if kind == 1:
            host = str(ipaddress.IPv4Address(read_exactly(sock, 4)))
        elif kind == 3:
            host = read_exactly(sock, read_exactly(sock, 1)[0]).decode("latin-1")
        elif kind == 4:
            host = "[%s]" % ipaddress.IPv6Address(read_exactly(sock, 16))
        else:
            return None
        port = int.from_bytes(read_exactly(sock, 2), "big")
        if command != 1:
            sock.sendall(b"\x05\x07\x00\x01" + bytes(6))
            return None
        target = "%s:%d" % (host, port)
        self.options.record("SOCKS5 " + target)
        self.confirm = lambda: sock.sendall(b"\x05\x00\x00\x01" + bytes(6))
        return target


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that leave mid-tunnel are no news.
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--to", type=int, required=True, help="the loopback port every tunnel is joined to")
    parser.add_argument("--log", help="file to append every tunnel asked for to")
    parser.add_argument("--lifetime", type=float, default=300.0, help="seconds after which the proxy exits")
    parser.add_argument("--exit-on-stdin-eof", action="store_true", help="exit when standard input closes")
    args = parser.parse_args()

    deadline = threading.Timer(args.lifetime, os._exit, args=(3,))
    deadline.daemon = True
    deadline.start()
    if args.exit_on_stdin_eof:
        def exit_at_eof():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)

        threading.Thread(target=exit_at_eof, daemon=True).start()

    handler = type("Handler", (TunnelHandler,), {"options": Options(args)})
    server = Server(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
