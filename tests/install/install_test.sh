#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed program from
# an unrelated folder: it must find its language files and make a DVD.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$work/elsewhere"
cd "$work/elsewhere"
lumivale="$work/prefix/bin/lumivale"

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$work/prefix/share/lumivale/Language/English.txt" ] || fail "the English template is not installed"
listed="$("$lumivale" languages)"
echo "$listed"
grep -q "German" <<<"$listed" || fail "the installed German file is not listed"
grep -q "$work/prefix/share/lumivale/Language/German.txt" <<<"$listed" || fail "languages are not read from the installation"

"$lumivale" --language german
grep -qx "Deutsch (German)" "$XDG_CONFIG_HOME/lumivale/language.set" || fail "language.set does not name German"
# The choice holds for the next run: its messages are German.
out="$("$lumivale" fix-toc "$work/elsewhere" 2>&1 || true)"
echo "$out"
grep -q "wurde kein DVD-Video-Titelsatz" <<<"$out" || fail "the chosen language is not in force"
"$lumivale" --language English >/dev/null

"$lumivale" video "$source/samples/sample.mp4" -o "$work/elsewhere/dvd" --yes >/dev/null
[ -s "$work/elsewhere/dvd/VIDEO_TS/VIDEO_TS.IFO" ] || fail "the installed program made no DVD"
echo "installed program works from $work/elsewhere"
