#!/usr/bin/env bash
# `lumivale video` against FFmpeg's own DVD encoder on the same clip: a
# 1280x720 H.264 + AAC clip to an NTSC DVD program stream. Both may use both
# cores. Prints both wall times and the ratio (ours / FFmpeg's).
#
#   bench/video/video_bench.sh [path/to/lumivale] [seconds]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lumivale="${1:-$here/../../build/bin/lumivale}"
seconds="${2:-60}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 "$work/clip.mp4"

now() { date +%s.%N; }

t0=$(now)
"$lumivale" video "$work/clip.mp4" -o "$work/ours" --yes 2>/dev/null
t1=$(now)
ffmpeg -v error -y -i "$work/clip.mp4" -target ntsc-dvd -aspect 16:9 "$work/ffmpeg.mpg"
t2=$(now)

awk -v ours="$(echo "$t1 - $t0" | bc)" -v ref="$(echo "$t2 - $t1" | bc)" -v s="$seconds" 'BEGIN {
  printf "clip: %d s of 1280x720 H.264 + AAC\n", s
  printf "lumivale video:         %6.2f s (decode, encode, multiplex, IFO)\n", ours
  printf "ffmpeg -target ntsc-dvd: %6.2f s (decode, encode, multiplex)\n", ref
  printf "ratio ours/ffmpeg:       %6.2f\n", ours / ref
}'
