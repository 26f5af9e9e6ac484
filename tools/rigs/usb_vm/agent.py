"""The guest's agent: runs what the host asks over the control port, one JSON line a request and
one a reply. It is sent by the host at each boot and runs as root in the guest.

It signals only the processes that it started itself and that still run.
"""

import base64
import json
import os
import subprocess
import time
import zlib

children = {}


def proc_status(pid):
    """What /proc says of a child: whether it runs, its CPU time in ticks and its open files."""
    child = children[pid]
    rc = child.poll()
    if rc is not None:
        return {"alive": False, "rc": rc}
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    files = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            files.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    return {"alive": True, "ticks": int(fields[11]) + int(fields[12]),
            "hz": os.sysconf("SC_CLK_TCK"), "files": files}


def handle(request):
    op = request["op"]
    if op == "run":
        done = subprocess.run(request["argv"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL, timeout=request.get("timeout", 60),
                              env=request.get("env"))
        return {"rc": done.returncode, "out": done.stdout.decode(errors="replace")}
    if op == "spawn":
        log = open(request["log"], "wb")
        child = subprocess.Popen(request["argv"], stdout=log, stderr=subprocess.STDOUT,
                                 stdin=subprocess.DEVNULL, env=request.get("env"))
        log.close()
        children[child.pid] = child
        return {"pid": child.pid}
    if op == "status":
        return proc_status(request["pid"])
    if op == "signal":
        child = children[request["pid"]]
        if child.poll() is not None:
            return {"sent": False, "rc": child.returncode}
        child.send_signal(request["signal"])
        return {"sent": True}
    if op == "wait":
        child = children[request["pid"]]
        try:
            return {"rc": child.wait(timeout=request["timeout"])}
        except subprocess.TimeoutExpired:
            return {"rc": None}
    if op == "read":
        try:
            with open(request["path"], "rb") as source:
                data = source.read()
        except FileNotFoundError:
            return {"data": None}
        if request.get("compress"):
            data = zlib.compress(data, 1)
        return {"data": base64.b64encode(data).decode()}
    if op == "write":
        with open(request["path"], "wb") as out:
            out.write(base64.b64decode(request["data"]))
        os.chmod(request["path"], request.get("mode", 0o644))
        return {}
    if op == "exists":
        return {"exists": os.path.exists(request["path"])}
    raise ValueError(f"unknown request {op}")


def serve(fd):
    pending = b""
    os.write(fd, b'{"ready": true}\n')
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            time.sleep(0.05)
            continue
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            request = json.loads(line)
            try:
                reply = {"id": request["id"], "ok": True, **handle(request)}
            except Exception as error:  # every failure goes back to the host as the reply
                reply = {"id": request["id"], "ok": False, "error": repr(error)}
            data = (json.dumps(reply) + "\n").encode()
            while data:
                data = data[os.write(fd, data):]


if __name__ == "__agent__":
    serve(CONTROL_FD)  # noqa: F821 - the loader defines it
