#!/usr/bin/env bash
# Checks vantor-analyse against ffmpeg's ebur128 filter on generated
# programmes: integrated loudness within 0.1 LU, LRA within 0.5 LU. True peak
# is checked against the exact EBU Tech 3341 values instead, because ffmpeg's
# true peak reads high on pure tones near fs/4.
# Exit 77 (skipped) when ffmpeg is not installed.
set -uo pipefail

analyse="${1:?usage: compare-with-ffmpeg.sh VANTOR_ANALYSE WORKDIR}"
work="${2:?usage: compare-with-ffmpeg.sh VANTOR_ANALYSE WORKDIR}"

if ! command -v ffmpeg >/dev/null; then
    echo "SKIPPED: ffmpeg is not installed (./run.sh setup installs it)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
failures=0

make_wav() { # name expression seconds
    ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i "aevalsrc=$2|$2:s=48000:d=$3" -c:a pcm_f32le -y "$work/$1.wav"
}

field() { # json-file key
    sed -n "s/.*\"$2\": \\([-0-9.e]*\\).*/\\1/p" "$1" | head -1
}

check() { # label got expected tolerance-low tolerance-high
    if awk -v g="$2" -v e="$3" -v lo="$4" -v hi="$5" 'BEGIN { exit !(g != "" && g >= e - lo && g <= e + hi) }'; then
        echo "ok: $1 = $2 (expected $3 -$4/+$5)"
    else
        echo "FAIL: $1 = $2 (expected $3 -$4/+$5)"
        failures=$((failures + 1))
    fi
}

a() { awk -v d="$1" 'BEGIN { printf "%.7f", 10 ^ (d / 20) }'; }

# Tech 3341 case 1, case 3 and case 5 (stereo 1 kHz), and seeded noise with a loud burst.
make_wav case1 "$(a -23)*sin(2*PI*1000*t)" 20
# Commas inside a filter expression are escaped for the filter graph.
make_wav case3 "if(lt(t\\,10)\\,$(a -36)\\,if(lt(t\\,70)\\,$(a -23)\\,$(a -36)))*sin(2*PI*1000*t)" 80
make_wav case5 "if(lt(t\\,20)\\,$(a -26)\\,if(lt(t\\,40.1)\\,$(a -20)\\,$(a -26)))*sin(2*PI*1000*t)" 60.1
ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i "anoisesrc=d=30:c=pink:r=48000:a=0.1:seed=42" \
    -af "volume='if(between(t,10,20),3,1)':eval=frame,aformat=channel_layouts=stereo" -c:a pcm_f32le -y "$work/noise.wav"

for name in case1 case3 case5 noise; do
    "$analyse" --json "$work/$name.wav" > "$work/$name.json" || { echo "FAIL: vantor-analyse on $name"; failures=$((failures + 1)); continue; }
    summary="$(ffmpeg -hide_banner -nostats -i "$work/$name.wav" -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary:/,$p')"
    ffI="$(echo "$summary" | awk '$1 == "I:" { print $2; exit }')"
    ffLRA="$(echo "$summary" | awk '$1 == "LRA:" { print $2; exit }')"
    check "$name integrated (ffmpeg $ffI)" "$(field "$work/$name.json" integratedLufs)" "$ffI" 0.1 0.1
    check "$name LRA (ffmpeg $ffLRA)" "$(field "$work/$name.json" loudnessRangeLu)" "$ffLRA" 0.5 0.5
done

# Tech 3341 cases 15 and 19 at 48 kHz: fs/4 at 0.5 FS, phase 0 (-6.0 dBTP); 1.41 FS, phase 45 degrees (+3.0 dBTP).
make_wav case15 "0.5*sin(2*PI*12000*t)" 2
make_wav case19 "1.41*sin(2*PI*12000*t+PI/4)" 2
"$analyse" --json "$work/case15.wav" > "$work/case15.json"
"$analyse" --json "$work/case19.wav" > "$work/case19.json"
check "case 15 true peak" "$(field "$work/case15.json" truePeakDbtp)" -6.0 0.4 0.2
check "case 19 true peak" "$(field "$work/case19.json" truePeakDbtp)" 3.0 0.4 0.2

if [ "$failures" -eq 0 ]; then
    echo "1 passed, 0 failed"
    exit 0
fi
echo "0 passed, 1 failed"
exit 1
