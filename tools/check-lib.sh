# Shared by the tools' check scripts (sourced, not run): the ffmpeg the checks
# make their files with, a fresh work folder, and a line per expectation.
#   ffmpeg_or_skip              exit 77 (skipped) without ffmpeg
#   fresh_folder DIR            an empty DIR
#   ebu_case1 FILE              EBU Tech 3341 case 1 as a float WAV: stereo
#                               1 kHz at -23 dBFS (-23.0 LUFS, -23 dBTP)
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

ebu_case1() {
    # ffmpeg's sine has a peak of 1/8 (-18.06 dBFS).
    ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i "sine=f=1000:r=48000:d=20" \
        -af "volume=-4.94dB,pan=stereo|c0=c0|c1=c0" -c:a pcm_f32le -y "$1"
}

expect() {
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

finish() {
    exit $((failures > 0))
}
