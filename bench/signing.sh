#!/usr/bin/env bash
# What signing costs: creating and opening one 1 GiB package signed (the
# default) and with --no-sign, on the same data in the same run, beside one
# md5sum pass (the floor: both package digests are MD5) and one sha256sum
# pass (what a signature over a plain SHA-256 of the content would cost).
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
for tool in md5sum sha256sum bc; do
    command -v "$tool" > /dev/null || { echo "signing.sh: $tool not found" >&2; exit 2; }
done

work="$(mktemp -d "$base/pxa-bench-signing-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" TMPDIR="$work/home/tmp"
unset XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$TMPDIR"

now() { date +%s.%N; }
# timed NAME CMD...: appends the wall time of one run of CMD to $work/NAME.
timed() {
    local name=$1 t0 t1
    shift
    t0=$(now)
    "${pin[@]}" "$@" > /dev/null 2> "$work/stderr.log" || { echo "signing.sh: failed: $*" >&2; cat "$work/stderr.log" >&2; exit 1; }
    t1=$(now)
    echo "$t1 - $t0" | bc -l >> "$work/$name"
}
median() { sort -n "$work/$1" | sed -n "$(( (runs + 1) / 2 ))p"; }
percent() { printf '%+.1f %%' "$(echo "($1 / $2 - 1) * 100" | bc -l)"; }

"$cli" init "Bench Owner" > /dev/null
mkdir -p "$work/data"
head -c $((1024 * 1048576)) /dev/urandom > "$work/data/big.bin"
echo "signing benchmark: 1 GiB, $runs runs each, $("${pin[@]}" nproc) processors usable${cpus:+ (taskset -c $cpus)}," \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"

fresh() { rm -rf "$work/out"; mkdir "$work/out"; }
for ((i = 0; i < runs; i++)); do
    timed md5 sh -c 'cat "$0" | md5sum' "$work/data/big.bin"
    timed sha256 sh -c 'cat "$0" | sha256sum' "$work/data/big.bin"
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

printf '  md5sum, one pass       %8.3f s\n' "$(median md5)"
printf '  sha256sum, one pass    %8.3f s\n' "$(median sha256)"
printf '  create  --no-sign      %8.3f s\n' "$(median create-unsigned)"
printf '  create  signed         %8.3f s  %s (target < +10 %%)\n' "$(median create-signed)" \
    "$(percent "$(median create-signed)" "$(median create-unsigned)")"
printf '  open    unsigned       %8.3f s\n' "$(median open-unsigned)"
printf '  open    signed         %8.3f s  %s (target < +10 %%)\n' "$(median open-signed)" \
    "$(percent "$(median open-signed)" "$(median open-unsigned)")"
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
