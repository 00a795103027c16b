#!/usr/bin/env bash
# vantor-analyse --targets: the platform report of the targets view in the
# text, JSON and CSV output. A 1 kHz stereo sine at -23 dBFS (-23 LUFS, true
# peak -23 dBTP) is turned up 9 dB by Spotify (to -14 LUFS, well under its
# -1 dBTP ceiling). Exit 77 (skipped) without ffmpeg to make the file.
set -uo pipefail

analyse="${1:?usage: check-targets.sh VANTOR_ANALYSE WORKDIR}"
work="${2:?usage: check-targets.sh VANTOR_ANALYSE WORKDIR}"

source "$(dirname "$0")/../check-lib.sh"
ffmpeg_or_skip
fresh_folder "$work"
ebu_case1 "$work/case1.wav"

"$analyse" --targets "$work/case1.wav" > "$work/out.txt" 2>/dev/null
expect "text: Spotify +9.0 dB" grep -qE "Spotify \(Default\) +\+9\.0 dB +true peak after -14\.[01] dBTP" "$work/out.txt"

"$analyse" --targets --json "$work/case1.wav" > "$work/out.json" 2>/dev/null
expect "json: Spotify's change" bash -c "grep -A3 '\"platform\": \"spotify_default\"' '$work/out.json' | grep -q '\"change\": \"+9.0 dB\"'"
expect "json: the true peak after it" grep -qE '"postNormTruePeakDbtp": -14\.(0|1|9)' "$work/out.json"

"$analyse" --csv "$work/case1.wav" > "$work/plain.csv" 2>/dev/null
"$analyse" --targets --csv "$work/case1.wav" > "$work/out.csv" 2>/dev/null
expect "csv: the usual columns first" bash -c "head -1 '$work/out.csv' | grep -qF \"\$(head -1 '$work/plain.csv'),\""
expect "csv: Spotify's change in its column" awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "spotify_defaultChangeDb") c = i }
                                                     NR == 2 { exit !(c > 0 && $c > 8.94 && $c < 9.06) }' "$work/out.csv"

finish
