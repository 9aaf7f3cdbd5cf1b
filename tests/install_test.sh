#!/usr/bin/env bash
# Installs the build under a prefix of its own and checks what the desktop
# finds there: the program, a desktop entry that validates and starts it, and
# the icon that entry names.
# Usage: install_test.sh BUILD-DIR APP-ID WM-CLASS
set -euo pipefail
build="$1" id="$2" wm_class="$3"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
entry="$prefix/share/applications/$id.desktop"
fail() { echo "install_test: $*" >&2; exit 1; }
[ -x "$prefix/bin/quillock" ] || fail "no program at bin/quillock"
[ -f "$entry" ] || fail "no desktop entry at share/applications/$id.desktop"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
grep -qx "Exec=quillock" "$entry" || fail "the entry does not start quillock"
grep -qx "Icon=$id" "$entry" || fail "the entry names another icon"
grep -qx "StartupWMClass=$wm_class" "$entry" || fail "the entry's StartupWMClass is not the window's class"
[ -f "$prefix/share/icons/hicolor/256x256/apps/$id.png" ] || fail "no icon named $id"
echo "install_test: the program, its desktop entry and icon are in place"
