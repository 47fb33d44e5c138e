#!/usr/bin/env bash
# Fetches the JUCE module sources from Debian's juce-modules-source-data package
# (suite trixie, architecture all) and unpacks them under third_party/juce.
# A private apt configuration keeps the system's own sources and state untouched.
# Prints the modules folder. Reuses an earlier download.
set -euo pipefail

version="8.0.6+ds-2"
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/third_party/juce"
modules="$dest/usr/share/juce/modules"

if [ -f "$modules/juce_core/juce_core.h" ] && [ -f "$dest/.version" ] && [ "$(cat "$dest/.version")" = "$version" ]; then
    echo "$modules"
    exit 0
fi

# Use the Debian mirror this machine is already configured with.
mirror=""
for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    mirror=$(grep -hoE '(URIs:[[:space:]]*|deb[[:space:]]+)(https?://[^[:space:]]+/debian)/?([[:space:]]|$)' "$f" \
        | grep -oE 'https?://[^[:space:]]+/debian' | head -n 1 || true)
    [ -n "$mirror" ] && break
done
[ -n "$mirror" ] || { echo "fetch-juce: no Debian mirror found in the apt sources" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources.list.d"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" > "$work/sources.list"

aptopts=(
    -o "Dir::Etc::sourcelist=$work/sources.list"
    -o "Dir::Etc::sourceparts=$work/sources.list.d"
    -o "Dir::State::Lists=$work/lists"
    -o "Dir::Cache=$work/cache"
    -o "Dir::State::status=/dev/null"
    -o "APT::Architecture=amd64"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
)
apt-get "${aptopts[@]}" -qq update >&2
( cd "$work" && apt-get "${aptopts[@]}" -qq download "juce-modules-source-data=$version" >&2 )

rm -rf "$dest"
mkdir -p "$dest"
dpkg -x "$work"/juce-modules-source-data_*.deb "$dest"
echo "$version" > "$dest/.version"
[ -f "$modules/juce_core/juce_core.h" ] || { echo "fetch-juce: package has no modules folder" >&2; exit 1; }
echo "$modules"
