#!/usr/bin/env bash
# Usage: login_timing.sh HOST PORT USER [N=40]  -- times PASS with a wrong password for the existing USER and for logins that do not exist (N each, interleaved, one session per try); prints the medians and their ratio, which should stay near 1 so that the timing does not tell which logins exist
set -euo pipefail
[ $# -ge 3 ] || { sed -n 2p "$0" >&2; exit 2; }
exec python3 - "$1" "$2" "$3" "${4:-40}" <<'PY'
import secrets, socket, statistics, sys, time
host, port, user, n = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])

def reply(f):
    line = f.readline()
    while line[3:4] == b"-":
        code = line[:3]
        line = f.readline()
        while not line.startswith(code + b" "):
            line = f.readline()
    return line

def pass_ms(login):
    with socket.create_connection((host, port), timeout=30) as s:
        f = s.makefile("rb")
        reply(f)
        s.sendall(f"USER {login}\r\n".encode())
        if not reply(f).startswith(b"331"):
            sys.exit(f"FAIL: USER {login} not answered with 331")
        start = time.perf_counter()
        s.sendall(b"PASS wrong-" + secrets.token_hex(4).encode() + b"\r\n")
        answer = reply(f)
        took = (time.perf_counter() - start) * 1e3
        if not answer.startswith(b"530"):
            sys.exit(f"FAIL: PASS for {login} answered {answer!r}")
        s.sendall(b"QUIT\r\n")
        return took

known, unknown = [], []
pass_ms(user)  # the first unknown check makes the stand-in hash; warm both paths
pass_ms("nobody" + secrets.token_hex(4))
for _ in range(n):
    known.append(pass_ms(user))
    unknown.append(pass_ms("nobody" + secrets.token_hex(4)))
k, u = statistics.median(known), statistics.median(unknown)
print(f"known_pass_ms={k:.2f} unknown_pass_ms={u:.2f} ratio={u / k:.3f} tries={n}")
PY
