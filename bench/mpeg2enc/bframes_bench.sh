#!/usr/bin/env bash
# B-picture benchmark against FFmpeg's mpeg2video at its best DVD settings
# (-bf 2 -mbd rd -trellis 2 -cmp 2 -subcmp 2, closed groups of 18) on hard
# 720x480 29.97 content:
#   mandelbrot  FFmpeg's mandelbrot source (detail that zooms without end)
#   panzoom     a slow pan and zoom over one detailed still
#   noisy       testsrc2 with strong temporal noise
#   cuts        four different clips of a second or two, one after the other
# at 2.5 and 4.5 Mbit/s. Our encoder runs with two B pictures (the default)
# and with none; FFmpeg codes several rates around each of ours and its
# Y-PSNR and SSIM are interpolated (linearly in log rate) at our exact file
# size. Frames are paired by index. Speed: wall time, both encoders at their
# default threads, FFmpeg at our target rate; "speed" is FFmpeg's time over ours.
#
# usage: bframes_bench.sh [path/to/lumivale] [seconds]
set -euo pipefail
lumivale="${1:-$(dirname "$0")/../../build/bin/lumivale}"
seconds="${2:-8}"
frames=$((seconds * 30000 / 1001))
tmp="$(mktemp -d /tmp/lumivale-bbench-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
quality() {  # "psnr_y ssim_all" of $1 against $2, frames paired by index
  local log
  log="$(ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi \
    "[0:v]setpts=N/(FRAME_RATE*TB),split[a1][a2];[1:v]setpts=N/(FRAME_RATE*TB),split[b1][b2];[a1][b1]psnr;[a2][b2]ssim" \
    -f null - 2>&1)"
  echo "$(sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' <<<"$log" | tail -1) $(sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p' <<<"$log" | tail -1)"
}
bits_per_s() { calc "$(stat -c %s "$1") * 8 / ($frames * 1001 / 30000)"; }
ours() {  # in out rate bframes
  "$lumivale" encode-video "$1" -o "$2" --bitrate "$3" --bframes "$4" --tv ntsc --aspect 4:3 \
    --intra-matrix Default --inter-matrix Default 2>/dev/null
}
ffmpeg_encode() {  # in out bitrate
  ffmpeg -nostdin -v error -y -i "$1" -c:v mpeg2video -b:v "$3" -maxrate 9000000 -bufsize 1835008 \
    -bf 2 -mbd rd -trellis 2 -cmp 2 -subcmp 2 -g 18 -flags +cgop -sc_threshold 1000000000 \
    -f mpeg2video "$2"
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
    cuts)
      local n=$((frames / 4))
      input=(-f lavfi -i "mandelbrot=size=720x480:rate=30000/1001,trim=end_frame=$n,setpts=PTS-STARTPTS[a];\
testsrc2=size=720x480:rate=30000/1001,trim=end_frame=$n,setpts=PTS-STARTPTS[b];\
mandelbrot=size=720x480:rate=30000/1001:start_x=-0.7:start_y=0.3:start_scale=0.5,trim=end_frame=$n,setpts=PTS-STARTPTS[c];\
cellauto=size=720x480:rate=30000/1001:rule=110,trim=end_frame=$((frames - 3 * n)),setpts=PTS-STARTPTS[d];\
[a][b][c][d]concat=n=4") ;;
  esac
  ffmpeg -nostdin -v error "${input[@]}" -frames:v "$frames" -pix_fmt yuv420p -y "$2"
}
# FFmpeg's Y-PSNR and SSIM interpolated at rate $1 from "rate psnr ssim" lines.
interpolate() {
  awk -v r="$1" '
    NF == 3 { n++; x[n] = log($1); p[n] = $2; s[n] = $3 }
    END {
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) {
        t = x[i]; x[i] = x[j]; x[j] = t; t = p[i]; p[i] = p[j]; p[j] = t; t = s[i]; s[i] = s[j]; s[j] = t }
      lr = log(r); k = 1
      while (k < n - 1 && lr > x[k + 1]) k++
      w = (x[k + 1] > x[k]) ? (lr - x[k]) / (x[k + 1] - x[k]) : 0
      printf "%.4f %.5f\n", p[k] + w * (p[k + 1] - p[k]), s[k] + w * (s[k + 1] - s[k])
    }'
}

printf '%-10s %5s %4s %8s %8s %8s %7s %7s %7s %6s %6s\n' source Mbit B ours_dB ff_dB delta ours_ss ff_ss dSSIM speed rate
for src in mandelbrot panzoom noisy cuts; do
  y4m="$tmp/$src.y4m"
  make_source "$src" "$y4m"
  cat "$y4m" > /dev/null
  for rate in 2500000 4500000; do
    t0=$(now); ffmpeg_encode "$y4m" "$tmp/ff.m2v" "$rate"; t1=$(now)
    ff_time=$(calc "$t1 - $t0")
    curve=""
    for b in 2 0; do
      t0=$(now); ours "$y4m" "$tmp/ours.m2v" "$rate" "$b"; t1=$(now)
      ours_time=$(calc "$t1 - $t0")
      ours_bps=$(bits_per_s "$tmp/ours.m2v")
      read -r ours_db ours_ss <<<"$(quality "$tmp/ours.m2v" "$y4m")"
      if [[ -z "$curve" ]]; then
        for scale in 0.8 0.9 1.0 1.12 1.25; do
          ffmpeg_encode "$y4m" "$tmp/ffc.m2v" "$(calc "$ours_bps * $scale" | cut -d. -f1)"
          curve+="$(bits_per_s "$tmp/ffc.m2v") $(quality "$tmp/ffc.m2v" "$y4m")"$'\n'
        done
      fi
      read -r ff_db ff_ss <<<"$(interpolate "$ours_bps" <<<"$curve")"
      printf '%-10s %5.1f %4d %8.2f %8.2f %+8.2f %7.4f %7.4f %+7.4f %6.2f %6.3f\n' "$src" "$(calc "$rate / 1e6")" "$b" \
        "$ours_db" "$ff_db" "$(calc "$ours_db - $ff_db")" "$ours_ss" "$ff_ss" "$(calc "$ours_ss - $ff_ss")" \
        "$(calc "$ff_time / $ours_time")" "$(calc "$ours_bps / $rate")"
    done
    printf '           (FFmpeg curve, bit/s dB SSIM: %s)\n' "$(tr '\n' ';' <<<"$curve")"
  done
  rm -f "$y4m"
done
