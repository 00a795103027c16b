#!/usr/bin/env bash
# vantor-analyse --standard: the verdict of a delivery standard in the text,
# JSON and CSV output and as the exit status a delivery pipeline gates on.
# EBU Tech 3341 case 1 (stereo 1 kHz at -23 dBFS: -23.0 LUFS, -23 dBTP)
# passes EBU R 128 and fails the podcast standard (-16 LUFS). Exit 77
# (skipped) without ffmpeg to make the file.
set -uo pipefail

analyse="${1:?usage: check-standards.sh VANTOR_ANALYSE WORKDIR}"
work="${2:?usage: check-standards.sh VANTOR_ANALYSE WORKDIR}"

source "$(dirname "$0")/../check-lib.sh"
ffmpeg_or_skip
fresh_folder "$work"
ebu_case1 "$work/case1.wav"

status() { "$@" > "$work/out" 2>/dev/null; echo $?; }

expect "list: every standard by name" bash -c "'$analyse' --standard list | grep -q '^ebu-r128 ' && '$analyse' --standard list | grep -q '^audiobook '"
expect "a file that passes: exit 0" test "$(status "$analyse" --standard ebu-r128 "$work/case1.wav")" = 0
expect "text: the verdict and its criteria" bash -c "grep -q 'EBU R 128: PASS' '$work/out' && grep -q 'Integrated -23.0 LUFS .* -23 .0.5' '$work/out'"
expect "a file that fails: exit 4" test "$(status "$analyse" --standard podcast "$work/case1.wav")" = 4
expect "text: the criterion that fails" grep -q 'Podcast: FAIL' "$work/out"
expect "one failing file among passing ones: exit 4" test "$(status "$analyse" --standard podcast "$work/case1.wav" "$work/case1.wav")" = 4
expect "a file that cannot be read wins: exit 1" test "$(status "$analyse" --standard podcast "$work/case1.wav" "$work/no-such.wav")" = 1
expect "an unknown standard: exit 2" test "$(status "$analyse" --standard ebu-r129 "$work/case1.wav")" = 2

"$analyse" --json --standard podcast "$work/case1.wav" > "$work/out.json" 2>/dev/null
expect "json: the verdict" grep -q '"verdict": "fail"' "$work/out.json"
expect "json: the readings beside it" grep -qE '"maxShortTermLufs": -2(2\.99|3\.0)' "$work/out.json"

"$analyse" --csv --standard ebu-r128 "$work/case1.wav" > "$work/out.csv" 2>/dev/null
expect "csv: verdict and per-criterion columns" awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) { if ($i == "verdict") v = i; if ($i == "truePeakDbtpVerdict") t = i } }
                                                       NR == 2 { exit !(v > 0 && t > 0 && $v == "\"pass\"" && $t == "\"pass\"") }' "$work/out.csv"

finish
