#!/usr/bin/env bash
# Creating and opening packages with parcelix-cli (signed, the default)
# beside one md5sum pass over the same data and beside age, on the same data
# in the same run:
#   - one 1 GiB file, 2,000 small files (about 60 MiB), 100,000 empty files,
#     and one 10 MiB file (only to show that peak memory does not grow with
#     the size);
#   - md5sum: one pass over the files themselves (the floor: both digests of
#     a package are MD5);
#   - age; with REFERENCES=all also gpg (default settings, which compress;
#     and with -z 0), openssl cms (AES-256, streaming) and 7-Zip (AES-256,
#     store, encrypted headers); folders go through tar for the tools that
#     take one stream. REFERENCES=no leaves them all out.
# Targets: for 1 GiB, creation within 1.7 times one md5sum pass and opening
# within 0.85 times on 16 processors, within 2.3 and 1.2 on 4
# (taskset -c 0-3 bench/package.sh); 2,000 files within 1.5 times age; peak
# memory under 64 MiB for 100,000 empty files and for 1 GiB, the same for
# 10 MiB and 1 GiB. The start-up time of a command that does nothing
# (parcelix-cli --version) is printed first.
#   bench/package.sh [path/to/parcelix-cli] [data folder]
# Data lives in a temporary folder (under the data folder given, else
# $TMPDIR or /tmp) and is removed at the end. Each timing is the median of
# three runs with a warm page cache, each run after a sync; peak memory is the largest maximum
# resident set size of the three runs, from /usr/bin/time. The machine's load
# average is printed beside each data set.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/Release/cli/parcelix-cli}"
base="${2:-${TMPDIR:-/tmp}}"
references="${REFERENCES:-age}"
[ -x "$cli" ] || { echo "package.sh: build parcelix-cli first ($cli)" >&2; exit 2; }
tools="openssl md5sum bc /usr/bin/time age age-keygen tar"
[ "$references" = all ] && tools="$tools gpg 7z"
for tool in $tools; do
    command -v "$tool" > /dev/null || { echo "package.sh: $tool not found (apt-get install time bc openssl age gnupg p7zip-full)" >&2; exit 2; }
done

work="$(mktemp -d "$base/pxa-bench-package-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" TMPDIR="$work/home/tmp"
export GNUPGHOME="$work/home/gnupg" XDG_RUNTIME_DIR="$work/home/run"
# No session bus and so no keyring: the identity's key stays a plain PKCS#8
# file that openssl cms can use, and the user's own keyring is never touched.
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$GNUPGHOME" "$XDG_RUNTIME_DIR"
chmod 700 "$GNUPGHOME" "$XDG_RUNTIME_DIR"

