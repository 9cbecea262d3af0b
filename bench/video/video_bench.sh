#!/usr/bin/env bash
# `lumivale video` against FFmpeg's own DVD encoder on the same clip: a
# 1280x720 H.264 + AAC clip to an NTSC DVD. Both may use both cores. Runs each
# tool `runs` times, alternating, and prints the median wall times and their
# ratio (ours / FFmpeg's).
#
# FFmpeg's run stops at a multiplexed program stream; making a DVD of it needs
# an authoring step as well, which only adds time on the reference side. The
# ratio printed is therefore an upper bound of the ratio against the whole
# FFmpeg-and-authoring chain.
#
#   bench/video/video_bench.sh [path/to/lumivale] [seconds] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lumivale="${1:-$here/../../build/bin/lumivale}"
seconds="${2:-60}"
runs="${3:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30000/1001" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$seconds" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 "$work/clip.mp4"

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

load="$(cut -d' ' -f1 /proc/loadavg)"
ours=()
ref=()
for ((i = 0; i < runs; ++i)); do
  rm -rf "$work/ours"
  t0=$(now)
  "$lumivale" video "$work/clip.mp4" -o "$work/ours" --yes 2>/dev/null
  t1=$(now)
  ffmpeg -v error -y -i "$work/clip.mp4" -target ntsc-dvd -aspect 16:9 "$work/ffmpeg.mpg"
  t2=$(now)
  ours+=("$(echo "$t1 - $t0" | bc)")
  ref+=("$(echo "$t2 - $t1" | bc)")
done

o=$(printf '%s\n' "${ours[@]}" | median)
r=$(printf '%s\n' "${ref[@]}" | median)
awk -v ours="$o" -v ref="$r" -v s="$seconds" -v n="$runs" -v load="$load" 'BEGIN {
  printf "clip: %d s of 1280x720 H.264 + AAC; median of %d runs; load before %s\n", s, n, load
  printf "lumivale video:          %6.2f s (decode, encode, multiplex, navigation, IFO)\n", ours
  printf "ffmpeg -target ntsc-dvd: %6.2f s (decode, encode, multiplex; no authoring step)\n", ref
  printf "ratio ours/ffmpeg:       %6.2f (against ffmpeg + an authoring step it can only be lower)\n", ours / ref
}'
