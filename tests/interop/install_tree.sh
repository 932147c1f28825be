#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# programs, desktop entry, MIME definitions (recognising a renamed package by
# its first bytes), icons, AppStream metadata, file-manager actions, manual
# pages, shell completion and the manual, and the programs' hardening.
set -euo pipefail
: "${PXA_BUILD_DIR:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$PXA_BUILD_DIR" --prefix "$prefix" >/dev/null

for f in bin/parcelix bin/parcelix-cli; do
    [ -x "$prefix/$f" ] || fail "$f not installed"
done
installed_files=(share/applications/parcelix.desktop share/mime/packages/parcelix.xml
    share/icons/hicolor/scalable/apps/parcelix.svg share/parcelix/Parcelix.html
    share/metainfo/org.parcelix.Parcelix.metainfo.xml
    share/kio/servicemenus/parcelix-encrypt.desktop share/nautilus-python/extensions/parcelix-encrypt.py
    share/Thunar/sendto/parcelix-encrypt.desktop
    share/man/man1/parcelix.1.gz share/man/man1/parcelix-cli.1.gz
    share/bash-completion/completions/parcelix-cli share/bash-completion/completions/parcelix
    share/zsh/vendor-completions/_parcelix
    share/doc/parcelix/copyright share/doc/parcelix/changelog.gz)
for f in "${installed_files[@]}"; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done

# One drawing: the launcher icon is the picture behind the window, tray and
# About icons (the resource keyandlock.png).
cmp -s "$prefix/share/icons/hicolor/scalable/apps/parcelix.svg" "$PXA_SOURCE_DIR/PxaUI/Res/keyandlock.svg" \
    || fail "the launcher icon is not the window's key-and-lock picture"
grep -q '<file alias="keyandlock.png">keyandlock.svg</file>' "$PXA_SOURCE_DIR/PxaUI/Res/icons.qrc" \
    || fail "the window's icon resource is not keyandlock.svg"

appstreamcli validate --no-net "$prefix/share/metainfo/org.parcelix.Parcelix.metainfo.xml" >/dev/null \
    || fail "AppStream metadata invalid: $(appstreamcli validate --no-net "$prefix/share/metainfo/org.parcelix.Parcelix.metainfo.xml")"
grep -q '<launchable type="desktop-id">parcelix.desktop</launchable>' \
    "$prefix/share/metainfo/org.parcelix.Parcelix.metainfo.xml" || fail "metainfo launchable"

# Manual pages without a warning from man or groff.
for page in parcelix parcelix-cli; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man page $page: $warnings"
    LC_ALL=C.UTF-8 man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" || fail "man page $page empty"
done
zcat "$prefix/share/doc/parcelix/changelog.gz" | head -1 | grep -q '^parcelix (1.0) ' || fail "changelog version"

