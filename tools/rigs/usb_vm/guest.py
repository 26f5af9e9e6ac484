"""One QEMU guest under TCG with an emulated FTDI adapter on xHCI, driven through QMP and the
guest's agent on a virtio control port.

QEMU is started here and ended by its own pid within a bound: never a group, never pid 0.
Nothing of the host's serial ports reaches the guest (-nodefaults, -nic none); the guest's
console is virtio's hvc0, written to a file on the host.
"""

import base64
import ctypes
import json
import os
import signal
import socket
import subprocess
import threading
import time

from guest_root import CONTROL_PORT

AGENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "agent.py")


# Two guests run side by side, and each emulated CPU is a thread of QEMU's: on a machine of few
# cores more CPUs than half of them only fight over the cores.
VCPUS = max(1, min(4, len(os.sched_getaffinity(0)) // 2))


class GuestError(Exception):
    pass


def end_with_parent():
    """Run in the child before QEMU starts: the kernel kills this one process, QEMU, should the
    test itself die before it could end it."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def connect_unix(path, bound):
    deadline = time.monotonic() + bound
    while True:
        client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            client.connect(path)
            return client
        except OSError:
            client.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class Lines:
    """JSON lines over a stream socket, read on a thread of its own."""

    def __init__(self, sock, on_message):
        self.sock = sock
        self.on_message = on_message
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        pending = b""
        while True:
            try:
                chunk = self.sock.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                if line.strip():
                    self.on_message(json.loads(line))

    def send(self, message):
        self.sock.sendall((json.dumps(message) + "\n").encode())


class Replies:
    """Replies matched to their requests by id."""

    def __init__(self):
        self.cond = threading.Condition()
        self.replies = {}
        self.events = []
        self.next_id = 0

    def add(self, message):
        with self.cond:
            if "id" in message:
                self.replies[message["id"]] = message
            else:
                self.events.append((time.monotonic(), message))
            self.cond.notify_all()

    def new_id(self):
        with self.cond:
            self.next_id += 1
            return self.next_id

    def wait(self, ident, bound):
        with self.cond:
            if not self.cond.wait_for(lambda: ident in self.replies, bound):
                raise GuestError(f"no reply to request {ident} within {bound} s")
            return self.replies.pop(ident)


class Guest:
    def __init__(self, name, folder, work, log):
        self.name = name
        self.folder = folder
        self.work = work
        self.log = log
        self.qemu = None
        self.qmp_replies = Replies()
        self.agent_replies = Replies()
        self.trace_path = os.path.join(work, "qemu.log")

    def path(self, name):
        return os.path.join(self.work, name)

    def start(self, adapters):
        """Starts QEMU with the given adapters (id: chardev id), each chardev a unix socket."""
        # A fresh start hears nothing that an earlier QEMU of this guest said.
        self.qmp_replies = Replies()
        self.agent_replies = Replies()
        for stale in ["qmp.sock", "control.sock"] + [c + ".sock" for c in adapters.values()]:
            if os.path.exists(self.path(stale)):
                os.unlink(self.path(stale))
        command = [
            "qemu-system-x86_64", "-nodefaults", "-display", "none", "-no-user-config",
            "-machine", "q35", "-accel", "tcg,thread=multi", "-cpu", "max", "-smp", str(VCPUS),
            "-m", "1536", "-nic", "none",
            "-kernel", os.path.join(self.folder, "vmlinuz"),
            "-initrd", os.path.join(self.folder, "initrd.img"),
            "-append", "root=/dev/vda rw console=tty0 console=hvc0 quiet "
                       "systemd.show_status=0 8250.nr_uarts=4",
            "-drive", "file=" + os.path.join(self.folder, "root.img")
                      + ",if=virtio,format=raw,snapshot=on,cache=unsafe",
            "-device", "virtio-serial-pci,id=virtio-serial",
            "-chardev", "file,id=console,path=" + self.path("console.log"),
            "-device", "virtconsole,chardev=console",
            "-chardev", "socket,id=control,server=on,wait=off,path=" + self.path("control.sock"),
            "-device", f"virtserialport,chardev=control,name={CONTROL_PORT}",
            "-qmp", "unix:" + self.path("qmp.sock") + ",server=on,wait=off",
            "-device", "qemu-xhci,id=xhci",
            "-trace", "usb_serial_handle_control", "-msg", "timestamp=on",
            "-D", self.trace_path,
        ]
        for device, chardev in adapters.items():
            command += ["-chardev", self.socket_chardev(chardev),
                        "-device", f"usb-serial,id={device},bus=xhci.0,chardev={chardev}"]
        with open(self.path("qemu.out"), "w") as out:
            self.qemu = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, preexec_fn=end_with_parent)
        self.started = time.monotonic()
        self.qmp = Lines(connect_unix(self.path("qmp.sock"), 10), self.qmp_replies.add)
        self.qmp_command("qmp_capabilities")
        self.control = connect_unix(self.path("control.sock"), 10)

    def socket_chardev(self, chardev):
        return f"socket,id={chardev},server=on,wait=off,path=" + self.path(chardev + ".sock")

    def wait_ready(self, bound):
        """Sends the agent once the guest's loader opens the control port, and waits for it."""
        source = open(AGENT, "rb").read()
        self.control.sendall(str(len(source)).encode() + b"\n" + source)
        self.agent = Lines(self.control, self.agent_replies.add)
        deadline = time.monotonic() + bound
        with self.agent_replies.cond:
            ready = self.agent_replies.cond.wait_for(
                lambda: any(m.get("ready") for _, m in self.agent_replies.events),
                deadline - time.monotonic())
        if not ready:
            raise GuestError(f"the guest was not ready within {bound} s")
        return time.monotonic() - self.started

    # QMP

    # QEMU answers at once, unless emulated CPUs starve its main loop on a machine of few cores.
    def qmp_command(self, name, bound=60, **arguments):
        ident = self.qmp_replies.new_id()
        message = {"execute": name, "id": ident}
        if arguments:
            message["arguments"] = arguments
        self.qmp.send(message)
        reply = self.qmp_replies.wait(ident, bound)
        if "error" in reply:
            raise GuestError(f"QMP {name}: {reply['error']}")
        return reply.get("return")

    def wait_event(self, name, since, bound, device=None):
        def found():
            for at, message in self.qmp_replies.events:
                if at >= since and message.get("event") == name and (
                        device is None or message.get("data", {}).get("device") == device):
                    return at
            return None
        with self.qmp_replies.cond:
            self.qmp_replies.cond.wait_for(lambda: found() is not None, bound)
            return found()

    def unplug(self, device, bound=10):
        """Pulls the adapter out; the time at which QEMU says that it is gone."""
        since = time.monotonic()
        self.qmp_command("device_del", id=device)
        at = self.wait_event("DEVICE_DELETED", since, bound, device)
        if at is None:
            raise GuestError(f"{device} was not deleted within {bound} s")
        return since

    def plug(self, device, chardev):
        self.qmp_command("device_add", driver="usb-serial", id=device, bus="xhci.0",
                         chardev=chardev)

    def add_chardev(self, chardev):
        self.qmp_command("chardev-add", id=chardev, backend={
            "type": "socket", "data": {
                "addr": {"type": "unix", "data": {"path": self.path(chardev + ".sock")}},
                "server": True, "wait": False}})

    # The agent

    def ask(self, op, bound=60, **fields):
        ident = self.agent_replies.new_id()
        self.agent.send({"id": ident, "op": op, **fields})
        reply = self.agent_replies.wait(ident, bound + 5)
        if not reply["ok"]:
            raise GuestError(f"agent {op}: {reply['error']}")
        return reply

    def run(self, argv, bound=60, env=None):
        return self.ask("run", bound, argv=argv, timeout=bound, env=env)

    def read(self, path):
        data = self.ask("read", path=path)["data"]
        return None if data is None else base64.b64decode(data)

    def write(self, path, data, mode=0o644):
        self.ask("write", path=path, data=base64.b64encode(data).decode(), mode=mode)

    # Ending

    def stop(self, bound=10):
        """Ends QEMU: quit over QMP, then SIGKILL to its own pid when it outlives the bound."""
        if self.qemu is None or self.qemu.poll() is not None:
            return
        try:
            self.qmp_command("quit", bound=2)
        except Exception:
            pass
        try:
            self.qemu.wait(bound)
        except subprocess.TimeoutExpired:
            if self.qemu.poll() is None and self.qemu.pid > 0:
                os.kill(self.qemu.pid, signal.SIGKILL)
            self.qemu.wait(5)

    def trace(self):
        """QEMU's trace lines of the control requests that the guest's driver sent the chip."""
        found = []
        try:
            text = open(self.trace_path, errors="replace").read()
        except FileNotFoundError:
            return found
        for line in text.splitlines():
            if "usb_serial_handle_control" not in line:
                continue
            found.append(line)
        return found
