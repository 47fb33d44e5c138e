#!/bin/sh
# Writes a help2man include file with one section per command of the command-line tool,
# holding that command's --help text as preformatted roff.
#
#   command-sections.sh <arvenstrom-cli> <output file> <command>...
set -e
cli=$1
output=$2
shift 2
{
    for command in "$@"; do
        echo "[COMMAND: $(echo "$command" | tr '[:lower:]' '[:upper:]')]"
        echo ".nf"
        # Backslashes and leading dots and quotes would be read as roff.
        "$cli" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
        echo ".fi"
    done
} >"$output.tmp"
mv "$output.tmp" "$output"
