#!/usr/bin/env bash
# What signing costs: creating and opening one 1 GiB package signed (the
# default) and with --no-sign, on the same data in the same run, beside one
# md5sum pass (the floor: both package digests are MD5) and one SHA-256 pass
# with OpenSSL, the library the tree digest uses (what a signature over a
# plain SHA-256 of the content would cost; coreutils' sha256sum may not use
# the processor's SHA instructions, OpenSSL does). Wall and processor time
# (all threads) are printed: the difference in processor time is the work
# signing adds, the difference in wall time what it costs once the
# processors are busy.
# The runs alternate (unsigned, signed, unsigned, ...) so that a change of
# the machine's load hits both alike. Every run is held to the processors
# PXA_BENCH_CPUS names (taskset's list, "0-3" unless set; empty for all): the
# tree digest's lanes follow the processor affinity, so the figures are those
# of a machine with that many processors.
# Target: signing adds under 10 % to creation, verifying under 10 % to opening.
#   bench/signing.sh [path/to/parcelix-cli] [data folder] [runs]
# Data lives in a temporary folder (under the data folder given, else /tmp)
# and is removed at the end. Each figure is the median of the runs (5 unless
# given) with a warm page cache. On a shared machine, note the load printed
# at the start and the end.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/Release/cli/parcelix-cli}"
base="${2:-/tmp}"
runs="${3:-5}"
[ -x "$cli" ] || { echo "signing.sh: build parcelix-cli first ($cli)" >&2; exit 2; }
cpus="${PXA_BENCH_CPUS-0-3}"
pin=()
if [ -n "$cpus" ]; then
    command -v taskset > /dev/null || { echo "signing.sh: taskset not found (PXA_BENCH_CPUS= runs on all processors)" >&2; exit 2; }
    pin=(taskset -c "$cpus")
fi
for tool in md5sum openssl bc; do
    command -v "$tool" > /dev/null || { echo "signing.sh: $tool not found" >&2; exit 2; }
done

work="$(mktemp -d "$base/pxa-bench-signing-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" TMPDIR="$work/home/tmp"
unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$TMPDIR"

# timed NAME CMD...: appends the wall time of one run of CMD to $work/NAME
# and its processor time (user and system, all threads) to $work/NAME.cpu.
timed() {
    local name=$1 TIMEFORMAT='%R %U %S' measured real user sys
    shift
    measured=$({ time "${pin[@]}" "$@" > /dev/null 2> "$work/stderr.log"; } 2>&1) \
        || { echo "signing.sh: failed: $*" >&2; cat "$work/stderr.log" >&2; exit 1; }
    read -r real user sys <<< "$measured"
    echo "$real" >> "$work/$name"
    echo "$user + $sys" | bc -l >> "$work/$name.cpu"
}
median() { sort -n "$work/$1" | sed -n "$(( (runs + 1) / 2 ))p"; }
percent() { printf '%+.1f %%' "$(echo "($1 / $2 - 1) * 100" | bc -l)"; }
# figure LABEL NAME [BASE]: the median wall and processor time of NAME, and
# the wall time's difference from BASE's.
figure() {
    printf '  %-22s %8.3f s wall %8.3f s cpu' "$1" "$(median "$2")" "$(median "$2.cpu")"
    [ -z "${3:-}" ] || printf '  %s (target < +10 %%)' "$(percent "$(median "$2")" "$(median "$3")")"
    printf '\n'
}

"$cli" init "Bench Owner" > /dev/null
mkdir -p "$work/data"
head -c $((1024 * 1048576)) /dev/urandom > "$work/data/big.bin"
echo "signing benchmark: 1 GiB, $runs runs each, $("${pin[@]}" nproc) processors usable${cpus:+ (taskset -c $cpus)}," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"

fresh() { rm -rf "$work/out"; mkdir "$work/out"; }
for ((i = 0; i < runs; i++)); do
    timed md5 sh -c 'cat "$0" | md5sum' "$work/data/big.bin"
    timed sha256 sh -c 'cat "$0" | openssl dgst -sha256' "$work/data/big.bin"
    rm -f "$work/u.pxa" "$work/s.pxa"
    timed create-unsigned "$cli" encrypt --quiet --self --no-sign -o "$work/u.pxa" "$work/data"
    timed create-signed "$cli" encrypt --quiet --self -o "$work/s.pxa" "$work/data"
    fresh
    timed open-unsigned "$cli" decrypt --quiet "$work/u.pxa" -d "$work/out"
    fresh
    timed open-signed "$cli" decrypt --quiet "$work/s.pxa" -d "$work/out"
done
cmp -s "$work/out$work/data/big.bin" "$work/data/big.bin" || { echo "signing.sh: the extracted file differs" >&2; exit 1; }
"$cli" info "$work/s.pxa" | grep -q '^Signature: Signed by Bench Owner' || { echo "signing.sh: the package is not signed" >&2; exit 1; }

figure "md5sum, one pass" md5
figure "SHA-256, one pass" sha256
figure "create  --no-sign" create-unsigned
figure "create  signed" create-signed create-unsigned
figure "open    unsigned" open-unsigned
figure "open    signed" open-signed open-unsigned
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
