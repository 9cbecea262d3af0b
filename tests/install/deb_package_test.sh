#!/usr/bin/env bash
# Makes the Debian package with `cpack -G DEB` and checks what it holds and
# declares: both programs, the desktop file and icon where desktop
# environments look, the data files, and dependencies that apt can satisfy
# on this Debian (Qt among them).
# Usage: deb_package_test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$work"/*.deb | head -1)"
[ -f "$deb" ] || fail "no package was made"

contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/lumivale ./usr/bin/lumivale-gui ./usr/share/applications/lumivale.desktop \
         ./usr/share/icons/hicolor/scalable/apps/lumivale.svg ./usr/share/lumivale/done.wav \
         ./usr/share/lumivale/Language/German.txt; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libqt6multimedia6 libavcodec libfreetype6 libjpeg; do
  grep -q "$lib" <<<"$depends" || fail "Depends does not name $lib: $depends"
done
# Every declared dependency resolves on this system's package lists.
apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt cannot install the package"; }

# The desktop file names the installed program and icon.
dpkg-deb -x "$deb" "$work/root"
grep -q '^Exec=lumivale-gui' "$work/root/usr/share/applications/lumivale.desktop" || fail "desktop file Exec"
grep -q '^Icon=lumivale' "$work/root/usr/share/applications/lumivale.desktop" || fail "desktop file Icon"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/lumivale.desktop" || fail "desktop file invalid"
fi
echo "package $(basename "$deb"): contents and dependencies checked"
