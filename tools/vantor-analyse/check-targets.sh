#!/usr/bin/env bash
# vantor-analyse --targets: the platform report of the targets view in the
# text, JSON and CSV output. A 1 kHz stereo sine at -23 dBFS (-23 LUFS, true
# peak -23 dBTP) is turned up 9 dB by Spotify (to -14 LUFS, well under its
# -1 dBTP ceiling). Exit 77 (skipped) without ffmpeg to make the file.
set -uo pipefail

analyse="${1:?usage: check-targets.sh VANTOR_ANALYSE WORKDIR}"
work="${2:?usage: check-targets.sh VANTOR_ANALYSE WORKDIR}"

if ! command -v ffmpeg >/dev/null; then
    echo "SKIPPED: ffmpeg is not installed"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
# ffmpeg's sine has a peak of 1/8 (-18.06 dBFS).
ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i "sine=f=1000:r=48000:d=20" -af "volume=-4.94dB,pan=stereo|c0=c0|c1=c0" -c:a pcm_f32le -y "$work/case1.wav"
failures=0

expect() { # description command...
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

"$analyse" --targets "$work/case1.wav" > "$work/out.txt" 2>/dev/null
expect "text: Spotify +9.0 dB" grep -qE "Spotify \(Default\) +\+9\.0 dB +true peak after -14\.[01] dBTP" "$work/out.txt"

"$analyse" --targets --json "$work/case1.wav" > "$work/out.json" 2>/dev/null
expect "json: Spotify's change and true peak after it" python3 -c "
import json, sys
r = json.load(open('$work/out.json'))[0]
t = {x['platform']: x for x in r['targets']}['spotify_default']
sys.exit(0 if t['change'] == '+9.0 dB' and abs(t['changeDb'] - 9.0) < 0.06 and abs(t['postNormTruePeakDbtp'] + 14.0) < 0.1 else 1)"

"$analyse" --csv "$work/case1.wav" > "$work/plain.csv" 2>/dev/null
"$analyse" --targets --csv "$work/case1.wav" > "$work/out.csv" 2>/dev/null
expect "csv: two columns per platform after the usual ones" python3 -c "
import csv, sys
plain = list(csv.reader(open('$work/plain.csv')))
rows = list(csv.reader(open('$work/out.csv')))
head = rows[0]
ok = head[:len(plain[0])] == plain[0] and abs(float(rows[1][head.index('spotify_defaultChangeDb')]) - 9.0) < 0.06
sys.exit(0 if ok else 1)"

exit $((failures > 0))
