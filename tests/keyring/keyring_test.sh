#!/usr/bin/env bash
# The desktop keyring, for real. Every case runs in a session bus of its own
# (dbus-run-session) with GNOME Keyring's files under a private home, so the
# developer's keyring and session bus are never touched.
set -euo pipefail

probe="${PXA_KEYRING_PROBE:?}"
cli="${PXA_CLI:?}"
work="$(mktemp -d)"
# A keyring daemon that missed the end of its bus (it can, when the session
# ends while it starts) is stopped: only those of this test, told by the
# private home in their environment.
stop_our_daemons() {
    local pid
    for pid in $(pgrep -x gnome-keyring-d || true); do
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "HOME=$work/home"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
}
trap 'stop_our_daemons; rm -rf "$work"' EXIT

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
log="$work/bus.log"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() { # expect WHAT EXPECTED ACTUAL
    [[ "$2" == "$3" ]] || fail "$1: expected '$2', got '$3'"
}

# Runs "$@" in a fresh session bus whose GNOME Keyring is unlocked with the
# password on its standard input (the login keyring is made on first use).
# What the bus and the keyring print goes to the log, what "$@" prints to
# standard error stays there.
in_unlocked_keyring() {
    dbus-run-session -- bash -c \
        'printf "test password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 3>&- && exec "$@" 2>&3 3>&-' \
        _ "$@" 3>&2 2>>"$log"
}
# Runs "$@" in a fresh session bus where the keyring is only started on demand
# (D-Bus activation) and nobody can answer its unlock prompt.
in_locked_keyring() {
    dbus-run-session -- bash -c 'exec "$@" 2>&3 3>&-' _ "$@" 3>&2 2>>"$log"
}

secret=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f
other=ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100

# Store, read back, replace, remove.
out="$(in_unlocked_keyring bash -c '
    "$1" store a.key "$2"; "$1" lookup a.key; "$1" lookup b.key || true
    "$1" store a.key "$3"; "$1" lookup a.key
    "$1" remove a.key; "$1" lookup a.key || true; "$1" remove a.key || true
    "$1" store a.key "$2"' _ "$probe" "$secret" "$other")"
expect "store and lookup" "ok
ok $secret
not-found
ok
ok $other
ok
not-found
not-found
ok" "$out"

# No session bus: nothing is asked, the keyring is unavailable at once.
expect "without a session bus" "unavailable" "$("$probe" lookup a.key || true)"

# The keyring started on demand with its collection locked and no prompter
# that can show: given up within seconds, and reported as unavailable (not
# as a missing secret).
start=$SECONDS
expect "locked keyring" "unavailable" "$(in_locked_keyring "$probe" lookup a.key || true)"
(( SECONDS - start < 20 )) || fail "the locked keyring held the caller for $((SECONDS - start)) s"

# Still there once unlocked.
expect "after unlock" "ok $secret" "$(in_unlocked_keyring "$probe" lookup a.key)"

# --- parcelix-cli with the keyring ---
# Each identity has a data home of its own; GNOME Keyring keeps its files in
# the same data home, so each has its own login keyring too.

