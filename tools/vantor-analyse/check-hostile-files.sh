#!/usr/bin/env bash
# vantor-analyse and vantor-run on files from outside: a FIFO or a folder is
# refused at once (not waited on), a file cut short or with a chunk that
# claims more than the file holds is a failure that says so, silence prints
# no readings (null, not -120 or -240), a 5.1 file is weighed by BS.1770 and
# a 384 kHz file measured at its own rate. Exit 77 (skipped) without ffmpeg.
set -uo pipefail

analyse="${1:?usage: check-hostile-files.sh VANTOR_ANALYSE VANTOR_RUN WORKDIR}"
run="${2:?usage: check-hostile-files.sh VANTOR_ANALYSE VANTOR_RUN WORKDIR}"
work="${3:?usage: check-hostile-files.sh VANTOR_ANALYSE VANTOR_RUN WORKDIR}"

source "$(dirname "$0")/../check-lib.sh"
ffmpeg_or_skip
fresh_folder "$work"

make() { # name filter... : 4 s at 48 kHz unless the filter says otherwise
    local name="$1"; shift
    ffmpeg -hide_banner -nostats -loglevel error "$@" -y "$work/$name"
}

integrated() { # the first integratedLufs of a JSON file
    grep -o '"integratedLufs": [^,]*' "$1" | head -1 | sed 's/.*: //'
}

near() { # a b tolerance
    awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && d <= t) }'
}

# ffmpeg's sine peaks at 1/8 (-18.06 dBFS); -4.94 dB more makes -23 dBFS.
make sine48.wav -f lavfi -i "sine=f=1000:r=48000:d=4" -af "volume=-4.94dB,pan=stereo|c0=c0|c1=c0" -c:a pcm_f32le
make sine384.wav -f lavfi -i "sine=f=1000:r=384000:d=4" -af "volume=-4.94dB,pan=stereo|c0=c0|c1=c0" -c:a pcm_f32le
make centre.wav -f lavfi -i "sine=f=1000:r=48000:d=4" -af "volume=-4.94dB,pan=5.1|FC=c0" -c:a pcm_f32le
make silence.wav -f lavfi -i "anullsrc=r=48000:cl=stereo:d=2" -c:a pcm_f32le
make whole.flac -f lavfi -i "anoisesrc=d=10:c=pink:r=48000:a=0.3:seed=3" -af "pan=stereo|c0=c0|c1=c0" -c:a flac
head -c 100 "$work/whole.flac" > "$work/head.flac"
head -c "$(( $(stat -c %s "$work/whole.flac") / 2 ))" "$work/whole.flac" > "$work/half.flac"
# A bext chunk right after the RIFF header that claims 2 GB.
{ head -c 12 "$work/sine48.wav"; printf 'bext\xff\xff\xff\x7f'; head -c 8 /dev/zero; tail -c +13 "$work/sine48.wav"; } > "$work/bext.wav"
mkfifo "$work/stall.wav"
mkdir "$work/folder.wav"

refused() { # file reason
    local out
    out="$(timeout 20 "$analyse" "$1" 2>&1 >/dev/null)"
    [ $? -eq 1 ] && grep -q "$2" <<< "$out"
}

expect "a FIFO is refused at once" refused "$work/stall.wav" "not a regular file"
expect "a folder is refused" refused "$work/folder.wav" "not a regular file"
expect "100 bytes of a 10 s FLAC are truncated" refused "$work/head.flac" "truncated: the audio ends at"
expect "half a FLAC is truncated" refused "$work/half.flac" "truncated: the audio ends at"
expect "a 2 GB bext chunk is damage" refused "$work/bext.wav" "damaged: the bext chunk claims"

"$analyse" --json "$work/silence.wav" > "$work/silence.json" 2>/dev/null
expect "silence: no loudness, no peaks" bash -c "grep -q '\"integratedLufs\": null' '$work/silence.json' \
    && grep -q '\"truePeakDbtp\": null' '$work/silence.json' && grep -q '\"samplePeakDbfs\": null' '$work/silence.json'"
"$analyse" "$work/silence.wav" > "$work/silence.txt" 2>/dev/null
expect "silence: a dash in the text" grep -q "integrated — LUFS" "$work/silence.txt"

"$analyse" --json "$work/sine48.wav" > "$work/sine48.json" 2>/dev/null
"$analyse" --json "$work/sine384.wav" > "$work/sine384.json" 2>/dev/null
"$analyse" --json "$work/centre.wav" > "$work/centre.json" 2>/dev/null
expect "48 kHz: -23.0 LUFS" near "$(integrated "$work/sine48.json")" -23.0 0.1
expect "384 kHz: the same as at 48 kHz" near "$(integrated "$work/sine384.json")" "$(integrated "$work/sine48.json")" 0.1
expect "5.1, centre only: -26.0 LUFS" near "$(integrated "$work/centre.json")" -26.01 0.1

out="$(timeout 20 "$run" "$work/stall.wav" 2>&1)"
expect "vantor-run refuses a FIFO at once" bash -c "[ $? -eq 1 ] && grep -q 'not a regular file' <<< '$out'"
out="$(timeout 20 "$run" "$work/centre.wav" 2>&1)"
expect "vantor-run refuses a 5.1 file with a reason" bash -c "grep -q '6 channels' <<< '$out'"

rm -f "$work/stall.wav"
finish
