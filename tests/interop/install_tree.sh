#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the installed tree:
# programs, desktop entry, MIME definitions (recognising a renamed package by
# its first bytes), icons and manual; then builds the Debian package and checks
# its control data and contents.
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
for f in share/applications/parcelix.desktop share/mime/packages/parcelix.xml \
         share/icons/hicolor/scalable/apps/parcelix.svg share/parcelix/Parcelix.html; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
for size in 16 32 48 128 256; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/parcelix.png"
    [ -f "$png" ] || fail "icon ${size}x${size} missing"
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "icon $size has the wrong size"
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

# The Debian package.
(cd "$work" && cpack --config "$PXA_BUILD_DIR/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb="$(ls "$work"/deb/parcelix_*.deb)"
info="$(dpkg-deb --info "$deb")"
echo "$info" | grep -q ' Package: parcelix' || fail "package name"
echo "$info" | grep -q ' Version: 1.0' || fail "version"
for dep in libssl3 libqt6widgets6 libqt6svg6 libpugixml1v5 xdg-utils; do
    echo "$info" | grep ' Depends:' | grep -q "$dep" || fail "dependency $dep missing"
done
contents="$(dpkg-deb --contents "$deb")"
for f in ./usr/bin/parcelix ./usr/bin/parcelix-cli ./usr/share/applications/parcelix.desktop \
         ./usr/share/mime/packages/parcelix.xml ./usr/share/parcelix/Parcelix.html \
         ./usr/share/icons/hicolor/48x48/apps/parcelix.png; do
    echo "$contents" | grep -q " $f\$" || fail "$f not in the package"
done
echo "install tree and Debian package: ok"