# The one key file of the data home $1.
key_file() { local files=("$1/Parcelix Keys/"*.p8); [[ ${#files[@]} == 1 ]] || fail "key files in $1: ${files[*]}"; echo "${files[0]}"; }
wrapped() { [[ "$(head -c 8 "$(key_file "$1")" | tr -d '\0')" == PXAWRAP1 ]]; }
# The keyring item of the wrapped key file of the data home $1: the file's
# name and the SHA-256 digest of the public key in the file's clear header.
secret_item() {
    local file length
    file="$(key_file "$1")"
    length=$(od -An -tu4 --endian=big -j8 -N4 "$file" | tr -d ' ')
    echo "$(basename "$file")@$(tail -c +13 "$file" | head -c "$length" | sha256sum | cut -d' ' -f1)"
}
openssl_reads() {
    openssl pkey -inform DER -in "$1" -passin pass: -noout 2>/dev/null \
        || openssl pkey -inform PEM -in "$1" -passin pass: -noout 2>/dev/null
}
# Everything Parcelix keeps in the data home $1 (not the keyring's files), with
# contents and modes.
snapshot() {
    (cd "$1" && find . -path ./keyrings -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum \
        && find . -path ./keyrings -prune -o -printf '%p %m\n' | sort)
}
# Opens the package $2 with the data home $1 in an unlocked keyring and checks
# what comes out.
opens() {
    local out
    out="$(mktemp -d)"
    XDG_DATA_HOME="$1" in_unlocked_keyring "$cli" decrypt -q "$2" -d "$out" || fail "${3:-decrypt}: the package did not open"
    expect "${3:-decrypt}: content" "figures" "$(cat "$out/report.txt")"
    rm -rf "$out"
}
printf 'figures' >"$work/report.txt"

# A new identity in an unlocked keyring: its key file is wrapped, openssl
# reads it in no form, and a package made for oneself opens.
ann="$work/ann"
XDG_DATA_HOME="$ann" in_unlocked_keyring "$cli" init Ann >"$work/init.out" 2>"$work/init.err" || fail "init in the keyring"
grep -q unprotected "$work/init.err" && fail "init in the keyring said the key is unprotected"
wrapped "$ann" || fail "the new key file is not wrapped"
openssl_reads "$(key_file "$ann")" && fail "openssl reads the wrapped key file"
expect "key file mode" 600 "$(stat -c %a "$(key_file "$ann")")"
XDG_DATA_HOME="$ann" "$cli" encrypt -q --self -o "$work/report.pxa" -C "$work" report.txt \
    || fail "encrypting to oneself needs no keyring"
opens "$ann" "$work/report.pxa" "wrapped key"

# The same data home with no Secret Service: a clear error, exit status 1,
# nothing changed; the same with a keyring that is locked.
before="$(snapshot "$ann")"
status=0
XDG_DATA_HOME="$ann" "$cli" decrypt "$work/report.pxa" -d "$work" 2>"$work/nobus.err" || status=$?
expect "decrypt without a session bus: status" 1 "$status"
grep -q "protected by your desktop keyring, which is locked or not running" "$work/nobus.err" \
    || fail "decrypt without a session bus: $(cat "$work/nobus.err")"
status=0
XDG_DATA_HOME="$ann" in_locked_keyring "$cli" decrypt "$work/report.pxa" -d "$work" 2>"$work/locked.err" || status=$?
expect "decrypt with a locked keyring: status" 1 "$status"
grep -q "which is locked or not running" "$work/locked.err" || fail "decrypt with a locked keyring: $(cat "$work/locked.err")"
expect "data home after the failed decrypts" "$before" "$(snapshot "$ann")"
[[ ! -e "$work/report.txt.1" && "$(ls "$work" | grep -c '^report')" == 2 ]] || fail "decrypt wrote files: $(ls "$work")"

# On a display the locked keyring shows its own unlock prompt (gcr-prompter)
# and the command waits for the user, longer than the few seconds it gives a
# keyring nobody can answer, saying what it waits for: the password typed
# into the prompt after 7 s opens the package.
display_file="$work/display"
Xvfb -displayfd 4 -nolisten tcp -screen 0 1024x768x24 4>"$display_file" 2>>"$log" &
xvfb=$!
for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
[[ -s "$display_file" ]] || fail "Xvfb did not start"
display=":$(cat "$display_file")"
out="$(mktemp -d)"
start=$SECONDS
# The prompt may take a while to come up on a slow machine: it is waited for,
# and the password typed no sooner than 7 s after the start.
(DISPLAY="$display" timeout 40 xdotool search --sync --onlyvisible --class gcr-prompter >/dev/null \
    && while (( SECONDS - start < 7 )); do sleep 0.2; done \
    && DISPLAY="$display" xdotool type --delay 30 "test password" && DISPLAY="$display" xdotool key Return) &
typist=$!
status=0
DISPLAY="$display" XDG_DATA_HOME="$ann" in_locked_keyring bash -c '"$@" >/dev/null' _ \
    "$cli" decrypt "$work/report.pxa" -d "$out" 2>"$work/prompt.err" || status=$?
waited=$((SECONDS - start))
wait "$typist" || true
kill "$xvfb" 2>/dev/null || true
expect "decrypt through the unlock prompt: status ($(cat "$work/prompt.err"))" 0 "$status"
expect "decrypt through the unlock prompt: content" "figures" "$(cat "$out/report.txt")"
(( waited >= 7 )) || fail "the package opened after $waited s, before the password was typed"
grep -q "waiting for the desktop keyring" "$work/prompt.err" || fail "no word of the wait: $(cat "$work/prompt.err")"
rm -rf "$out"

# Backup of the wrapped identity, restored in a fresh data home with a
# keyring: the restored key is wrapped and opens the package.
printf 'pass phrase\npass phrase\n' | XDG_DATA_HOME="$ann" in_unlocked_keyring "$cli" backup -q "$work/ann.p12" \
    || fail "backup of the wrapped key"
restored="$work/restored"
printf 'pass phrase\n' | XDG_DATA_HOME="$restored" in_unlocked_keyring "$cli" restore -q "$work/ann.p12" 2>"$work/restore.err" \
    || fail "restore: $(cat "$work/restore.err")"
grep -q unprotected "$work/restore.err" && fail "restore in the keyring said the key is unprotected"
wrapped "$restored" || fail "the restored key file is not wrapped"
opens "$restored" "$work/report.pxa" "restored key"

# The keyring loses the secret: opening says the key needs its backup, and
# restore puts the key back, wrapped anew, keeping the contacts.
expect "removing the secret" ok "$(XDG_DATA_HOME="$restored" in_unlocked_keyring "$probe" remove "$(secret_item "$restored")")"
status=0
XDG_DATA_HOME="$restored" in_unlocked_keyring "$cli" decrypt "$work/report.pxa" -d "$work" 2>"$work/lost.err" || status=$?
expect "decrypt with the secret lost: status" 1 "$status"
grep -q "cannot be recovered without a backup" "$work/lost.err" || fail "decrypt with the secret lost: $(cat "$work/lost.err")"
grep -qF "hint: 'parcelix-cli restore BACKUP' puts your key back" "$work/lost.err" \
    || fail "decrypt with the secret lost names no restore: $(cat "$work/lost.err")"
printf 'pass phrase\n' | XDG_DATA_HOME="$restored" in_unlocked_keyring "$cli" restore -q "$work/ann.p12" \
    || fail "restore of a key whose secret was lost"
wrapped "$restored" || fail "the key restored over a lost secret is not wrapped"
opens "$restored" "$work/report.pxa" "key restored over a lost secret"

# --unprotect-key gives a plain file openssl reads; protect-key wraps it again.
XDG_DATA_HOME="$ann" in_unlocked_keyring "$cli" protect-key -q --unprotect-key || fail "unprotect-key"
wrapped "$ann" && fail "the key is still wrapped after --unprotect-key"
openssl_reads "$(key_file "$ann")" || fail "openssl does not read the unprotected key"
opens "$ann" "$work/report.pxa" "unprotected key"
XDG_DATA_HOME="$ann" in_unlocked_keyring "$cli" protect-key -q || fail "protect-key"
wrapped "$ann" || fail "protect-key left the key plain"
opens "$ann" "$work/report.pxa" "protected again"

# An identity made without any session bus works as before, with the notice;
# protect-key there refuses and changes nothing; in a keyring it migrates.
bob="$work/bob"
XDG_DATA_HOME="$bob" "$cli" init Bob 2>"$work/bob.err" >/dev/null || fail "init without a session bus"
grep -q "stored unprotected" "$work/bob.err" || fail "init without a session bus gave no notice: $(cat "$work/bob.err")"
openssl_reads "$(key_file "$bob")" || fail "openssl does not read the key made without a keyring"
XDG_DATA_HOME="$bob" "$cli" encrypt -q --self -o "$work/bob.pxa" -C "$work" report.txt
before="$(snapshot "$bob")"
XDG_DATA_HOME="$bob" "$cli" protect-key 2>/dev/null && fail "protect-key without a keyring succeeded"
expect "data home after protect-key without a keyring" "$before" "$(snapshot "$bob")"
XDG_DATA_HOME="$bob" in_unlocked_keyring "$cli" protect-key -q || fail "protect-key of an existing plain key"
wrapped "$bob" || fail "the existing key was not wrapped"
opens "$bob" "$work/bob.pxa" "migrated key"

# Killed (SIGKILL) at each step of either change, the key always opens
# afterwards: the file matches the secret the keyring holds, or is plain.
for change in --unprotect-key "" --unprotect-key ""; do
    killed=0
    for step in 1 2 3 4 5; do
        status=0
        PARCELIX_TEST_KILL_AT_STEP=$step XDG_DATA_HOME="$bob" in_unlocked_keyring "$cli" protect-key -q $change || status=$?
        (( status == 137 )) && killed=$((killed + 1))
        opens "$bob" "$work/bob.pxa" "killed at step $step of protect-key $change"
    done
    (( killed >= 2 )) || fail "protect-key $change was killed at $killed steps only"
done
wrapped "$bob" || fail "after the last complete protect-key the key is not wrapped"

# Two processes changing it at once, several times over: the key opens
# afterwards, and a last change leaves it as asked.
XDG_DATA_HOME="$bob" in_unlocked_keyring bash -c '
    for i in 1 2 3 4; do "$1" protect-key -q & "$1" protect-key -q --unprotect-key & done; wait' _ "$cli" \
    || fail "concurrent protect-key runs failed"
opens "$bob" "$work/bob.pxa" "after concurrent changes"
XDG_DATA_HOME="$bob" in_unlocked_keyring "$cli" protect-key -q --unprotect-key
openssl_reads "$(key_file "$bob")" || fail "after concurrent changes --unprotect-key gave no plain key"

echo "keyring tests passed"
