#!/usr/bin/env python3
"""norkel behind a real mailer: two binkd nodes on the loopback, A and B, with
a password on the link both ways. A sends a payload and then a TIC file with a
wrong CRC line through a flow file in its outbound and polls B once; B's exec
line starts norkel as README tells a sysop to, once for each of README's
exec lines (the one run at the end of the session over the inbound, and the
one run with "!" as soon as the TIC file has arrived, over that file alone).
B's inbound and inbound-nonsecure are one directory, as in Debian's
binkd.cfg. Then B's inbound TIC must hold the payload's true CRC, norkel's
log its FIXED line, and the console, under -q, nothing.

  binkd_exec.py [RUNNER...] NORKEL

RUNNER is the emulator of a cross build, put in front of NORKEL on the exec
line. Exits 77 (skipped) when binkd is not installed. Each wait is for an
event (binkd listening, A's poll ended, B's session ended); together they
have WAIT_SECONDS, which only a hang uses up, so that one shows binkd's logs
before ctest's limit ends the test. A normal run takes well under a second.
"""
import calendar
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import zlib

SKIPPED = 77
A_ADDRESS, B_ADDRESS = "2:5020/1@fidonet", "2:5020/2@fidonet"
PASSWORD = "Tic2Crc"
PAYLOAD = "NODELIST.Z23"
TIC = "ABC00001.TIC"
OLD_CRC = "1234ABCD"
# binkd passes the command to /bin/sh and expands its own *X macros in it, so
# the test puts only plain paths there.
PLAIN_PATH = re.compile(r"[A-Za-z0-9_/.+-]+")
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                      "README.md")
# README's exec lines for Debian's binkd, as a sysop pastes them, and the
# names in them that the test puts its own in place of.
README_EXEC = re.compile(r'^    (exec "!?/usr/bin/norkel .*)$', re.M)
README_PROGRAM = "/usr/bin/norkel"
README_INBOUND = "/var/spool/ftn/inb"
README_LOG = "/var/log/ftn/norkel.log"
# What the waits of a run may take in all, in seconds, well within ctest's
# limit of the test (60 s), and the session's idle time that binkd allows
# (its "timeout"), as long: a whole run normally needs a fraction of one.
WAIT_SECONDS = 40
# Ending what the test started, once it is done.
STOP_SECONDS = 3


class Failure(Exception):
    pass


def tic_text(crc_line):
    """The TIC file A sends, CR LF ended, with crc_line after its FILE line."""
    lines = [
        "Area TESTAREA",
        "Origin 2:5020/1",
        "From 2:5020/1",
        "To 2:5020/2",
        f"File {PAYLOAD}",
        crc_line,
        "Desc A payload sent through binkd",
        "Pw SECRET",
    ]
    return "".join(line + "\r\n" for line in lines).encode()


def find_binkd():
    path = os.environ.get("PATH", os.defpath) + os.pathsep + "/usr/sbin:/sbin"
    return shutil.which("binkd", path=path)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """True when something listens on 127.0.0.1:port (state 0A in /proc/net/tcp)."""
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as table:
        return any(f[1] == wanted and f[3] == "0A" for f in (line.split() for line in table))


def wait_for(what, condition, deadline, process=None):
    """Waits until condition() holds, or fails once process has ended or
    the monotonic clock has passed deadline."""
    while not condition():
        if process is not None and process.poll() is not None:
            raise Failure(f"binkd ended (status {process.returncode}) before {what}")
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within the test's {WAIT_SECONDS} s")
        time.sleep(0.02)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def flow_file_name(address):
    """The BSO name of a node's normal-flavour flow file: net and node in hex."""
    net, node = re.fullmatch(r"\d+:(\d+)/(\d+)@\w+", address).groups()
    return f"{int(net):04x}{int(node):04x}.flo"


def make_node(scratch, name):
    node = {"dir": os.path.join(scratch, name)}
    for part in ("inbound", "temp", "outbound", "send"):
        node[part] = os.path.join(node["dir"], part)
        os.makedirs(node[part])
    for part, file_name in (("config", "binkd.cfg"), ("log", "binkd.log"), ("pid", "binkd.pid")):
        node[part] = os.path.join(node["dir"], file_name)
    return node


