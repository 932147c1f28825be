#!/usr/bin/env bash
# Creating and opening a 1 GiB package through the window's package worker
# (the real main window with its slots connected) beside parcelix-cli on the
# same file, in the same run and the same temporary data home.
#   bench/window_thread.sh [BUILD_DIR] [SIZE_MIB]
# Data goes to a folder under $TMPDIR (else /tmp), removed at the end. Pin it
# to idle cores on a shared machine (taskset -c 0-5 bench/window_thread.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build/Release}"
size="${2:-1024}"
bench="$build/bench/bench_window_thread"
cli="$build/cli/parcelix-cli"
for program in "$bench" "$cli"; do
    [ -x "$program" ] || { echo "window_thread.sh: build $program first" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/pxa-window-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/config" "$work/run" "$work/tmp" "$work/out-gui" "$work/out-cli"
chmod 700 "$work/run"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=offscreen
# No session bus: the user's own keyring is never touched.
unset DBUS_SESSION_BUS_ADDRESS
"$cli" init Bench > /dev/null 2>&1
head -c "$((size * 1024 * 1024))" /dev/urandom > "$work/data.bin"

# Wall and CPU (user + system) seconds of a command.
cli_times() { /usr/bin/time -f "%e %U %S" "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1, $2 + $3}'; }
gui_times() { "$@" | awk '{print $2, $5}'; }
rounds="${ROUNDS:-3}"
echo "file: $size MiB of random data; $rounds rounds, worker and cli alternating; seconds wall / cpu; load $(cut -d' ' -f1-3 /proc/loadavg)"
results=()
for round in $(seq "$rounds"); do
    # Each run starts after a sync, so none waits on the writeback of the one before.
    sync; gui_enc=$(gui_times "$bench" encrypt "$work/gui.pxa" "$work/data.bin")
    sync; cli_enc=$(cli_times "$cli" encrypt -q -o "$work/cli.pxa" --self "$work/data.bin")
    sync; gui_dec=$(gui_times "$bench" decrypt "$work/gui.pxa" "$work/out-gui")
    sync; cli_dec=$(cli_times "$cli" decrypt -q "$work/cli.pxa" -d "$work/out-cli")
    cmp -s "$work/data.bin" "$(find "$work/out-gui" -type f -name data.bin)" || { echo "window worker output differs" >&2; exit 1; }
    echo "round $round: create worker ${gui_enc/ / \/ }, cli ${cli_enc/ / \/ }; open worker ${gui_dec/ / \/ }, cli ${cli_dec/ / \/ }"
    results+=("$gui_enc $cli_enc $gui_dec $cli_dec")
    rm -rf "$work/gui.pxa" "$work/cli.pxa" "$work/out-gui"/* "$work/out-cli"/*
done
echo "load at end $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
rows = [list(map(float, line.split())) for line in sys.stdin if line.strip()]
columns = list(zip(*rows))
# Columns: worker create wall, cpu; cli create wall, cpu; worker open wall, cpu; cli open wall, cpu.
for label, worker, cli in (("create", 0, 2), ("open", 4, 6)):
    for measure, offset in (("wall", 0), ("cpu", 1)):
        for kind, pick in (("median", statistics.median), ("fastest", min)):
            w, c = pick(columns[worker + offset]), pick(columns[cli + offset])
            print(f"{label:6} {measure:4} {kind:7}: worker {w:.2f} s, parcelix-cli {c:.2f} s, ratio {w / c:.3f}")
'