now() { date +%s.%N; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
# median_of CLEANUP CMD...: runs CLEANUP then CMD three times; prints the
# median wall time in seconds, leaves the largest peak memory (KiB) of the
# three runs in $work/peak and the median run's CPU seconds (user + system)
# in $work/cpu.
median_of() {
    local cleanup=$1 t0 t1 i
    shift
    : > "$work/runs"
    for ((i = 0; i < 3; i++)); do
        eval "$cleanup"
        # No run waits on the writeback of what an earlier one wrote.
        sync
        t0=$(now)
        /usr/bin/time -f '%M %U %S' -o "$work/time.log" "$@" > /dev/null 2> "$work/stderr.log" \
            || { echo "package.sh: failed: $*" >&2; cat "$work/stderr.log" >&2; exit 1; }
        t1=$(now)
        echo "$(echo "$t1 - $t0" | bc -l) $(tail -n 1 "$work/time.log")" >> "$work/runs"
    done
    cut -d' ' -f2 "$work/runs" | sort -n | tail -n 1 > "$work/peak"
    sort -n "$work/runs" | sed -n 2p > "$work/median"
    awk '{ printf "%.2f", $3 + $4 }' "$work/median" > "$work/cpu"
    printf '%.3f' "$(cut -d' ' -f1 "$work/median")"
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
mib() { echo $(( $(cat "$work/peak") / 1024 )); }
# yes when the first time is below all the others.
ahead() {
    local mine=$1 other
    shift
    for other; do [ "$(echo "$mine < $other" | bc -l)" = 1 ] || { echo no; return; }; done
    echo yes
}

"$cli" init "Bench Owner" > /dev/null 2>&1
"$cli" export "Bench Owner" "$work/owner.pxak" > /dev/null
openssl x509 -inform DER -in "$work/owner.pxak" -out "$work/owner.pem"
key=$(ls "$XDG_DATA_HOME/Parcelix Keys/"*.p8 | sed -n 1p)
age-keygen -o "$work/age.key" 2> /dev/null
age_recipient=$(age-keygen -y "$work/age.key")
if [ "$references" = all ]; then
    gpg --batch --quiet --passphrase '' --quick-gen-key "Bench Owner <bench@example.org>" rsa3072 encr never 2> /dev/null
fi
gpg_args=(--batch --quiet --yes --trust-model always)

cores=$(nproc)
# The targets for the processors this run may use.
if [ "$cores" -le 4 ]; then create_target=2.3 open_target=1.2; else create_target=1.7 open_target=0.85; fi
echo "package benchmark, $cores processors, $(openssl version), age $(age --version), data in $work"
echo "load average at start: $(load)"
startup=$(median_of : "$cli" --version)
printf 'start-up, parcelix-cli --version: %.3f s\n' "$startup"
mkdir -p "$work/data/one-1g" "$work/data/ten-10m" "$work/data/small-2000" "$work/data/empty-100000"
head -c $((1024 * 1048576)) /dev/urandom > "$work/data/one-1g/big.bin"
head -c $((10 * 1048576)) /dev/urandom > "$work/data/ten-10m/ten.bin"
for ((i = 0; i < 2000; i++)); do
    head -c 31457 /dev/urandom > "$work/data/small-2000/file$(printf %04d $i).bin"
done
(cd "$work/data/empty-100000" && seq -f 'e%06g' 0 99999 | xargs touch)

declare -A peak_create peak_open
for set in ten-10m one-1g small-2000 empty-100000; do
    src="$work/data/$set"
    out="$work/out"
    count=$(find "$src" -type f | wc -l)
    bytes=$(du -b --apparent-size -s "$src" | cut -f1)
    # A single file goes to the stream tools as it is, a folder through tar.
    single=""
    if [ "$count" = 1 ]; then
        single="$(find "$src" -type f)"
        stream_in() { cat "$single"; }
        stream_out() { cat > "$out/one"; }
    else
        stream_in() { tar -C "$src" -cf - .; }
        stream_out() { tar -C "$out" -xf -; }
    fi
    export -f stream_in stream_out
    export src out single
    fresh='rm -rf "$work/out"; mkdir "$work/out"'
    load_before=$(load)

    md5=$(median_of : sh -c 'find "$0" -type f -print0 | xargs -0 md5sum' "$src")

    create=$(median_of 'rm -f "$work/p.pxa"' "$cli" encrypt --quiet --self -o "$work/p.pxa" "$src")
    peak_create[$set]=$(mib)
    cpu_create=$(cat "$work/cpu")
    open=$(median_of "$fresh" "$cli" decrypt --quiet "$work/p.pxa" -d "$work/out")
    peak_open[$set]=$(mib)
    cpu_open=$(cat "$work/cpu")
    # The package keeps the absolute path: the files come back under out/$src.
    diff -rq "$src" "$work/out$src" > /dev/null && same=identical || same=DIFFERENT

    if [ "$references" != no ]; then
        age_c=$(median_of 'rm -f "$work/p.age"' bash -c 'stream_in | age -r "$0" -o "$1"' "$age_recipient" "$work/p.age")
        age_o=$(median_of "$fresh" bash -c 'age -d -i "$0" "$1" | stream_out' "$work/age.key" "$work/p.age")
    fi
    if [ "$references" = all ]; then
        gpg_c=$(median_of 'rm -f "$work/p.gpg"' bash -c 'stream_in | gpg "$@" -r bench@example.org -e -o "$0"' "$work/p.gpg" "${gpg_args[@]}")
        gpg_o=$(median_of "$fresh" bash -c 'gpg "$@" -d "$0" | stream_out' "$work/p.gpg" "${gpg_args[@]}")
        gpz_c=$(median_of 'rm -f "$work/p.gpg"' bash -c 'stream_in | gpg "$@" -z 0 -r bench@example.org -e -o "$0"' "$work/p.gpg" "${gpg_args[@]}")
        gpz_o=$(median_of "$fresh" bash -c 'gpg "$@" -d "$0" | stream_out' "$work/p.gpg" "${gpg_args[@]}")
        cms_c=$(median_of 'rm -f "$work/p.cms"' bash -c 'stream_in | openssl cms -encrypt -binary -aes256 -stream -outform DER -out "$0" "$1"' "$work/p.cms" "$work/owner.pem")
        cms_o=$(median_of "$fresh" bash -c 'openssl cms -decrypt -binary -inform DER -in "$0" -recip "$1" -inkey "$2" -keyform DER | stream_out' "$work/p.cms" "$work/owner.pem" "$key")
        zip_c=$(median_of 'rm -f "$work/p.7z"' 7z a -bd -mx=0 -mhe=on -pbench "$work/p.7z" "$src")
        zip_o=$(median_of "$fresh" 7z x -bd -y -pbench -o"$work/out" "$work/p.7z")
    fi

    echo
    echo "== $set: $count file(s), $((bytes / 1048576)) MiB, package $(( $(stat -c %s "$work/p.pxa") / 1048576 )) MiB, extracted files $same; load $load_before -> $(load)"
    printf '  md5sum, one pass          %8.3f s\n' "$md5"
    printf '  parcelix-cli    create    %8.3f s  %6.2fx md5sum  %4s MiB peak  %6s s cpu\n' "$create" "$(ratio "$create" "$md5")" "${peak_create[$set]}" "$cpu_create"
    printf '  parcelix-cli    open      %8.3f s  %6.2fx md5sum  %4s MiB peak  %6s s cpu\n' "$open" "$(ratio "$open" "$md5")" "${peak_open[$set]}" "$cpu_open"
    [ "$set" = one-1g ] && echo "  targets on $cores processors: create <= ${create_target}x, open <= ${open_target}x md5sum"
    if [ "$references" != no ]; then
        printf '  %-14s  create    %8.3f s  %6.2fx md5sum | open %8.3f s  %6.2fx md5sum\n' \
            age "$age_c" "$(ratio "$age_c" "$md5")" "$age_o" "$(ratio "$age_o" "$md5")"
        printf '  parcelix-cli / age: create %.2fx, open %.2fx%s\n' "$(ratio "$create" "$age_c")" "$(ratio "$open" "$age_o")" \
            "$([ "$set" = small-2000 ] && echo ' (target <= 1.5x)')"
    fi
    if [ "$references" = all ]; then
        printf '  %-14s  create    %8.3f s  %6.2fx md5sum | open %8.3f s  %6.2fx md5sum\n' \
            gpg "$gpg_c" "$(ratio "$gpg_c" "$md5")" "$gpg_o" "$(ratio "$gpg_o" "$md5")" \
            "gpg -z 0" "$gpz_c" "$(ratio "$gpz_c" "$md5")" "$gpz_o" "$(ratio "$gpz_o" "$md5")" \
            "openssl cms" "$cms_c" "$(ratio "$cms_c" "$md5")" "$cms_o" "$(ratio "$cms_o" "$md5")" \
            7-Zip "$zip_c" "$(ratio "$zip_c" "$md5")" "$zip_o" "$(ratio "$zip_o" "$md5")"
        echo "  ahead of gpg (both settings) and openssl cms: create $(ahead "$create" "$gpg_c" "$gpz_c" "$cms_c"), open $(ahead "$open" "$gpg_o" "$gpz_o" "$cms_o")"
    fi
    rm -rf "$work/out" "$work/p."*
done

echo
echo "peak memory, parcelix-cli: create ${peak_create[ten-10m]} MiB (10 MiB) vs ${peak_create[one-1g]} MiB (1 GiB);" \
    "open ${peak_open[ten-10m]} MiB (10 MiB) vs ${peak_open[one-1g]} MiB (1 GiB) (target < 64 MiB, equal);" \
    "100,000 empty files: create ${peak_create[empty-100000]} MiB, open ${peak_open[empty-100000]} MiB (target < 64 MiB)"
echo "load average at end: $(load)"