def write_config(node, address, extra):
    lines = [
        f"domain fidonet {node['outbound']} 2",
        f"address {address}",
        # binkd refuses to start without these four.
        f"sysname \"node {address}\"",
        "sysop test",
        "location loopback",
        "nodeinfo TCP,BINKP",
        f"log {node['log']}",
        # 4 logs the ends of the session processes, which a wait reads.
        "loglevel 4",
        "conlog 0",
        f"pid-file {node['pid']}",
        f"inbound {node['inbound']}",
        f"inbound-nonsecure {node['inbound']}",
        f"temp-inbound {node['temp']}",
        f"timeout {WAIT_SECONDS}s",
    ] + extra
    with open(node["config"], "w") as f:
        f.write("".join(line + "\n" for line in lines))


def readme_exec_lines():
    """README's two exec lines for binkd, as written there."""
    with open(README) as f:
        lines = README_EXEC.findall(f.read())
    if len(lines) != 2 or not lines[1].startswith('exec "!'):
        raise Failure(f"README does not give the two exec lines for binkd: {lines!r}")
    return lines


def exec_line(line, norkel_command, log, inbound):
    """README's exec line with the test's program, log and inbound in place of
    its own; every name README gives must be there."""
    names = [(README_PROGRAM, " ".join(norkel_command)), (README_LOG, log)]
    if not line.startswith('exec "!'):
        names.append((README_INBOUND, inbound))
    for name, own in names:
        if name not in line:
            raise Failure(f"README's exec line does not name {name}: {line}")
        line = line.replace(name, own)
    return line


def start_server(binkd, node, address, peer_address, exec_text, env, deadline):
    """Starts B on a free port, retried when another program takes the port first."""
    for _ in range(5):
        port = free_port()
        write_config(node, address, [
            f"iport {port}",
            f"listen 127.0.0.1:{port}",
            f"node {peer_address} - {PASSWORD}",
            exec_text,
        ])
        with open(node["log"], "w"):
            pass
        out = open(os.path.join(node["dir"], "stdout"), "wb")
        err = open(os.path.join(node["dir"], "stderr"), "wb")
        # A new session: no controlling terminal, as for a daemon, so norkel's
        # console goes to standard error.
        process = subprocess.Popen([binkd, "-q", "-s", node["config"]], cwd=node["dir"], env=env,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                   start_new_session=True)
        out.close()
        err.close()
        try:
            wait_for(f"listening binkd on port {port}",
                     lambda: b"listen on" in read(node["log"]) and listening(port),
                     deadline, process)
            return process, port
        except Failure:
            stop(process)
            if b"bind()" not in read(node["log"]):
                raise
    raise Failure("binkd found no free port in five tries")


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except FileNotFoundError:
        return []


def descendants(pid):
    return [d for child in children(pid) for d in [child] + descendants(child)]


def stop(process):
    """Ends a binkd this test started and what it started in turn (session
    processes, an exec'd command still running), each by its pid: the whole
    tree is listed first, since a process whose parent has ended moves away,
    and binkd is ended once it has reaped its session processes."""
    if process is None or process.poll() is not None:
        return
    for pid in descendants(process.pid):
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        wait_for("end of binkd's session processes", lambda: not children(process.pid),
                 time.monotonic() + STOP_SECONDS)
    except Failure:
        pass
    process.terminate()
    try:
        process.wait(STOP_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def check(b, payload, norkel_log, console, started, ended):
    """What is wrong with B's inbound, norkel's log and the console after the session."""
    faults = []
    expected_crc = f"{zlib.crc32(payload):08X}"
    if read(os.path.join(b["inbound"], PAYLOAD)) != payload:
        faults.append("B's inbound does not hold the payload as sent")
    received = read(os.path.join(b["inbound"], TIC))
    if received != tic_text(f"CRC {expected_crc}"):
        faults.append(f"B's inbound TIC is not the sent one with CRC {expected_crc}:\n{received!r}")
    lines = read(norkel_log).decode(errors="replace").splitlines()
    fixed = re.compile(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) " + re.escape(
        f"{b['inbound']}/{TIC}: FIXED {PAYLOAD} {expected_crc} (old {OLD_CRC})"))
    match = fixed.fullmatch(lines[0]) if len(lines) == 1 else None
    if match is None:
        faults.append(f"norkel's log is not one FIXED line for {TIC}: {lines!r}")
    else:
        stamp = calendar.timegm(time.strptime(match.group(1), "%Y-%m-%d %H:%M:%S"))
        if not started - 2 <= stamp <= ended + 2:
            faults.append(f"the log line's time {match.group(1)} (UTC) is not this run's")
    if console:
        faults.append(f"the console under -q was not empty: {console!r}")
    return faults


