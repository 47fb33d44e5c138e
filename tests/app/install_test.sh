#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that desktop menus can list the
# program (the executable, its .desktop entry and its icon where the icon theme looks), and
# that the command-line tool and both manual pages are there.
#
#   install_test.sh <cmake> <build folder> <source folder>
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"

cmake=$1
build=$2
source=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

if ! "$cmake" --install "$build" --prefix "$prefix" >/dev/null; then
    echo "FAILED: cmake --install"
    exit 1
fi

desktop=$prefix/share/applications/arvenstrom.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/arvenstrom.svg
entry() { grep -m 1 "^$1=" "$desktop" 2>/dev/null | cut -d= -f2-; }

check "program installed" yes "$([ -x "$prefix/bin/Arvenstrom" ] && echo yes || echo no)"
check "command-line tool installed" yes "$([ -x "$prefix/bin/arvenstrom-cli" ] && echo yes || echo no)"
# grep reads the whole page: grep -q would stop early, and under pipefail the writer's broken
# pipe would fail the check.
for page in Arvenstrom arvenstrom-cli; do
    check "manual page of $page" yes "$(zcat "$prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep '^\.TH' >/dev/null && echo yes || echo no)"
done
check "desktop entry: type" Application "$(entry Type)"
check "desktop entry: name" Arvenstrom "$(entry Name)"
check "desktop entry: runs the installed program" Arvenstrom "$(entry Exec)"
check "desktop entry: icon name" arvenstrom "$(entry Icon)"
check "desktop entry: window class" Arvenstrom "$(entry StartupWMClass)"
check "icon installed as the SVG" yes "$(cmp -s "$icon" "$source/app/appicon.svg" && echo yes || echo no)"

if command -v desktop-file-validate >/dev/null; then
    check "desktop entry is valid" "" "$(desktop-file-validate "$desktop" 2>&1)"
fi

finish_checks
