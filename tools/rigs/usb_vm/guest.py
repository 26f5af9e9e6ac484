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
import shutil
import signal
import socket
import subprocess
import threading
import time
import zlib

from guest_root import CONTROL_PORT

AGENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "agent.py")


# One emulated CPU. With several, on TCG's threads (QEMU 7.2, thread=multi), now and then a boot
# never came up, for either of two faults: the guest kernel took the int3 of a half-done static
# branch patch on another CPU as a real breakpoint ("Oops: int3" in sched_clock_cpu 5 s into a
# Debian 13 boot, then a panic), or QEMU itself died of SIGSEGV in a CPU's thread, in
# memory_region_dispatch_write() early in the boot (most likely one CPU's view of the memory map
# changed by another CPU's thread under it). On one CPU no code and no memory map changes under
# another running CPU. It also leaves the machine's cores to the other stages.
VCPUS = 1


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

    def wait(self, ident, bound, ended=lambda: None):
        """The reply to request `ident`; ended() says why no reply can come any more (QEMU has
        ended), so that a dead QEMU is told at once rather than after the bound."""
        deadline = time.monotonic() + bound
        with self.cond:
            while ident not in self.replies:
                why = ended()
                if why:
                    raise GuestError(f"no reply to request {ident}: {why}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise GuestError(f"no reply to request {ident} within {bound} s")
                self.cond.wait(min(left, 0.5))
            return self.replies.pop(ident)


class Guest:
    def __init__(self, name, folder, work, log):
        self.name = name
        self.folder = folder
        self.work = work
        self.log = log
        self.qemu = None
        self.killed = False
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
            while not any(m.get("ready") for _, m in self.agent_replies.events):
                why = self.ended()
                if why:
                    raise GuestError(f"the guest never came up: {why}")
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.agent_replies.cond.wait(min(left, 0.5))
            else:
                return time.monotonic() - self.started
        self.keep_cpu_state()
        raise GuestError(f"the guest was not ready within {bound} s")

    def keep_cpu_state(self):
        """Keeps where the emulated CPU is (its registers) and the console so far, for a guest
        that never came up."""
        self.boot_failures = getattr(self, "boot_failures", 0) + 1
        try:
            state = self.qmp_command("human-monitor-command", bound=10,
                                     **{"command-line": "info registers -a"})
        except GuestError as error:
            state = repr(error)
        with open(self.path(f"not-ready-{self.boot_failures}.txt"), "w") as out:
            out.write(f"{time.monotonic() - self.started:.1f} s after QEMU's start\n{state}")
        try:
            shutil.copy(self.path("console.log"),
                        self.path(f"not-ready-{self.boot_failures}-console.log"))
        except OSError:
            pass

    def send(self, lines, message):
        """Sends on QMP or the control port; a closed one is told by why QEMU is gone."""
        try:
            lines.send(message)
        except OSError as error:
            try:
                self.qemu.wait(2)
            except subprocess.TimeoutExpired:
                pass
            raise GuestError(f"{error!r}: {self.ended() or 'QEMU still runs'}") from error

    def ended(self):
        """Why no answer can come any more: QEMU has ended (and how), or the guest's kernel has
        panicked (its first Oops line); None while both run."""
        if self.qemu is None:
            return None
        if self.qemu.poll() is None:
            try:
                with open(self.path("console.log"), errors="replace") as console:
                    text = console.read()
            except OSError:
                return None
            if "Kernel panic" not in text:
                return None
            oops = [l.strip() for l in text.splitlines() if "Oops" in l or "Kernel panic" in l]
            return "the guest's kernel panicked: " + oops[0]
        rc = self.qemu.returncode
        if rc == -signal.SIGKILL and not self.killed:
            return "QEMU was ended by SIGKILL, not by this test (the kernel's OOM killer?)"
        if rc < 0:
            return f"QEMU was ended by {signal.Signals(-rc).name}"
        return f"QEMU exited with status {rc}"

    # QMP

    # QEMU answers at once, unless emulated CPUs starve its main loop on a machine of few cores.
    def qmp_command(self, name, bound=60, **arguments):
        ident = self.qmp_replies.new_id()
        message = {"execute": name, "id": ident}
        if arguments:
            message["arguments"] = arguments
        self.send(self.qmp, message)
        reply = self.qmp_replies.wait(ident, bound, self.ended)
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

    # QEMU 7.2's usb-serial keeps its chardev's read handler after device_del has taken it off
    # the bus, until the device is finalized after an RCU grace period (DEVICE_DELETED). Bytes
    # from the far end read in device_del's own main-loop turn, with the chip's buffer not full,
    # reach usb_serial_read() and usb_wakeup() with the device's bus gone: QEMU dies of SIGSEGV
    # (usb_wakeup+0x4b, address 0x78), and QMP is never heard from again. unplug_race.py shows
    # it with no guest at all. So the adapter is pulled by closing its chardev's far end, which
    # detaches it from the guest's bus just as device_del does (the guest sees one and the same
    # disconnect), and is deleted only once QEMU says it is detached: a closed chardev reads
    # nothing. A far end connects only to a device that device_add has made.

    def unplug(self, device, far_end, bound=30):
        """Pulls the adapter out, closing `far_end` (its board), then deletes it; the time of
        the pull."""
        pulled = time.monotonic()
        far_end.close()
        deadline = pulled + bound
        while self.qmp_command("qom-get", path=f"/machine/peripheral/{device}",
                               property="attached"):
            if time.monotonic() > deadline:
                raise GuestError(f"{device} was still attached {bound} s after its far end closed")
            time.sleep(0.01)
        since = time.monotonic()
        self.qmp_command("device_del", id=device)
        if self.wait_event("DEVICE_DELETED", since, bound, device) is None:
            raise GuestError(f"{device} was not deleted within {bound} s")
        return pulled

    def plug(self, device, chardev, far_end):
        """Puts an adapter in: the device on `chardev`, then its far end, `far_end`."""
        self.qmp_command("device_add", driver="usb-serial", id=device, bus="xhci.0",
                         chardev=chardev)
        far_end.connect()

    def add_chardev(self, chardev):
        self.qmp_command("chardev-add", id=chardev, backend={
            "type": "socket", "data": {
                "addr": {"type": "unix", "data": {"path": self.path(chardev + ".sock")}},
                "server": True, "wait": False}})

    # The agent

    def ask(self, op, bound=60, **fields):
        ident = self.agent_replies.new_id()
        self.send(self.agent, {"id": ident, "op": op, **fields})
        reply = self.agent_replies.wait(ident, bound + 5, self.ended)
        if not reply["ok"]:
            raise GuestError(f"agent {op}: {reply['error']}")
        return reply

    def run(self, argv, bound=60, env=None):
        return self.ask("run", bound, argv=argv, timeout=bound, env=env)

    def read(self, path, compress=False):
        """The file's bytes, or None when it is missing. compress=True has the guest deflate them
        on the way: a 3 MB framebuffer of a few flat colours then crosses the control port as a
        small part of that, which matters with the guest's one CPU on a loaded machine."""
        data = self.ask("read", path=path, compress=compress)["data"]
        if data is None:
            return None
        data = base64.b64decode(data)
        return zlib.decompress(data) if compress else data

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
                self.killed = True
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
