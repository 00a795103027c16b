#!/usr/bin/env bash
# vantor-run's per-second lines read what happened in each second:
#  - clicks: single-sample clicks at -1 dBFS every 250 ms; each line's sample
#    and true peak are the highest of its second (-1.0), not the newest
#    block's (silence between the clicks);
#  - pause: 8 s of noise, then 8 s of digital silence; integrated loudness
#    and range stay on every line of the pause instead of turning null.
# Exit 77 (skipped) without ffmpeg to make the files.
set -uo pipefail

run="${1:?usage: check-display-truth.sh VANTOR_RUN WORKDIR}"
work="${2:?usage: check-display-truth.sh VANTOR_RUN WORKDIR}"

source "$(dirname "$0")/../check-lib.sh"
ffmpeg_or_skip
fresh_folder "$work"

# 0.891 = -1 dBFS, on the sample 10 ms into every quarter second.
ffmpeg -hide_banner -nostats -loglevel error -f lavfi \
    -i "aevalsrc='if(eq(mod(n,12000),480),0.891251,0)|if(eq(mod(n,12000),480),0.891251,0)':s=48000:d=6" \
    -c:a pcm_f32le -y "$work/clicks.wav"
ffmpeg -hide_banner -nostats -loglevel error -f lavfi \
    -i "anoisesrc=d=8:c=pink:r=48000:a=0.3:seed=7" -f lavfi -i "anullsrc=r=48000:cl=mono:d=8" \
    -filter_complex "[0][1]concat=n=2:v=0:a=1,pan=stereo|c0=c0|c1=c0" -c:a pcm_f32le -y "$work/pause.wav"

"$run" --json --speed 4 "$work/clicks.wav" > "$work/clicks.json" 2>"$work/clicks.err"
# The per-second lines (not the final one): every one holds four clicks.
grep -v '"final":true' "$work/clicks.json" > "$work/clicks-seconds.json"
expect "clicks: five per-second lines" test "$(wc -l < "$work/clicks-seconds.json")" -ge 5
expect "clicks: every second's sample peak is -1.0" \
    awk -F'"samplePeakDbfs":' '{ split ($2, v, ","); if (v[1] == "null" || v[1] < -1.1 || v[1] > -0.9) bad = 1 } END { exit bad }' "$work/clicks-seconds.json"
expect "clicks: every second's true peak is about -1" \
    awk -F'"truePeakDbtp":' '{ split ($2, v, ","); if (v[1] == "null" || v[1] < -1.4 || v[1] > -0.6) bad = 1 } END { exit bad }' "$work/clicks-seconds.json"

"$run" --json --speed 4 "$work/pause.wav" > "$work/pause.json" 2>"$work/pause.err"
expect "pause: sixteen lines" test "$(wc -l < "$work/pause.json")" -ge 16
# From the fourth second on the integration has a value; from the twelfth
# (four seconds into the silence) neither it nor the range moves.
expect "pause: integrated loudness on every line after the third second" \
    awk -F'"integratedLufs":' 'NR > 3 { split ($2, v, ","); if (v[1] == "null") bad = 1 } END { exit bad }' "$work/pause.json"
expect "pause: integrated and range unchanged through the silence" \
    awk '{ match ($0, /"integratedLufs":[^,]*/); i = substr ($0, RSTART + 17, RLENGTH - 17)
           match ($0, /"loudnessRangeLu":[^,]*/); r = substr ($0, RSTART + 18, RLENGTH - 18)
           if (NR == 12) { i0 = i; r0 = r }
           if (NR > 12 && (i - i0 > 0.05 || i0 - i > 0.05 || r != r0 || r + 0 <= 0)) bad = 1 }
         END { exit bad || NR < 16 }' "$work/pause.json"

finish
