#!/usr/bin/env bash
# The desktop keyring, for real. Every case runs in a session bus of its own
# (dbus-run-session) with GNOME Keyring's files under a private home, so the
# developer's keyring and session bus are never touched.
set -euo pipefail

probe="${PXA_KEYRING_PROBE:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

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
in_unlocked_keyring() {
    dbus-run-session -- bash -c \
        'printf "test password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' \
        _ "$@" 2>>"$log"
}
# Runs "$@" in a fresh session bus where the keyring is only started on demand
# (D-Bus activation) and nobody can answer its unlock prompt.
in_locked_keyring() {
    dbus-run-session -- "$@" 2>>"$log"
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
echo "keyring tests passed"
