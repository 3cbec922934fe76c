#!/usr/bin/env python3
"""Keeps every top-level window of an X display in a buffer of its own.

    keep_windows_apart.py DISPLAY_NUMBER WATCHED_PID

Several tests share one virtual X server, and without a window manager all
their windows lie on top of each other: a screenshot of one (`xwd -id`)
would show whatever covers it. Composite's automatic redirection gives each
window its own off-screen pixels, which the server still puts on the screen;
a screenshot of a window is then its own contents, covered or not.

The redirection lasts as long as the connection that asked for it, so this
stays connected: it prints "redirected" once the server has accepted the
request, then waits until it is stopped, the server goes away or the process
WATCHED_PID (the test run that started the server) ends.

Speaks the X protocol over the server's local socket itself, so that no X
library for Python is needed; the server must accept connections without
authorisation, as a virtual server started without -auth does.
"""
import os
import select
import socket
import struct
import sys

GET_INPUT_FOCUS = 43  # a request with a reply: its reply says all before it was accepted
QUERY_EXTENSION = 98
COMPOSITE_QUERY_VERSION = 0
COMPOSITE_REDIRECT_SUBWINDOWS = 2
REDIRECT_AUTOMATIC = 0


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise ConnectionError("the X server closed the connection")
        data += chunk
    return data


class Connection:
    def __init__(self, number):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            self.socket.connect(f"/tmp/.X11-unix/X{number}")
        except OSError:
            # Linux servers listen in the abstract namespace too.
            self.socket.connect(f"\0/tmp/.X11-unix/X{number}")
        # Little-endian, protocol 11.0, no authorisation.
        self.socket.sendall(struct.pack("<cxHHHHxx", b"l", 11, 0, 0, 0))
        status, reason_length, _, _, length = struct.unpack("<BBHHH", read_exactly(self.socket, 8))
        body = read_exactly(self.socket, length * 4)
        if status != 1:
            reason = body[:reason_length].decode(errors="replace")
            raise ConnectionError(f"the X server refused the connection: {reason}")
        vendor_length = struct.unpack_from("<H", body, 16)[0]
        format_count = body[21]
        screens = 32 + len(padded(b"\0" * vendor_length)) + 8 * format_count
        self.root = struct.unpack_from("<I", body, screens)[0]
        self.sequence = 0

    def request(self, opcode, data, minor=0):
        message = padded(data)
        self.socket.sendall(struct.pack("<BBH", opcode, minor, 1 + len(message) // 4) + message)
        self.sequence = (self.sequence + 1) & 0xFFFF

    def reply(self):
        """The reply to the last request; an error before it raises."""
        while True:
            packet = read_exactly(self.socket, 32)
            kind = packet[0]
            if kind == 0:
                code, sequence = struct.unpack_from("<BH", packet, 1)
                raise RuntimeError(f"X error {code} for request {sequence}")
            extra = struct.unpack_from("<I", packet, 4)[0] if kind == 1 else 0
            packet += read_exactly(self.socket, extra * 4)
            if kind == 1 and struct.unpack_from("<H", packet, 2)[0] == self.sequence:
                return packet


def main():
    if len(sys.argv) != 3:
        print("usage: keep_windows_apart.py DISPLAY_NUMBER WATCHED_PID", file=sys.stderr)
        return 2
    watched = int(sys.argv[2])
    x = Connection(int(sys.argv[1]))

    name = b"Composite"
    x.request(QUERY_EXTENSION, struct.pack("<Hxx", len(name)) + name)
    present, composite = x.reply()[8:10]
    if not present:
        print("the X server has no Composite extension", file=sys.stderr)
        return 1
    # The version is agreed before any other request of the extension.
    x.request(composite, struct.pack("<II", 0, 4), COMPOSITE_QUERY_VERSION)
    x.reply()
    x.request(composite, struct.pack("<IBxxx", x.root, REDIRECT_AUTOMATIC),
              COMPOSITE_REDIRECT_SUBWINDOWS)
    x.request(GET_INPUT_FOCUS, b"")
    x.reply()
    print("redirected", flush=True)

    while True:
        try:
            os.kill(watched, 0)
        except ProcessLookupError:
            return 0
        # Events the server sends every client (a changed keyboard map)
        # are read and dropped, so that they never fill the socket.
        if select.select([x.socket], [], [], 1.0)[0] and not x.socket.recv(4096):
            return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, RuntimeError) as problem:
        print(f"keep_windows_apart.py: {problem}", file=sys.stderr)
        sys.exit(1)
