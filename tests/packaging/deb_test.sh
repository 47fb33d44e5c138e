#!/usr/bin/env bash
# Builds the Debian package of the build folder, unpacks it into a scratch folder, runs the
# command-line tool from there and has lintian check the package.
#
#   deb_test.sh <cpack> <build folder>
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"

cpack=$1
build=$2

require_tools dpkg-deb dpkg-shlibdeps lintian "scripts/setup.sh installs it"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! "$cpack" -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1; then
    echo "FAILED: cpack"
    cat "$scratch/cpack.log"
    exit 1
fi
deb=$(ls "$scratch"/out/*.deb)
check "one package built" 1 "$(echo "$deb" | wc -l)"

field() { dpkg-deb --field "$deb" "$1"; }
check "package name" arvenstrom "$(field Package)"
check "package version" 0.1.1 "$(field Version)"
check "dependencies found by dpkg-shlibdeps include the C++ library" yes \
    "$(field Depends | grep -q 'libstdc++6' && echo yes || echo no)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/Arvenstrom usr/bin/arvenstrom-cli \
            usr/share/man/man1/Arvenstrom.1.gz usr/share/man/man1/arvenstrom-cli.1.gz \
            usr/share/doc/arvenstrom/copyright usr/share/doc/arvenstrom/changelog.gz \
            usr/share/applications/arvenstrom.desktop usr/share/icons/hicolor/scalable/apps/arvenstrom.svg; do
    check "package holds $file" yes "$([ -f "$root/$file" ] && echo yes || echo no)"
done

check "the unpacked command-line tool runs" "arvenstrom-cli 0.1.1" "$("$root/usr/bin/arvenstrom-cli" --version 2>&1)"
"$root/usr/bin/arvenstrom-cli" generate --quiet --time 1 --post 0.5 --name Packaged --output "$scratch/files" >/dev/null 2>&1
check "the unpacked command-line tool writes a pair" "Packaged_inverse.wav Packaged_sweep.wav" \
    "$(ls "$scratch/files" 2>/dev/null | xargs)"
# grep reads the whole page, so that zcat never writes into a closed pipe (pipefail).
check "the manual page of the command-line tool names its commands" yes \
    "$(zcat "$root/usr/share/man/man1/arvenstrom-cli.1.gz" | grep deconvolve >/dev/null && echo yes || echo no)"

lintian "$deb" >"$scratch/lintian.log" 2>&1
errors=$(grep '^E:' "$scratch/lintian.log")
check "lintian reports no errors" "" "$errors"
grep '^W:' "$scratch/lintian.log" | sed 's/^/lintian warning (not an error): /'

finish_checks
