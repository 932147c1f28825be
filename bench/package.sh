#!/usr/bin/env bash
# Creating and opening packages with parcelix-cli beside the passes they are
# made of and beside openssl, on the same data in the same run:
#   - one 1 GiB file, 2,000 small files (about 60 MiB), and one 10 MiB file
#     (only to show that peak memory does not grow with the size);
#   - creation against the sum of two cp, one openssl enc -aes-256-cbc and two
#     md5sum of the same bytes; opening against two md5sum, two cp and one
#     openssl enc -d (target: within 1.35 times);
#   - openssl cms -encrypt -binary -aes256 -stream and cms -decrypt of the
#     same bytes for the recipient's key, and openssl enc on its own.
#   bench/package.sh [path/to/parcelix-cli]
# Data lives in a temporary folder under /tmp and is removed at the end. Each
# timing is the best of three runs with a warm page cache (openssl cms once);
# peak memory is the maximum resident set size from /usr/bin/time.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/Release/cli/parcelix-cli}"
[ -x "$cli" ] || { echo "package.sh: build parcelix-cli first ($cli)" >&2; exit 2; }
for tool in openssl md5sum bc /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "package.sh: $tool not found (apt-get install time bc openssl)" >&2; exit 2; }
done

work="$(mktemp -d /tmp/pxa-bench-package-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" TMPDIR="$work/home/tmp"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$TMPDIR"

now() { date +%s.%N; }
# best_of RUNS CLEANUP CMD...: runs CLEANUP then CMD, RUNS times; prints the
# shortest wall time in seconds and leaves that run's peak memory (KiB) in $work/peak.
best_of() {
    local runs=$1 cleanup=$2 best="" t0 t1 d
    shift 2
    for ((i = 0; i < runs; i++)); do
        eval "$cleanup"
        t0=$(now)
        /usr/bin/time -f '%M' -o "$work/time.log" "$@" > /dev/null
        t1=$(now)
        d=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$d < $best" | bc -l)" = 1 ]; then
            best=$d
            tail -n 1 "$work/time.log" > "$work/peak"
        fi
    done
    printf '%.3f' "$best"
}
sum() { printf '%.3f' "$(echo "$*" | tr ' ' '+' | bc -l)"; }
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
mib() { echo $(( $(cat "$work/peak") / 1024 )); }

"$cli" init "Bench Owner" > /dev/null
"$cli" export "Bench Owner" "$work/owner.pxak" > /dev/null
openssl x509 -inform DER -in "$work/owner.pxak" -out "$work/owner.pem"
key=$(ls "$XDG_DATA_HOME/Parcelix Keys/"*.p8 | head -n 1)
aes_key=$(openssl rand -hex 32)
aes_iv=$(openssl rand -hex 16)

echo "package benchmark, $(nproc) cores, $(openssl version), data in $work"
mkdir -p "$work/data/one-1g" "$work/data/ten-10m" "$work/data/small-2000"
head -c $((1024 * 1048576)) /dev/urandom > "$work/data/one-1g/big.bin"
head -c $((10 * 1048576)) /dev/urandom > "$work/data/ten-10m/ten.bin"
for ((i = 0; i < 2000; i++)); do
    head -c 31457 /dev/urandom > "$work/data/small-2000/file$(printf %04d $i).bin"
done

