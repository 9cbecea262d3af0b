#!/usr/bin/env bash
# Encoder benchmark against FFmpeg's mpeg2video on hard 720x480 29.97 content:
#   mandelbrot  FFmpeg's mandelbrot source (detail that zooms without end)
#   noisy       testsrc2 with strong temporal noise (nothing predicts well)
#   panzoom     a slow pan and zoom over one detailed still, the slide show's
#               own kind of content
# Both encoders code I/P closed GOPs of 15 at 5 Mbit/s with the default
# matrices, once at their default threads and once on one thread; each is
# timed `runs` times, the encoders interleaved, and the medians printed.
#
# Quality is compared at our file size: FFmpeg codes three more rates around
# the one we reached and its Y-PSNR and SSIM are interpolated (linearly in
# log rate) at our rate. Frames are paired by index.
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
# "psnr_y ssim_all" of a coded stream against the source, frames paired by index.
quality() {
  local log
  log="$(ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi \
    "[0:v]setpts=N/(FRAME_RATE*TB),split[a1][a2];[1:v]setpts=N/(FRAME_RATE*TB),split[b1][b2];[a1][b1]psnr;[a2][b2]ssim" \
    -f null - 2>&1)"
  echo "$(sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' <<<"$log" | tail -1) $(sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p' <<<"$log" | tail -1)"
}
bits_per_s() { calc "$(stat -c %s "$1") * 8 / ($frames * 1001 / 30000)"; }
ours() {  # in out threads-option...
  local in="$1" out="$2"; shift 2
  "$lumivale" encode-video "$in" -o "$out" --bitrate $rate --tv ntsc --aspect 4:3 \
    --intra-matrix Default --inter-matrix Default "$@" 2>/dev/null
}
ffmpeg_encode() {  # in out bitrate threads-option...
  local in="$1" out="$2" bitrate="$3"; shift 3
  ffmpeg -nostdin -v error -y -i "$in" -c:v mpeg2video -b:v "$bitrate" -bf 0 -g 15 -flags +cgop \
    -sc_threshold 1000000000 "$@" -f mpeg2video "$out"
}
make_source() {  # name y4m
  local input=()
  case "$1" in
    mandelbrot) input=(-f lavfi -i "mandelbrot=size=720x480:rate=30000/1001") ;;
    noisy) input=(-f lavfi -i "testsrc2=size=720x480:rate=30000/1001" -vf "noise=alls=24:allf=t") ;;
    panzoom)
      ffmpeg -nostdin -v error -y -f lavfi -i "mandelbrot=size=2160x1440:start_scale=0.02:end_scale=0.02" \
        -frames:v 1 "$tmp/still.png"
      input=(-loop 1 -framerate 30000/1001 -i "$tmp/still.png" -vf
        "zoompan=z='1+0.0006*on':x='iw/2-(iw/zoom/2)+on*0.4':y='ih/2-(ih/zoom/2)':d=1:s=720x480:fps=30000/1001") ;;
  esac
  ffmpeg -nostdin -v error "${input[@]}" -frames:v "$frames" -pix_fmt yuv420p -y "$2"
}

printf '%-10s %8s %8s %8s %8s %6s %6s %8s %8s %7s %7s %7s %6s\n' source ours_fps ff_fps ours1 ff1 ratio ratio1 \
  ours_dB ff_dB delta ours_ss ff_ss rate
for src in mandelbrot noisy panzoom; do
  y4m="$tmp/$src.y4m"
  make_source "$src" "$y4m"
  cat "$y4m" > /dev/null  # same page-cache state for every encoder

  o=() f=() o1=() f1=()
  for ((run = 0; run < runs; ++run)); do
    t0=$(now); ours "$y4m" "$tmp/ours.m2v"; t1=$(now)
    ffmpeg_encode "$y4m" "$tmp/ff.m2v" $rate; t2=$(now)
    ours "$y4m" "$tmp/ours1.m2v" --threads 1; t3=$(now)
    ffmpeg_encode "$y4m" "$tmp/ff1.m2v" $rate -threads 1; t4=$(now)
    o+=("$(calc "$frames / ($t1 - $t0)")"); f+=("$(calc "$frames / ($t2 - $t1)")")
    o1+=("$(calc "$frames / ($t3 - $t2)")"); f1+=("$(calc "$frames / ($t4 - $t3)")")
  done
  cmp -s "$tmp/ours.m2v" "$tmp/ours1.m2v" || echo "WARNING: the stream depends on the thread count"
  o_fps=$(median "${o[@]}"); f_fps=$(median "${f[@]}"); o1_fps=$(median "${o1[@]}"); f1_fps=$(median "${f1[@]}")

  ours_bps=$(bits_per_s "$tmp/ours.m2v")
  read -r ours_db ours_ss <<<"$(quality "$tmp/ours.m2v" "$y4m")"
  # FFmpeg's rate-distortion curve around our rate: it lands a little off
  # its target, so each point is placed at the rate it reached.
  curve=""
  for scale in 0.85 1.0 1.15; do
    ffmpeg_encode "$y4m" "$tmp/ffc.m2v" "$(calc "$ours_bps * $scale" | cut -d. -f1)"
    curve+="$(bits_per_s "$tmp/ffc.m2v") $(quality "$tmp/ffc.m2v" "$y4m")"$'\n'
  done
  read -r ff_db ff_ss <<<"$(awk -v r="$ours_bps" '
    NF == 3 { n++; x[n] = log($1); p[n] = $2; s[n] = $3 }
    END {
      # points sorted by rate; the segment holding r, or the nearest one
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) {
        t = x[i]; x[i] = x[j]; x[j] = t; t = p[i]; p[i] = p[j]; p[j] = t; t = s[i]; s[i] = s[j]; s[j] = t }
      lr = log(r); k = 1
      while (k < n - 1 && lr > x[k + 1]) k++
      w = (x[k + 1] > x[k]) ? (lr - x[k]) / (x[k + 1] - x[k]) : 0
      printf "%.4f %.5f\n", p[k] + w * (p[k + 1] - p[k]), s[k] + w * (s[k + 1] - s[k])
    }' <<<"$curve")"

  printf '%-10s %8.1f %8.1f %8.1f %8.1f %6.2f %6.2f %8.2f %8.2f %+7.2f %7.4f %7.4f %6.3f\n' "$src" \
    "$o_fps" "$f_fps" "$o1_fps" "$f1_fps" "$(calc "$o_fps / $f_fps")" "$(calc "$o1_fps / $f1_fps")" \
    "$ours_db" "$ff_db" "$(calc "$ours_db - $ff_db")" "$ours_ss" "$ff_ss" "$(calc "$ours_bps / $rate")"
  printf '           (fps per run: ours %s; FFmpeg %s; ours 1 thread %s; FFmpeg 1 thread %s)\n' \
    "$(printf '%.0f ' "${o[@]}")" "$(printf '%.0f ' "${f[@]}")" "$(printf '%.0f ' "${o1[@]}")" "$(printf '%.0f ' "${f1[@]}")"
  printf '           (FFmpeg curve, bit/s dB SSIM: %s)\n' "$(tr '\n' ';' <<<"$curve")"
  rm -f "$y4m"
done
