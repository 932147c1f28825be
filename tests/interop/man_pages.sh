#!/usr/bin/env bash
# The manual page of parcelix-cli against the program: every command and
# every option its help lists is described in the page, so the page cannot
# fall behind the program unnoticed.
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
echo "manual pages cover the program: ok"
