#!/bin/bash
# The committed list of the run tables' kept angles
# (src/model/hot/elementary_kept_angles.inc) is what tools/kept_angles.py
# writes from the angles the tables take today: the data can be written
# again, and no angle of the tables at which glibc's cos or sin misrounds
# is missing from it.
#
#   kept_angles_test.sh SOURCE_DIR TABLE_ANGLES_TOOL
#
# Skipped (exit code 77) with another glibc than 2.36, whose values the
# list holds; without python3-mpmath too, or a failure with CI set
# (tools/install-dependencies --tests installs it).
set -eu
source_dir=$1
table_angles=$2

# shellcheck source=../support/needed_tools.sh
. "$(dirname "$0")/../support/needed_tools.sh"
[ "$(getconf GNU_LIBC_VERSION 2>/dev/null)" = "glibc 2.36" ] || skip "the list holds glibc 2.36's values"
if ! /usr/bin/python3 -c "import mpmath" 2>/dev/null; then
    [ -z "${CI:-}" ] || { echo "FAIL: python3-mpmath is not installed (CI=$CI)"; exit 1; }
    skip "python3-mpmath is not installed"
fi

written=$(/usr/bin/python3 "$source_dir/tools/kept_angles.py" "$table_angles")
if ! diff <(printf '%s\n' "$written") "$source_dir/src/model/hot/elementary_kept_angles.inc"; then
    echo "FAIL: tools/kept_angles.py writes another list (above: <, written; >, committed)"
    exit 1
fi
echo "$(grep -c '^{' <<<"$written") kept angles, as committed"