# The value of KEY in GROUP of a desktop file.
desktop_value() {
    awk -v group="[$2]" -v key="$3" -F= '
        /^\[/ { inside = ($0 == group); next }
        inside && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}
# Every file-manager entry runs `parcelix` with all selected items (%F).
entry="$prefix/share/applications/parcelix.desktop"
[ "$(desktop_value "$entry" "Desktop Action encrypt" Exec)" = "parcelix %F" ] || fail "desktop action Exec"
[ "$(desktop_value "$entry" "Desktop Action encrypt" Name)" = "Encrypt with Parcelix" ] || fail "desktop action Name"
grep -qx 'Actions=encrypt;' "$entry" || fail "desktop entry lists no action"
dolphin="$prefix/share/kio/servicemenus/parcelix-encrypt.desktop"
[ "$(desktop_value "$dolphin" "Desktop Action encrypt" Exec)" = "parcelix %F" ] || fail "Dolphin Exec"
[ "$(desktop_value "$dolphin" "Desktop Action encrypt" Name)" = "Encrypt with Parcelix" ] || fail "Dolphin Name"
[ "$(desktop_value "$dolphin" "Desktop Entry" MimeType)" = "all/all;" ] || fail "Dolphin entry not for files and folders"
thunar="$prefix/share/Thunar/sendto/parcelix-encrypt.desktop"
[ "$(desktop_value "$thunar" "Desktop Entry" Exec)" = "parcelix %F" ] || fail "Thunar Exec"
[ "$(desktop_value "$thunar" "Desktop Entry" Type)" = "X-XFCE-SendTo" ] || fail "Thunar entry type"
for size in 16 32 48 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/parcelix.png"
    [ -f "$png" ] || fail "icon ${size}x${size} missing"
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "icon $size has the wrong size"
done

# German wherever the window speaks German: each text of the desktop entry,
# the file-manager actions, the MIME comments and the AppStream summary,
# description and caption.
[ "$(desktop_value "$entry" "Desktop Entry" "GenericName[de]")" = "Verschlüsselte Dateipakete" ] || fail "GenericName[de]"
for key in "Name[de]" "Comment[de]" "Keywords[de]"; do
    [ -n "$(desktop_value "$entry" "Desktop Entry" "$key")" ] || fail "desktop entry without $key"
done
for file in "$entry" "$dolphin"; do
    [ "$(desktop_value "$file" "Desktop Action encrypt" "Name[de]")" = "Mit Parcelix verschlüsseln" ] || fail "$file: action Name[de]"
done
[ "$(desktop_value "$thunar" "Desktop Entry" "Name[de]")" = "Mit Parcelix verschlüsseln" ] || fail "Thunar Name[de]"
[ "$(grep -c '<comment xml:lang="de">' "$prefix/share/mime/packages/parcelix.xml")" -eq 2 ] || fail "MIME comments without German"
metainfo="$prefix/share/metainfo/org.parcelix.Parcelix.metainfo.xml"
for element in summary p li caption; do
    english="$(grep -c "<$element>" "$metainfo")"
    german="$(grep -c "<$element xml:lang=\"de\">" "$metainfo")"
    [ "$english" -gt 0 ] && [ "$english" -eq "$german" ] || fail "metainfo: $english <$element> but $german in German"
done

desktop-file-validate "$prefix/share/applications/parcelix.desktop" || fail "desktop entry invalid"
grep -qx 'Exec=parcelix %f' "$prefix/share/applications/parcelix.desktop" || fail "Exec line"
grep -q 'MimeType=application/x-parcelix-package;application/x-parcelix-key;' "$prefix/share/applications/parcelix.desktop" || fail "MimeType line"

xmllint --noout "$prefix/share/mime/packages/parcelix.xml" || fail "MIME XML not well formed"
update-mime-database "$prefix/share/mime"

# A package under another name is recognised by its content, a key file by its suffix.
printf 'pxa\0%s' "0123456789abcdef0123456789abcdef" > "$work/renamed.bin"
printf 'x' > "$work/contact.pxak"
export XDG_DATA_DIRS="$prefix/share" XDG_DATA_HOME="$work/empty-data-home"
type="$(xdg-mime query filetype "$work/renamed.bin")"
[ "$type" = "application/x-parcelix-package" ] || fail "renamed package recognised as '$type'"
type="$(xdg-mime query filetype "$work/contact.pxak")"
[ "$type" = "application/x-parcelix-key" ] || fail "key file recognised as '$type'"

# The programs as built outside Debian's packaging carry the same hardening:
# a position-independent executable bound at start with read-only
# relocations, fortified and stack-protected code (the control-flow check
# cannot pass on Debian 12, see debian_package.sh). Debug and sanitizer
# builds go without.
for program in parcelix parcelix-cli; do
    [ "${PXA_HARDENED:-}" = ON ] || break
    dynamic="$(readelf -d "$prefix/bin/$program")"
    grep -qE '\(FLAGS\).*BIND_NOW' <<<"$dynamic" || fail "$program: not bound at start (no BIND_NOW)"
    grep -qE '\(FLAGS_1\).*NOW.*PIE' <<<"$dynamic" || fail "$program: FLAGS_1 lacks NOW or PIE"
    readelf -lW "$prefix/bin/$program" | grep -q GNU_RELRO || fail "$program: no read-only relocations"
    hardening-check --nocfprotection "$prefix/bin/$program" >&2 || fail "hardening-check: $program"
done
echo "install tree: ok"
