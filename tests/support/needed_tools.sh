# shellcheck shell=bash
# What a test script needs before it starts, sourced by the window and the
# cluster tests: a missing tool skips the test (exit code 77), or fails it
# under continuous integration.

skip() {
    echo "SKIP: $*"
    exit 77
}

# Under continuous integration (CI set and not empty) a missing tool is a
# failure: there the tools are installed, and a skip would hide a broken setup.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        if [ -n "${CI:-}" ]; then
            echo "FAIL: $tool is not installed (CI=$CI)"
            exit 1
        fi
        skip "$tool is not installed"
    done
}
