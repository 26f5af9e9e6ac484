"""Shows, with no guest at all, why usb-vm-test pulls an adapter by closing its chardev's far end
before device_del: QEMU 7.2 dies when bytes from the far end come in with the device_del.

Usage: python3 tools/rigs/usb_vm/unplug_race.py [--far-end-first] [ROUNDS]   (default 300 rounds)

Each round adds a usb-serial on a unix-socket chardev to a paused QEMU, connects a far end, and
deletes the device. Without --far-end-first the far end sends a line every 0.2 ms as device_del
goes in: the chip's buffer has room, so QEMU reads them in device_del's own main-loop turn, after
the device has left its bus, and usb_wakeup() follows the missing bus (SIGSEGV). With
--far-end-first the far end sends the same lines and closes, and device_del waits until QEMU
says that the device is detached, as usb-vm-test does. Prints the rounds done and how QEMU
ended; status 1 when QEMU died. QEMU is ended by its own pid.
"""

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def main():
    arguments = sys.argv[1:]
    far_end_first = "--far-end-first" in arguments
    arguments = [a for a in arguments if a != "--far-end-first"]
    rounds = int(arguments[0]) if arguments else 300
    work = tempfile.mkdtemp(prefix="unplug-race.")
    qmp_path, board_path = os.path.join(work, "qmp.sock"), os.path.join(work, "board.sock")
    qemu = subprocess.Popen(
        ["qemu-system-x86_64", "-nodefaults", "-display", "none", "-no-user-config", "-S",
         "-machine", "q35", "-accel", "tcg", "-nic", "none",
         "-qmp", f"unix:{qmp_path},server=on,wait=off", "-device", "qemu-xhci,id=xhci",
         "-chardev", f"socket,id=board0,server=on,wait=off,path={board_path}"],
        stdin=subprocess.DEVNULL)
    done = 0
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(qmp_path):
            if time.monotonic() > deadline or qemu.poll() is not None:
                raise SystemExit("QEMU did not start")
            time.sleep(0.05)
        qmp = socket.socket(socket.AF_UNIX)
        qmp.connect(qmp_path)
        qmp.settimeout(30)
        lines = qmp.makefile("rw")

        def send(name, **fields):
            lines.write(json.dumps({"execute": name, "arguments": fields}) + "\n")
            lines.flush()

        def receive(found):
            while True:
                line = lines.readline()
                if not line:
                    raise ConnectionError("QMP closed")
                message = json.loads(line)
                if found(message):
                    return message

        def command(name, **fields):
            send(name, **fields)
            return receive(lambda m: "return" in m or "error" in m)

        receive(lambda m: "QMP" in m)
        command("qmp_capabilities")
        for _ in range(rounds):
            added = command("device_add", driver="usb-serial", id="adapter0", bus="xhci.0",
                            chardev="board0")
            if "error" in added:
                raise SystemExit(f"device_add: {added['error']}")
            board = socket.socket(socket.AF_UNIX)
            board.connect(board_path)
            time.sleep(0.02)
            if far_end_first:
                for _ in range(40):
                    board.sendall(b"90,45\n")
                    time.sleep(0.0002)
                board.close()
                while command("qom-get", path="/machine/peripheral/adapter0",
                              property="attached")["return"]:
                    time.sleep(0.005)
                send("device_del", id="adapter0")
            else:
                send("device_del", id="adapter0")
                for _ in range(40):  # a line every 0.2 ms: 240 bytes, half the chip's buffer
                    board.sendall(b"90,45\n")
                    time.sleep(0.0002)
            receive(lambda m: m.get("event") == "DEVICE_DELETED")
            board.close()
            done += 1
        command("quit")
        qemu.wait(10)
    except (ConnectionError, OSError):
        try:
            qemu.wait(10)
        except subprocess.TimeoutExpired:
            pass
    finally:
        if qemu.poll() is None and qemu.pid > 0:
            os.kill(qemu.pid, signal.SIGKILL)
            qemu.wait(5)
    rc = qemu.returncode
    how = f"killed by {signal.Signals(-rc).name}" if rc < 0 else f"exited with status {rc}"
    print(f"{done} of {rounds} rounds done; QEMU {how}")
    return 1 if rc != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
