#!/usr/bin/env bash
# Usage: tls_throughput.sh [BUILD_DIR=build] [R=1]  -- 1 GiB RETR and STOR with curl, in the clear and over TLS (AUTH TLS, PROT P, session resumed), against a Wharfside instance of its own (setup_wharfside.sh in a private folder on a free port, stopped at the end); prints MB/s of each and TLS as a share of plain. Needs the data of bench/setup.sh.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-build} R=${2:-1}
export WHARFSIDE_DIR=/tmp/ftpbench/wharfside-tls-$$
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
trap '"$HERE/setup_wharfside.sh" stop >/dev/null; rm -rf "$WHARFSIDE_DIR"' EXIT
"$HERE/setup_wharfside.sh" "$PORT" "$BUILD" >/dev/null
grep -h "TLS certificate" "$WHARFSIDE_DIR/ftp.log" >&2 || true
declare -A mbps
for tls in 0 1; do
  for ((r = 1; r <= R; r++)); do
    retr=$(TLS=$tls "$HERE/retr_throughput.sh" 127.0.0.1 "$PORT" bench bench big.bin)
    stor=$(TLS=$tls "$HERE/stor_throughput.sh" 127.0.0.1 "$PORT" bench bench)
    echo "tls=$tls run=$r $retr" >&2; echo "tls=$tls run=$r $stor" >&2
    mbps[retr$tls]+="${retr#retr_MBps=} "; mbps[stor$tls]+="${stor#stor_MBps=} "
  done
done
python3 - "${mbps[retr0]}" "${mbps[retr1]}" "${mbps[stor0]}" "${mbps[stor1]}" <<'PY'
import statistics, sys
def median(text): return statistics.median(float(x.split()[0]) for x in text.split(" ") if x and x[0].isdigit())
retr0, retr1, stor0, stor1 = (median(a) for a in sys.argv[1:])
print(f"retr_plain_MBps={retr0:.1f} retr_tls_MBps={retr1:.1f} retr_tls_share={retr1 / retr0:.2f}")
print(f"stor_plain_MBps={stor0:.1f} stor_tls_MBps={stor1:.1f} stor_tls_share={stor1 / stor0:.2f}")
PY