declare -A peak_create peak_open
for set in ten-10m one-1g small-2000; do
    src="$work/data/$set"
    blob="$work/blob"
    cat "$src"/* > "$blob" # the files' bytes in one piece, as the inner container holds them
    bytes=$(stat -c %s "$blob")
    runs=3

    # Creation and its passes.
    create=$(best_of $runs 'rm -f "$work/p.pxa"' "$cli" encrypt --quiet --self -o "$work/p.pxa" "$src")
    peak_create[$set]=$(mib)
    cp1=$(best_of $runs 'rm -rf "$work/copy"' cp -r "$src" "$work/copy")
    md1=$(best_of $runs : md5sum "$blob")
    enc=$(best_of $runs 'rm -f "$work/blob.enc"' openssl enc -aes-256-cbc -K "$aes_key" -iv "$aes_iv" -in "$blob" -out "$work/blob.enc")
    enc_peak=$(mib)
    cp2=$(best_of $runs 'rm -f "$work/copy2"' cp "$work/blob.enc" "$work/copy2")
    md2=$(best_of $runs : md5sum "$work/blob.enc")
    create_passes=$(sum "$cp1" "$md1" "$enc" "$cp2" "$md2")

    # Opening and its passes.
    open=$(best_of $runs 'rm -rf "$work/out"; mkdir "$work/out"' "$cli" decrypt --quiet "$work/p.pxa" -d "$work/out")
    peak_open[$set]=$(mib)
    cmp -s "$work/out$src/$(ls "$src" | head -n 1)" "$src/$(ls "$src" | head -n 1)" && same=identical || same=DIFFERENT
    omd1=$(best_of $runs : md5sum "$work/p.pxa")
    ocp1=$(best_of $runs 'rm -f "$work/copy2"' cp "$work/blob.enc" "$work/copy2")
    dec=$(best_of $runs 'rm -f "$work/blob.dec"' openssl enc -d -aes-256-cbc -K "$aes_key" -iv "$aes_iv" -in "$work/blob.enc" -out "$work/blob.dec")
    omd2=$(best_of $runs : md5sum "$work/blob.dec")
    ocp2=$(best_of $runs 'rm -rf "$work/copy"' cp -r "$src" "$work/copy")
    open_passes=$(sum "$omd1" "$ocp1" "$dec" "$omd2" "$ocp2")

    # openssl cms on the same bytes, once each.
    cms_enc=$(best_of 1 'rm -f "$work/blob.cms"' openssl cms -encrypt -binary -aes256 -stream -in "$blob" -outform DER -out "$work/blob.cms" "$work/owner.pem")
    cms_enc_peak=$(mib)
    cms_dec=$(best_of 1 'rm -f "$work/blob.dec"' openssl cms -decrypt -binary -inform DER -in "$work/blob.cms" -recip "$work/owner.pem" -inkey "$key" -keyform DER -out "$work/blob.dec")
    cms_dec_peak=$(mib)

    echo
    echo "== $set: $(ls "$src" | wc -l) file(s), $((bytes / 1048576)) MiB, package $(( $(stat -c %s "$work/p.pxa") / 1048576 )) MiB, extracted files $same"
    printf '  create  parcelix-cli %8.3f s  %5s MiB peak | passes %8.3f s (cp %.3f + md5sum %.3f + enc %.3f + cp %.3f + md5sum %.3f) | ratio %s (target <= 1.35)\n' \
        "$create" "${peak_create[$set]}" "$create_passes" "$cp1" "$md1" "$enc" "$cp2" "$md2" "$(ratio "$create" "$create_passes")"
    printf '  open    parcelix-cli %8.3f s  %5s MiB peak | passes %8.3f s (md5sum %.3f + cp %.3f + enc -d %.3f + md5sum %.3f + cp %.3f) | ratio %s (target <= 1.35)\n' \
        "$open" "${peak_open[$set]}" "$open_passes" "$omd1" "$ocp1" "$dec" "$omd2" "$ocp2" "$(ratio "$open" "$open_passes")"
    printf '  openssl cms -encrypt %8.3f s  %5s MiB peak | cms -decrypt %8.3f s  %5s MiB peak | enc %8.3f s  %s MiB peak\n' \
        "$cms_enc" "$cms_enc_peak" "$cms_dec" "$cms_dec_peak" "$enc" "$enc_peak"
    printf '  parcelix-cli against cms: create %sx, open %sx\n' "$(ratio "$create" "$cms_enc")" "$(ratio "$open" "$cms_dec")"
    rm -rf "$work/out" "$work/copy" "$work/copy2" "$work/blob"* "$work/p.pxa"
done

echo
echo "peak memory, parcelix-cli: create ${peak_create[ten-10m]} MiB (10 MiB) vs ${peak_create[one-1g]} MiB (1 GiB);" \
    "open ${peak_open[ten-10m]} MiB (10 MiB) vs ${peak_open[one-1g]} MiB (1 GiB) (target < 32 MiB, equal)"
