#!/usr/bin/env bash
# The progress bar of vantor-analyse: drawn on a terminal for a long file and
# erased afterwards, never written to a redirected stderr, and never for a
# short file. Exit 77 (skipped) without ffmpeg (to make the files) or
# script(1) (to give the tool a terminal).
set -uo pipefail

analyse="${1:?usage: check-progress.sh VANTOR_ANALYSE WORKDIR}"
work="${2:?usage: check-progress.sh VANTOR_ANALYSE WORKDIR}"

for tool in ffmpeg script; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i "sine=f=997:r=48000:d=70" -ac 2 -c:a pcm_s16le -y "$work/long.wav"
ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i "sine=f=997:r=48000:d=5" -ac 2 -c:a pcm_s16le -y "$work/short.wav"
failures=0

expect() { # description command...
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# On a terminal: stdout and stderr both go to the terminal log.
script -qefc "'$analyse' --json '$work/long.wav' > '$work/long.json'" "$work/long.tty" > /dev/null
expect "the bar reaches 100% on a terminal" grep -qaE "100% \[#{30}\] .*long\.wav" "$work/long.tty"
expect "the bar is erased at the end" grep -qa $'\r\033\[K' "$work/long.tty"
expect "stdout keeps only the result" grep -q '"integratedLufs"' "$work/long.json"

script -qefc "'$analyse' --json '$work/short.wav' > /dev/null" "$work/short.tty" > /dev/null
expect "no bar for a short file" bash -c "! grep -qa '%' '$work/short.tty'"

"$analyse" --json "$work/long.wav" > /dev/null 2> "$work/redirected.err"
expect "nothing on a redirected stderr" test ! -s "$work/redirected.err"

exit $((failures > 0))
