#!/bin/sh
# Checks the configured manual page with every warning enabled; any message
# fails the test. Exits 77 (skipped) when mandoc is not installed. groff,
# which man(1) uses on most systems, checks it too when it is installed.
#
# Usage: lint_manual_page.sh PAGE
set -eu
page=$1

command -v mandoc >/dev/null 2>&1 || { echo "mandoc not found" >&2; exit 77; }
# -W all: style hints count as well; mandoc exits non-zero on any message.
mandoc -T lint -W all "$page"

if command -v groff >/dev/null 2>&1; then
    messages=$(groff -ww -z -man -Tutf8 "$page" 2>&1)
    [ -z "$messages" ] || { echo "$messages" >&2; exit 1; }
fi
echo "$page: no warnings"
