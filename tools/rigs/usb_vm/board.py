"""The host's side of the adapter: a board on the far end of the adapter's chardev socket that
sends sample lines at a board's pace and keeps whatever the guest sends it."""

import socket
import threading
import time

from guest import connect_unix

# 9600 baud with 8N1 carries 960 bytes a second; the board sends a line every 20 ms, as a sweep
# that steps one degree a line, and one line that is not a sample every BAD_EVERY lines.
LINE_PERIOD = 0.02
BAD_EVERY = 100
BAD_LINE = b"90,far\n"


class Board:
    def __init__(self, path):
        self.path = path
        self.sock = None
        self.received = []  # (time, bytes) that the guest wrote to the adapter
        self.sent_lines = 0
        self.stopping = threading.Event()
        self.lock = threading.Lock()

    def connect(self, bound=10):
        self.sock = connect_unix(self.path, bound)
        self.stopping.clear()
        self.sender = threading.Thread(target=self.send, args=(self.sock,), daemon=True)
        self.reader = threading.Thread(target=self.read, args=(self.sock,), daemon=True)
        self.sender.start()
        self.reader.start()

    def send(self, sock):
        angle, step, count = 0, 1, 0
        next_at = time.monotonic()
        while not self.stopping.is_set():
            count += 1
            line = BAD_LINE if count % BAD_EVERY == 0 else \
                f"{angle},{20 + (angle * 7) % 70}\n".encode()
            try:
                sock.sendall(line)
            except OSError:
                return
            self.sent_lines = count
            angle += step
            if angle in (0, 180):
                step = -step
            next_at += LINE_PERIOD
            time.sleep(max(0.0, next_at - time.monotonic()))

    def read(self, sock):
        while True:
            try:
                chunk = sock.recv(4096)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.received.append((time.monotonic(), chunk))

    def echoed(self):
        with self.lock:
            return b"".join(chunk for _, chunk in self.received)

    def close(self):
        """The far end goes away, as a board's cable out of the host's side would."""
        self.stopping.set()
        if self.sock is not None:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()
            self.sock = None
