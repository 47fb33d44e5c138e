#!/usr/bin/env bash
# Puts the JUCE 8.0.12 sources under third_party/JUCE-8.0.12 and prints its modules folder.
# The source is, in this order:
#   1. the archive named by JUCE_ARCHIVE, or ../shared/third_party/JUCE-8.0.12.tar.xz beside
#      the project; its SHA-256 must be the one pinned below (a mismatch is refused);
#   2. otherwise a clone of the official repository at tag 8.0.12, whose commit must be the
#      one pinned below.
# Reuses an earlier unpacking of the same version.
set -euo pipefail

version="8.0.12"
archive_sha256="7de2d4617099cac2c45ebff2afd24f87623970cf42bad222bfd2fe296ad48460"
tag_commit="29396c22c93392d6738e021b83196283d6e4d850"
repository="https://github.com/juce-framework/JUCE.git"

root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/third_party/JUCE-$version"
modules="$dest/modules"
stamp="$dest/.arvenstrom-source"

fail() {
    echo "fetch-juce: $*" >&2
    exit 1
}

if [ -f "$modules/juce_core/juce_core.h" ] && [ -f "$stamp" ]; then
    echo "$modules"
    exit 0
fi

archive="${JUCE_ARCHIVE:-$root/../shared/third_party/JUCE-$version.tar.xz}"
mkdir -p "$root/third_party"
work="$(mktemp -d "$root/third_party/.unpack.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if [ -f "$archive" ]; then
    actual="$(sha256sum "$archive" | cut -d' ' -f1)"
    [ "$actual" = "$archive_sha256" ] ||
        fail "$archive has SHA-256 $actual, expected $archive_sha256 for JUCE $version; refusing to use it"
    tar -xJf "$archive" -C "$work" || fail "could not unpack $archive"
    [ -d "$work/JUCE-$version/modules" ] || fail "$archive holds no JUCE-$version/modules folder"
    source_note="archive $archive (sha256 $actual)"
else
    [ -z "${JUCE_ARCHIVE:-}" ] || fail "JUCE_ARCHIVE names $JUCE_ARCHIVE, which does not exist"
    echo "fetch-juce: no archive at $archive; cloning JUCE $version from $repository" >&2
    git clone --quiet --depth 1 --branch "$version" "$repository" "$work/JUCE-$version" ||
        fail "could not clone $repository at tag $version (no network?); put JUCE-$version.tar.xz in ../shared/third_party/ or set JUCE_ARCHIVE"
    actual="$(git -C "$work/JUCE-$version" rev-parse HEAD)"
    [ "$actual" = "$tag_commit" ] ||
        fail "tag $version of $repository is commit $actual, expected $tag_commit; refusing to use it"
    rm -rf "$work/JUCE-$version/.git"
    source_note="clone of $repository at $actual"
fi

echo "$source_note" > "$work/JUCE-$version/.arvenstrom-source"
rm -rf "$dest"
mv "$work/JUCE-$version" "$dest"
echo "$modules"
