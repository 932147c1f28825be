#!/usr/bin/env bash
# The Debian package as scripts/package makes it with debhelper: the source
# package, the binary package and its -dbgsym package; control data; the
# package holds exactly the files the CMake install tree has; lintian
# --pedantic finds no error and no warning; hardening-check passes on both
# programs.
set -euo pipefail
: "${PXA_BUILD_DIR:?}" "${PXA_SOURCE_DIR:?}"
work="$(mktemp -d)"
out="$PXA_BUILD_DIR/deb"
trap 'rm -rf "$work" "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

PXA_DEB_DIR="$out" PXA_JOBS="${PXA_DEB_JOBS:-4}" "$PXA_SOURCE_DIR/scripts/package" > "$work/package.log" 2>&1 \
    || { tail -40 "$work/package.log" >&2; fail "scripts/package failed"; }
deb="$out/parcelix_1.0_amd64.deb"
for f in parcelix_1.0.dsc parcelix_1.0.tar.xz parcelix_1.0_amd64.deb parcelix-dbgsym_1.0_amd64.deb \
    parcelix_1.0_amd64.changes; do
    [ -f "$out/$f" ] || fail "$f not made"
done
# The source package: debian/ included, no build output or repository data.
sources="$(tar -tJf "$out/parcelix_1.0.tar.xz")"
grep -qx 'parcelix-1.0/debian/rules' <<<"$sources" || fail "debian/rules not in the source package"
! grep -qE '^parcelix-1.0/(build|\.git)/' <<<"$sources" || fail "build output or .git in the source package"

info="$(dpkg-deb --info "$deb")"
grep -q '^ Package: parcelix$' <<<"$info" || fail "package name"
grep -q '^ Version: 1.0$' <<<"$info" || fail "version"
grep -q '^ Homepage: https://www.parcelix.org$' <<<"$info" || fail "Homepage"
depends="$(grep '^ Depends:' <<<"$info")"
for dep in libssl3 libqt6widgets6 libqt6svg6 libpugixml1v5 xdg-utils shared-mime-info; do
    [ "$(grep -o "\b$dep\b" <<<"$depends" | wc -l)" -eq 1 ] || fail "dependency $dep not listed once: $depends"
done

# The same files as an install of the test build (the programs' debug data
# went to the -dbgsym package).
cmake --install "$PXA_BUILD_DIR" --prefix "$work/tree/usr" >/dev/null
(cd "$work/tree" && find . -type f | sort) > "$work/tree.list"
dpkg-deb -x "$deb" "$work/deb"
(cd "$work/deb" && find . -type f | sort) > "$work/deb.list"
diff -u "$work/tree.list" "$work/deb.list" >&2 || fail "the package's files differ from the install tree's"
debug_files="$(dpkg-deb --contents "$out/parcelix-dbgsym_1.0_amd64.deb" | grep -c '/usr/lib/debug/.build-id/.*\.debug$' || true)"
[ "$debug_files" -eq 2 ] || fail "the -dbgsym package has $debug_files debug files, not one for each program"

tags="$(lintian --pedantic --tag-display-limit 0 "$out/parcelix_1.0_amd64.changes" 2>&1 | grep -v '^running with root privileges' || true)"
[ -z "$tags" ] || echo "$tags"
! grep -qE '^[EW]:' <<<"$tags" || fail "lintian reports errors or warnings"

# Debian 12's C start files carry no IBT/SHSTK property, so no program linked
# on it shows one and hardening-check's control-flow check cannot pass; that
# the code itself is built with -fcf-protection shows in its endbr64 landing pads.
for program in parcelix parcelix-cli; do
    hardening-check --nocfprotection "$work/deb/usr/bin/$program" >&2 || fail "hardening-check: $program"
    pads="$(objdump -d --no-show-raw-insn "$work/deb/usr/bin/$program" | grep -c 'endbr64' || true)"
    [ "$pads" -gt 100 ] || fail "$program: only $pads endbr64 landing pads (built without -fcf-protection?)"
done
echo "Debian package: ok"
