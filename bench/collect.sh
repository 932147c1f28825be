#!/usr/bin/env bash
# Collecting a 20,000-file folder tree through the collection worker and its
# progress dialog, beside `find PATH -type f | wc -l` on the same tree.
#   bench/collect.sh [path/to/bench_collect] [TREE]
# Without TREE the program makes one under /tmp and removes it at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/Release/bench/bench_collect}"
[ -x "$bench" ] || { echo "collect.sh: build bench_collect first ($bench)" >&2; exit 2; }
shift || true
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" exec "$bench" "$@"
