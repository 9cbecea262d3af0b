#!/usr/bin/env bash
# Encoder benchmark: 20 s of 720x480 29.97 content (FFmpeg's mandelbrot and
# testsrc2 sources written to y4m) coded at 5 Mbit/s with "Default" matrices
# by `lumivale encode-video` (one and two threads) and by FFmpeg's mpeg2video
# (I/P only, closed GOPs of 15, one thread) on the same file in the same run.
# Prints fps ratios, Y-PSNR differences at the same output size and our bit
# rate against the target. The machine may be shared: each encoder is timed
# `runs` times, the three interleaved, and the medians are printed.
#
# usage: encode_bench.sh [path/to/lumivale] [seconds] [runs]
set -euo pipefail
lumivale="${1:-$(dirname "$0")/../../build/bin/lumivale}"
seconds="${2:-20}"
runs="${3:-3}"
rate=5000000
frames=$((seconds * 30000 / 1001))
tmp="$(mktemp -d /tmp/lumivale-bench-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Y-PSNR of a coded stream against the source, frames paired by index.
ypsnr() {
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi \
    "[0:v]setpts=N/(FRAME_RATE*TB)[a];[1:v]setpts=N/(FRAME_RATE*TB)[b];[a][b]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1
}
bits_per_s() { calc "$(stat -c %s "$1") * 8 / ($frames * 1001 / 30000)"; }
ffmpeg_encode() {  # in out bitrate
  ffmpeg -nostdin -v error -y -i "$1" -c:v mpeg2video -b:v "$3" -bf 0 -g 15 -flags +cgop \
    -sc_threshold 1000000000 -threads 1 -f mpeg2video "$2"
}

printf '%-10s %9s %9s %9s %7s %7s %9s %9s %8s %8s %7s\n' source ours_fps ours2_fps ffmpeg_fps ratio1 ratio2 \
  ours_dB ffmpeg_dB delta_dB ours_bps rate/tgt
for src in mandelbrot testsrc2; do
  y4m="$tmp/$src.y4m"
  ffmpeg -nostdin -v error -f lavfi -i "$src=size=720x480:rate=30000/1001" -frames:v "$frames" \
    -pix_fmt yuv420p "$y4m"
  cat "$y4m" > /dev/null  # same page-cache state for every encoder

  ours=() ours2=() ff=()
  for ((run = 0; run < runs; ++run)); do
    t0=$(now); "$lumivale" encode-video "$y4m" -o "$tmp/ours.m2v" --bitrate $rate --tv ntsc --aspect 4:3 \
      --intra-matrix Default --inter-matrix Default --threads 1 2>/dev/null; t1=$(now)
    "$lumivale" encode-video "$y4m" -o "$tmp/ours2.m2v" --bitrate $rate --tv ntsc --aspect 4:3 \
      --intra-matrix Default --inter-matrix Default --threads 2 2>/dev/null; t2=$(now)
    ffmpeg_encode "$y4m" "$tmp/ff.m2v" $rate; t3=$(now)
    ours+=("$(calc "$frames / ($t1 - $t0)")")
    ours2+=("$(calc "$frames / ($t2 - $t1)")")
    ff+=("$(calc "$frames / ($t3 - $t2)")")
  done
  cmp -s "$tmp/ours.m2v" "$tmp/ours2.m2v" || echo "WARNING: the two-thread stream differs"
  ours_fps=$(median "${ours[@]}")
  ours2_fps=$(median "${ours2[@]}")
  ff_fps=$(median "${ff[@]}")

  # PSNR at the same output size: FFmpeg asked for the bit rate we reached,
  # corrected once by how far its own rate control lands from its target.
  ours_bps=$(bits_per_s "$tmp/ours.m2v")
  ff_bps=$(bits_per_s "$tmp/ff.m2v")
  ask=$(calc "$ours_bps * $rate / $ff_bps" | cut -d. -f1)
  ffmpeg_encode "$y4m" "$tmp/ff_same.m2v" "$ask"
  ff_same_bps=$(bits_per_s "$tmp/ff_same.m2v")
  ours_db=$(ypsnr "$tmp/ours.m2v" "$y4m")
  ff_db=$(ypsnr "$tmp/ff_same.m2v" "$y4m")

  printf '%-10s %9.1f %9.1f %9.1f %7.2f %7.2f %9.2f %9.2f %+8.2f %8.0f %7.3f\n' "$src" "$ours_fps" "$ours2_fps" \
    "$ff_fps" "$(calc "$ours_fps / $ff_fps")" "$(calc "$ours2_fps / $ff_fps")" "$ours_db" "$ff_db" \
    "$(calc "$ours_db - $ff_db")" "$ours_bps" "$(calc "$ours_bps / $rate")"
  printf '           (FFmpeg at 5 Mbit/s made %.0f bit/s; at the matched size %.0f bit/s, %.2f dB)\n' \
    "$ff_bps" "$ff_same_bps" "$(ypsnr "$tmp/ff.m2v" "$y4m")"
  printf '           (fps per run: ours %s; two threads %s; FFmpeg %s)\n' "$(printf '%.0f ' "${ours[@]}")" \
    "$(printf '%.0f ' "${ours2[@]}")" "$(printf '%.0f ' "${ff[@]}")"
  rm -f "$y4m"
done
