#!/usr/bin/env bash
# vantor-analyse against ffmpeg's ebur128 filter on the same 10-minute stereo
# 48 kHz 24-bit WAV, in one run: a cache miss, and a cache hit (the same file
# twice in one process; the hit's time is the second run's share).
set -euo pipefail

analyse="${1:?usage: compare-analyse-with-ffmpeg.sh VANTOR_ANALYSE [WORKDIR]}"
work="${2:-$(mktemp -d)}"
mkdir -p "$work"
wav="$work/ten-minutes.wav"

ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i "anoisesrc=d=600:c=pink:r=48000:a=0.2:seed=7" \
    -af "aformat=channel_layouts=stereo" -c:a pcm_s24le -y "$wav"

seconds() { local s e; s=$(date +%s.%N); "$@" > /dev/null 2>&1; e=$(date +%s.%N); awk -v a="$s" -v b="$e" 'BEGIN { print b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

ff=$(seconds ffmpeg -nostats -i "$wav" -af ebur128=peak=true -f null -)
miss=$(seconds "$analyse" --json "$wav")
both=$(seconds "$analyse" --json "$wav" "$wav")
hit=$(awk -v a="$both" -v b="$miss" 'BEGIN { print a - b }')

printf 'ffmpeg ebur128=peak=true:        %6.2f s\n' "$ff"
printf 'vantor-analyse, cache miss:      %6.2f s  ratio %s (goal <= 0.5)\n' "$miss" "$(ratio "$miss" "$ff")"
printf 'vantor-analyse, cache hit:       %6.2f s  ratio %s (goal <= 0.25)\n' "$hit" "$(ratio "$hit" "$ff")"
