#!/usr/bin/python3
"""Starts the Linux peers of the Windows test programs, which run under Wine on the same machine.

The peers (the scripted HTTPS server, the object store and its strict front) are Linux programs. A Windows test
program cannot own one: Wine starts a Unix program without a Windows process to wait on or end. So
scripts/test-windows runs this host for the whole run, and a test program asks it, over one TCP connection on
loopback, to start, look at and end its peers. The connection is the program's tie to them: when it closes,
however the program ended (its last test, a crash, the run's time limit), the host kills every peer that the
connection started, with everything each peer started in turn.

On start the host prints "listening <port>" on standard output. Requests and answers are JSON, one a line:
  {"op": "start", "args": [...], "env": {name: text or null}, "cwd": path or null, "out": path, "err": path}
      -> {"id": n} or {"error": text}       (standard output and error go to the two files, made afresh)
  {"op": "poll", "id": n}  -> {"running": true} or {"running": false, "code": exit code, 128 + a signal's number}
  {"op": "kill", "id": n}  -> {"ok": true}  (the peer and its process group, SIGKILL)
  {"op": "forget", "id": n} -> {"ok": true} (ended and no longer asked about)
Paths are Linux paths; the environment is the host's with the changes given.
"""
import ctypes
import json
import os
import signal
import socket
import subprocess
import sys
import threading

PR_SET_PDEATHSIG = 1
libc = ctypes.CDLL(None, use_errno=True)


def die_with_parent():
    # The kernel sends this when the thread that forked the child ends: the connection's thread here, and for
    # the host itself the run's shell.
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def end(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def exit_code(process):
    code = process.returncode
    return 128 - code if code < 0 else code


def start(request):
    env = dict(os.environ)
    for name, value in (request.get("env") or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    with open(request["out"], "wb") as out, open(request["err"], "wb") as err:
        # A session of its own, so that ending the peer ends what it started too.
        return subprocess.Popen(request["args"], env=env, cwd=request.get("cwd"), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err, start_new_session=True, preexec_fn=die_with_parent)


def serve(connection):
    peers = {}
    next_id = 1
    reader = connection.makefile("rb")
    try:
        for line in reader:
            request = json.loads(line)
            op = request["op"]
            if op == "start":
                try:
                    peers[next_id] = start(request)
                    answer = {"id": next_id}
                    next_id += 1
                except (OSError, subprocess.SubprocessError) as e:
                    answer = {"error": str(e)}
            elif request.get("id") not in peers:
                answer = {"error": "no such peer"}
            elif op == "poll":
                process = peers[request["id"]]
                answer = {"running": True} if process.poll() is None else {"running": False, "code": exit_code(process)}
            elif op == "kill":
                end(peers[request["id"]])
                answer = {"ok": True}
            elif op == "forget":
                end(peers.pop(request["id"]))
                answer = {"ok": True}
            else:
                answer = {"error": "unknown request " + op}
            connection.sendall((json.dumps(answer) + "\n").encode())
    except (OSError, ValueError, KeyError):
        pass  # a connection that breaks or speaks nonsense ends like one that closes
    finally:
        for process in peers.values():
            end(process)
        connection.close()


def main():
    parent = os.getppid()
    die_with_parent()
    if os.getppid() != parent:  # the run's shell ended before the tie was made
        sys.exit(1)
    listener = socket.create_server(("127.0.0.1", 0))
    print(f"listening {listener.getsockname()[1]}", flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
