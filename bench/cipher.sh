#!/usr/bin/env bash
# File cipher speed and memory beside openssl enc -aes-256-cbc on the same
# 1 GiB file with the same key and IV, encryption and decryption.
#   bench/cipher.sh [path/to/bench_cipher] [size-in-MiB]
# Data lives in a temporary folder under /tmp and is removed at the end.
# Each timing is the best of three runs with a warm page cache; the outputs of
# both tools are compared byte for byte.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/Release/bench/bench_cipher}"
mib="${2:-1024}"
[ -x "$bench" ] || { echo "cipher.sh: build bench_cipher first ($bench)" >&2; exit 2; }
command -v openssl > /dev/null || { echo "cipher.sh: openssl not found" >&2; exit 2; }

work="$(mktemp -d /tmp/pxa-bench-cipher-XXXXXX)"
trap 'rm -rf "$work"' EXIT

key=$(openssl rand -hex 32)
iv=$(openssl rand -hex 16)

now() { date +%s.%N; }
# best_of CMD...: runs CMD three times and prints the shortest wall time in
# seconds; the peak memory of that run is left in $work/peak (KiB).
best_of() {
    local best="" t0 t1 d
    for _ in 1 2 3; do
        rm -f "$work/out"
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
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }

echo "cipher benchmark, $(nproc) cores, $(openssl version), ${mib} MiB, data in $work"
head -c $((mib * 1048576)) /dev/urandom > "$work/plain"

ours=$(best_of "$bench" encrypt "$work/plain" "$work/out" "$key" "$iv"); ours_peak=$(cat "$work/peak")
mv "$work/out" "$work/ours.enc"
ref=$(best_of openssl enc -aes-256-cbc -K "$key" -iv "$iv" -in "$work/plain" -out "$work/out"); ref_peak=$(cat "$work/peak")
mv "$work/out" "$work/ref.enc"
cmp -s "$work/ours.enc" "$work/ref.enc" && same=identical || same=DIFFERENT
printf 'encrypt  encryptFile %7.3f s (%s KiB peak)   openssl enc %7.3f s (%s KiB peak)   ratio %s   ciphertexts %s\n' \
    "$ours" "$ours_peak" "$ref" "$ref_peak" "$(ratio "$ours" "$ref")" "$same"
rm -f "$work/ours.enc"

ours=$(best_of "$bench" decrypt "$work/ref.enc" "$work/out" "$key" "$iv"); ours_peak=$(cat "$work/peak")
cmp -s "$work/out" "$work/plain" && same=identical || same=DIFFERENT
rm -f "$work/out"
ref=$(best_of openssl enc -d -aes-256-cbc -K "$key" -iv "$iv" -in "$work/ref.enc" -out "$work/out"); ref_peak=$(cat "$work/peak")
printf 'decrypt  decryptFile %7.3f s (%s KiB peak)   openssl enc %7.3f s (%s KiB peak)   ratio %s   plaintext %s\n' \
    "$ours" "$ours_peak" "$ref" "$ref_peak" "$(ratio "$ours" "$ref")" "$same"
