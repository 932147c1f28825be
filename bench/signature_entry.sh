#!/usr/bin/env bash
# Time taken to check a package's signature entry that fails by a wrong
# padding, a SignedData that does not parse or a signature that does not
# verify, beside an intact one: the medians should not tell them apart.
#   bench/signature_entry.sh [path/to/bench_signature_entry] [ROUNDS]
# Pinned to one processor so that the cases share its noise.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/Release/bench/bench_signature_entry}"
[ -x "$bench" ] || { echo "signature_entry.sh: build bench_signature_entry first ($bench)" >&2; exit 2; }
taskset -c 0 "$bench" "${2:-2000}"
