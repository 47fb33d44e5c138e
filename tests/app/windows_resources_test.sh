#!/usr/bin/env bash
# Compiles the Windows resource script with the mingw-w64 resource compiler, links it into
# an otherwise empty executable, and reads back what Windows would show: both icon groups
# with 16, 32, 48 and 256 pixel 32-bit images, the version block and the manifest.
#
#   windows_resources_test.sh <configured Arvenstrom.rc>
set -uo pipefail
source "$(dirname "$0")/../shell/checks.sh"

rc=${1:-}
windres=x86_64-w64-mingw32-windres
linker=x86_64-w64-mingw32-ld

if [ -z "$rc" ] || [ ! -f "$rc" ]; then
    echo "SKIPPED: no resource script was configured (rsvg-convert or icotool missing at configure time)"
    exit 77
fi
require_tools "$windres" "$linker" wrestool icotool strings od \
    "scripts/setup.sh installs binutils-mingw-w64-x86-64 and icoutils"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Without the mingw-w64 C compiler, windres needs the host's preprocessor.
preprocessor=()
if ! command -v x86_64-w64-mingw32-gcc >/dev/null; then
    preprocessor=(--preprocessor=cpp --preprocessor-arg=-DRC_INVOKED)
fi

if ! "$windres" "${preprocessor[@]}" -i "$rc" -o "$work/resources.o"; then
    echo "FAILED: $windres could not compile $rc"
    exit 1
fi
if ! "$linker" -e 0 --subsystem windows -o "$work/Arvenstrom.exe" "$work/resources.o"; then
    echo "FAILED: could not link the resources into an executable"
    exit 1
fi
exe=$work/Arvenstrom.exe

for group in IDI_ICON1 IDI_ICON2; do
    wrestool -x --type=14 --name="$group" -o "$work/$group.ico" "$exe"
    check "$group images" \
        "16x16x32 32x32x32 48x48x32 256x256x32" \
        "$(icotool -l "$work/$group.ico" 2>/dev/null \
            | sed -E 's/.*--width=([0-9]+) --height=([0-9]+) --bit-depth=([0-9]+).*/\1x\2x\3/' | sort -n | xargs)"
done

# The version block's strings, as "key=value" (UTF-16 in the file).
wrestool -x --raw --type=16 -o "$work/version.bin" "$exe"
strings_of_version=$(strings -el "$work/version.bin" \
    | awk 'previous != "" { print previous "=" $0; previous = "" ; next }
           /^(FileDescription|ProductName|FileVersion|ProductVersion)$/ { previous = $0 }')
for pair in FileDescription=Arvenstrom ProductName=Arvenstrom FileVersion=0.1.1 ProductVersion=0.1.1; do
    check "version string ${pair%%=*}" "$pair" "$(grep -x "$pair" <<<"$strings_of_version")"
done

# VS_FIXEDFILEINFO after its signature 0xFEEF04BD: structure version 1.0, then file and
# product version 0.1.1.0 as (0 << 16 | 1, 1 << 16 | 0), all little-endian.
fixed_info=$(od -An -v -tx1 "$work/version.bin" | tr -d ' \n' | grep -o 'bd04effe.\{40\}')
check "numeric file and product version 0,1,1,0" \
    "bd04effe0000010001000000000001000100000000000100" \
    "${fixed_info:0:48}"

wrestool -x --raw --type=24 --name=1 -o "$work/manifest.xml" "$exe"
check "manifest asks for asInvoker" yes "$(grep -q 'level="asInvoker"' "$work/manifest.xml" && echo yes || echo no)"
check "manifest asks for common controls 6.0.0.0" yes \
    "$(tr -s ' \n' ' ' <"$work/manifest.xml" \
        | grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' && echo yes || echo no)"

finish_checks
