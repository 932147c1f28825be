#!/usr/bin/env bash
# Container write/read speed and memory beside cp and md5sum on the same data.
#   bench/container.sh [path/to/bench_container]
# Data lives in a temporary folder under /tmp and is removed at the end.
# Each timing is the best of three runs with a warm page cache.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/Release/bench/bench_container}"
[ -x "$bench" ] || { echo "container.sh: build bench_container first ($bench)" >&2; exit 2; }

work="$(mktemp -d /tmp/pxa-bench-container-XXXXXX)"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# best_of CMD...: runs CMD three times, prints the shortest wall time in seconds.
best_of() {
    local best="" t0 t1 d
    for _ in 1 2 3; do
        rm -rf "$work/out" "$work/c.pxa" "$work/copy"; mkdir -p "$work/out"
        [ -n "${PREPARE:-}" ] && eval "$PREPARE"
        t0=$(now); "$@" > "$work/last.log"; t1=$(now)
        d=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$d < $best" | bc -l)" = 1 ]; then best=$d; fi
    done
    printf '%.3f' "$best"
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
peak() { sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' "$work/last.log"; }

make_data() {
    mkdir -p "$work/big" "$work/small"
    head -c 1073741824 /dev/urandom > "$work/big/one-gib.bin"
    head -c 10485760 /dev/urandom > "$work/big/ten-mib.bin"
    python3 - "$work/small" <<'PY'
import os, random, sys
random.seed(7)
blob = os.urandom(65536)
for i in range(2000):
    size = random.randint(1024, 65536)
    with open(os.path.join(sys.argv[1], "f%04d.dat" % i), "wb") as f:
        f.write(blob[:size])
PY
}

# write_case LABEL FILE...: container write against cp of the files plus md5sum of the copy.
write_case() {
    local label=$1; shift
    local files=("$@")
    local ours ref_cp ref_md5
    ours=$(best_of "$bench" write "$work/c.pxa" "${files[@]}")
    local wpeak; wpeak=$(peak)
    ref_cp=$(best_of bash -c 'mkdir -p "$0/copy" && cp "$@" "$0/copy/"' "$work" "${files[@]}")
    PREPARE='mkdir -p "$work/copy"; cp "${files[@]}" "$work/copy/"'
    ref_md5=$(best_of bash -c 'cat "$0"/copy/* | md5sum' "$work")
    PREPARE=""
    local ref; ref=$(echo "$ref_cp + $ref_md5" | bc -l)
    printf '%-22s write  %7.3f s   cp %7.3f s + md5sum %7.3f s = %7.3f s   ratio %s   peak %s KiB\n' \
        "$label" "$ours" "$ref_cp" "$ref_md5" "$ref" "$(ratio "$ours" "$ref")" "$wpeak"
}

# read_case LABEL FILE...: validate + list + copy out against md5sum of the container plus cp of the files.
read_case() {
    local label=$1; shift
    local files=("$@")
    "$bench" write "$work/c.pxa.keep" "${files[@]}" > /dev/null
    local ours ref_cp ref_md5
    PREPARE='cp --reflink=never "$work/c.pxa.keep" "$work/c.pxa"'
    ours=$(best_of "$bench" read "$work/c.pxa" "$work/out")
    local rpeak; rpeak=$(peak)
    ref_md5=$(best_of md5sum "$work/c.pxa")
    PREPARE=""
    ref_cp=$(best_of bash -c 'cp "$@" "$0/out/"' "$work" "${files[@]}")
    rm -f "$work/c.pxa.keep"
    local ref; ref=$(echo "$ref_cp + $ref_md5" | bc -l)
    printf '%-22s read   %7.3f s   cp %7.3f s + md5sum %7.3f s = %7.3f s   ratio %s   peak %s KiB\n' \
        "$label" "$ours" "$ref_cp" "$ref_md5" "$ref" "$(ratio "$ours" "$ref")" "$rpeak"
}

echo "container benchmark, $(nproc) cores, data in $work"
make_data
small=("$work"/small/*)
write_case "1 GiB file" "$work/big/one-gib.bin"
read_case "1 GiB file" "$work/big/one-gib.bin"
write_case "2000 small files" "${small[@]}"
read_case "2000 small files" "${small[@]}"
write_case "10 MiB file" "$work/big/ten-mib.bin"
read_case "10 MiB file" "$work/big/ten-mib.bin"
