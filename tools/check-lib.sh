# Shared by the tools' check scripts (sourced, not run): the ffmpeg the checks
# make their files with, a fresh work folder, and a line per expectation.
#   ffmpeg_or_skip              exit 77 (skipped) without ffmpeg
#   fresh_folder DIR            an empty DIR
#   expect DESCRIPTION CMD...   runs CMD, says ok or FAILED, counts failures
#   finish                      exit 1 when anything failed

failures=0

ffmpeg_or_skip() {
    if ! command -v ffmpeg >/dev/null; then
        echo "SKIPPED: ffmpeg is not installed (./run.sh setup installs it)"
        exit 77
    fi
}

fresh_folder() {
    rm -rf "$1"
    mkdir -p "$1"
}

expect() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

finish() {
    exit $((failures > 0))
}
