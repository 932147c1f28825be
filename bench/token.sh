#!/usr/bin/env bash
# Creating and opening a signed 10 MiB package with the key on a SoftHSM2
# token beside the same with the key in a file: the token adds one RSA
# operation to each (the signature on creation, the key transport on
# opening), so the figures should differ by that and a login only.
#   bench/token.sh [path/to/parcelix-cli] [size-in-MiB]
# Everything lives in a temporary folder under /tmp, removed at the end; the
# token is SoftHSM's with a configuration of its own (SOFTHSM2_CONF), so the
# machine's p11-kit configuration and any real card stay untouched. Each
# timing is the best of three runs with a warm page cache.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-$here/build/Release/cli/parcelix-cli}"
mib="${2:-10}"
[ -x "$cli" ] || { echo "token.sh: build parcelix-cli first ($cli)" >&2; exit 2; }
command -v softhsm2-util > /dev/null || { echo "token.sh: softhsm2-util not found" >&2; exit 2; }
module=""
for m in /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so; do
    [ -f "$m" ] && module=$m && break
done
[ -n "$module" ] || { echo "token.sh: SoftHSM's module not found" >&2; exit 2; }

work="$(mktemp -d /tmp/pxa-bench-token-XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tokens" "$work/file-home" "$work/token-home" "$work/out"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" > "$work/softhsm2.conf"
export SOFTHSM2_CONF="$work/softhsm2.conf"
softhsm2-util --init-token --free --label "Bench Token" --so-pin 12345678 --pin 123456 > /dev/null
echo 123456 > "$work/pin"
head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/data.bin"
uri="pkcs11:token=Bench%20Token?module-path=$module"

XDG_DATA_HOME="$work/file-home" "$cli" -q init "Bench File" > /dev/null 2>&1
XDG_DATA_HOME="$work/token-home" "$cli" -q init --token "$uri" "Bench Token" --pin-fd 3 3< "$work/pin" > /dev/null

now() { date +%s.%N; }
best_of() {
    local best="" t0 t1 d
    for _ in 1 2 3; do
        rm -rf "$work/out" && mkdir "$work/out"
        t0=$(now)
        "$@" 3< "$work/pin" > /dev/null 2>&1
        t1=$(now)
        d=$(echo "$t1 - $t0" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$d < $best" | bc -l)" = 1 ]; then best=$d; fi
    done
    printf '%.3f' "$best"
}

for home in file token; do
    export XDG_DATA_HOME="$work/$home-home"
    create=$(best_of "$cli" -q --pin-fd 3 encrypt -o "$work/$home.pxa" --self "$work/data.bin")
    open=$(best_of "$cli" -q --pin-fd 3 decrypt "$work/$home.pxa" -d "$work/out")
    printf '%-6s key: create %s s, open %s s (%d MiB, signed)\n' "$home" "$create" "$open" "$mib"
done
