#!/bin/sh
# The browser page, built with emscripten into a folder of the build, then
# installed into a temporary prefix, and the installed page checked in
# headless Chromium against the program (page_in_browser.py).
#
#   web_page_test.sh SOURCE_DIR WORK_DIR PROGRAM [PYTHON_PACKAGE_DIR]
#
# PYTHON_PACKAGE_DIR, the folder of this build's Python module, gives the
# runs' own values for the checks of the page's explanations; without it
# those are skipped (a failure with CI set).
#
# Exit code 77 (skipped) when emscripten, zopfli, Chromium, its driver or Debian's
# selenium is missing; with CI set that is a failure instead.
set -eu
source_dir=$1
work=$2
program=$3
python_package=${4:-}

missing=""
command -v emcc >/dev/null 2>&1 || missing="$missing emscripten"
command -v zopfli >/dev/null 2>&1 || missing="$missing zopfli"
[ -x /usr/bin/chromium ] || missing="$missing chromium"
[ -x /usr/bin/chromedriver ] || missing="$missing chromium-driver"
/usr/bin/python3 -c "import selenium" 2>/dev/null || missing="$missing python3-selenium"
if [ -n "$missing" ]; then
    echo "missing:$missing (tools/install-dependencies --tests installs them)"
    if [ -n "${CI:-}" ]; then exit 1; fi
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cd "$source_dir"
# The web preset's build, in a folder of its own.
cmake --preset web -B "$work/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
NODE_PATH=/usr/share/nodejs cmake --build "$work/build"
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
page="$work/prefix/share/psk1207m/psk1207m.html"
[ -s "$page" ] || { echo "the install put no page at $page"; exit 1; }
exec /usr/bin/python3 "$source_dir/tests/web/page_in_browser.py" "$page" "$program" \
    "$source_dir/PSK1207m.txt" "$work/checks" "$python_package"
