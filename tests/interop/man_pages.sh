#!/usr/bin/env bash
# The manual pages against the programs: every command and every option the
# help of parcelix-cli lists, and every option of parcelix --help, is described
# in its page, so a page cannot fall behind its program unnoticed.
set -euo pipefail
: "${PXA_CLI:?}" "${PXA_SOURCE_DIR:?}"
page="$PXA_SOURCE_DIR/docs/man/parcelix-cli.1"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The page as plain text, as man shows it.
text="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null | sed 's/‐//g')"
commands="$("$PXA_CLI" --help | awk '/^commands:/ { inside = 1; next } /^[^ ]/ { inside = 0 } inside && NF { print $1 }')"
[ -n "$commands" ] || fail "no commands in parcelix-cli --help"
for command in $commands; do
    grep -qE "^       $command( |$)" <<<"$text" || fail "command '$command' is not described in parcelix-cli(1)"
    options="$("$PXA_CLI" "$command" --help | awk '/^options:/ { inside = 1; next } inside {
        for (i = 1; i <= NF; i++) { w = $i; sub(/,$/, "", w); if (w ~ /^-/) print w; else break } }')"
    for option in $options; do
        grep -qE -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|$)" <<<"$text" || fail "option $option of '$command' is not in parcelix-cli(1)"
    done
done

if [ -n "${PXA_GUI:-}" ]; then
    gui_text="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$PXA_SOURCE_DIR/docs/man/parcelix.1" 2>/dev/null | sed 's/‐//g')"
    gui_options="$(env -u DISPLAY -u WAYLAND_DISPLAY "$PXA_GUI" --help | awk '/^  -/ {
        for (i = 1; i <= NF; i++) { w = $i; sub(/,$/, "", w); if (w ~ /^-/) print w; else break } }')"
    [ -n "$gui_options" ] || fail "no options in parcelix --help"
    for option in $gui_options; do
        grep -qE -- "(^|[^-[:alnum:]])$option([^-[:alnum:]]|$)" <<<"$gui_text" || fail "option $option of parcelix is not in parcelix(1)"
    done
fi
echo "manual pages cover the programs: ok"
