#!/usr/bin/env bash
# Time taken to open a package's envelope that holds an outsider's
# RecipientInfo in the user's name, with an RSA block whose padding conforms
# (keys of 16, 24 and 32 bytes) beside one whose padding does not, by the own
# name only and by the own certificate: within each, the medians should not
# tell them apart.
#   bench/own_recipient.sh [path/to/bench_own_recipient] [ROUNDS]
# Pinned to one processor so that the cases share its noise.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/Release/bench/bench_own_recipient}"
[ -x "$bench" ] || { echo "own_recipient.sh: build bench_own_recipient first ($bench)" >&2; exit 2; }
taskset -c 0 "$bench" "${2:-2000}"