def queue_for_b(a):
    """Puts a payload and its TIC, with a wrong CRC line, in A's flow file for B."""
    payload = random.Random(17).randbytes(4096)
    sent_payload = os.path.join(a["send"], PAYLOAD)
    sent_tic = os.path.join(a["send"], TIC)
    with open(sent_payload, "wb") as f:
        f.write(payload)
    with open(sent_tic, "wb") as f:
        f.write(tic_text(f"CRC {OLD_CRC}"))
    with open(os.path.join(a["outbound"], flow_file_name(B_ADDRESS)), "w") as f:
        f.write(f"{sent_payload}\n{sent_tic}\n")
    return payload


def run(binkd, norkel_command, readme_line, scratch):
    a, b = make_node(scratch, "A"), make_node(scratch, "B")
    norkel_log = os.path.join(scratch, "norkel.log")
    env = dict(os.environ, TZ="UTC0")
    server = client = None
    deadline = time.monotonic() + WAIT_SECONDS
    try:
        exec_text = exec_line(readme_line, norkel_command, norkel_log, b["inbound"])
        server, port = start_server(binkd, b, B_ADDRESS, A_ADDRESS, exec_text, env, deadline)
        write_config(a, A_ADDRESS, [f"node {B_ADDRESS} 127.0.0.1:{port} {PASSWORD}"])
        payload = queue_for_b(a)
        started = time.time()
        client = subprocess.Popen([binkd, "-q", "-p", "-P", B_ADDRESS, a["config"]], cwd=a["dir"],
                                  env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            status = client.wait(max(0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise Failure(f"A's poll did not end within the test's {WAIT_SECONDS} s")
        if status != 0 or f"done (to {B_ADDRESS}, OK".encode() not in read(a["log"]):
            raise Failure(f"A's poll of B failed (status {status})")

        # B's server process logs rc(PID)= when a session process has ended,
        # which is after the session's exec lines have run.
        wait_for("end of B's session", lambda: re.search(rb"\] rc\(\d+\)=", read(b["log"])),
                 deadline, server)
        console = read(os.path.join(b["dir"], "stderr")) + read(os.path.join(b["dir"], "stdout"))
        ended = time.time()

        faults = check(b, payload, norkel_log, console, started, ended)
        if faults:
            raise Failure("\n".join(faults))
        version = subprocess.run([binkd, "-v"], capture_output=True, text=True).stdout
        print(f"BinkdExec: {TIC} received by {version.split(' (')[0]} holds its payload's CRC"
              f" and norkel logged it ({time.time() - started:.2f} s): {readme_line}")
    except Failure:
        for name, path in (("A's binkd log", a["log"]), ("B's binkd log", b["log"]),
                           ("B's console", os.path.join(b["dir"], "stderr")),
                           ("norkel's log", norkel_log)):
            print(f"--- {name}:\n{read(path).decode(errors='replace')}")
        raise
    finally:
        stop(client)
        stop(server)


def main(argv):
    if len(argv) < 2:
        print(f"usage: {argv[0]} [RUNNER...] NORKEL", file=sys.stderr)
        return 2
    binkd = find_binkd()
    if binkd is None:
        print("BinkdExec: skipped: binkd is not installed (Debian's package binkd)")
        return SKIPPED
    norkel_command = argv[1:-1] + [os.path.realpath(argv[-1])]
    if not os.access(norkel_command[-1], os.X_OK):
        print(f"BinkdExec: {argv[-1]} is not an executable file")
        return 1
    scratch = tempfile.mkdtemp(prefix="norkel-binkd-")
    try:
        for word in norkel_command + [scratch]:
            if not PLAIN_PATH.fullmatch(word):
                raise Failure(f"cannot put {word!r} on binkd's exec line")
        for number, line in enumerate(readme_exec_lines(), 1):
            run(binkd, norkel_command, line, os.path.join(scratch, str(number)))
        return 0
    except Failure as failure:
        print(f"BinkdExec: {failure}")
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
