#!/usr/bin/env bash
# The whole road of `lumivale video` against FFmpeg on four kinds of source,
# each made here with FFmpeg:
#   a  60 s 1280x720 H.264 (x264 -preset fast, 4 Mbit/s) of FFmpeg's
#      mandelbrot source scaled up, AAC sound
#   b  1080i MPEG-2 transport stream (29.97, top field first), AC-3 sound
#   c  PAL DV AVI (4:3, interlaced), PCM sound
#   d  640x480 MPEG-4 Part 2 AVI, MP3 sound
# Per source, alternating runs, it prints the medians of
#   ours     lumivale video SOURCE --tv T --aspect A -o DIR --yes (the
#            chain's own TV standard and aspect)
#   decode   ffmpeg -i SOURCE -f null -   (decoding alone: the floor)
#   chain    ffmpeg -i SOURCE -target ntsc-dvd|pal-dvd out.mpg, plus
#            `dvdauthor` on it when installed (else the ffmpeg step alone,
#            which makes the ratio against the chain an upper bound)
# and the ratios ours/decode (goal <= 1.15) and ours/chain (goal <= 0.65).
# The load average before each source is printed beside it: the machine may
# be shared. With BEFORE=path/to/another/lumivale in the environment, that
# build is run too, in the same alternation, and its median and the ratio
# ours/before are printed as well.
#
#   bench/video/video_road_bench.sh [lumivale] [runs] [sources] [source dir]
# sources: any of "abcd" (default all); the source dir keeps the made
# sources between calls (default: a temporary folder).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lumivale="${1:-$here/../../build/bin/lumivale}"
runs="${2:-3}"
which="${3:-abcd}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sources="${4:-$work}"
mkdir -p "$sources"

make_source() {
  local s="$1" f
  case "$s" in
  a) f="$sources/a.mp4"
     [[ -s $f ]] || ffmpeg -v error -y -f lavfi -i "mandelbrot=size=640x360:rate=30000/1001,scale=1280:720" \
       -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 60 -c:v libx264 -preset fast -b:v 4M \
       -pix_fmt yuv420p -c:a aac -b:a 160k -ac 2 "$f" ;;
  b) f="$sources/b.ts"
     [[ -s $f ]] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30000/1001" \
       -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 30 -vf setfield=tff -c:v mpeg2video -b:v 15M \
       -flags +ilme+ildct -top 1 -c:a ac3 -b:a 384k -ac 2 -f mpegts "$f" ;;
  c) f="$sources/c.avi"
     [[ -s $f ]] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25" \
       -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 30 -vf setfield=bff -c:v dvvideo -pix_fmt yuv420p \
       -aspect 4:3 -c:a pcm_s16le -ac 2 "$f" ;;
  d) f="$sources/d.avi"
     [[ -s $f ]] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x480:rate=30000/1001" \
       -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 30 -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 128k \
       -ac 2 "$f" ;;
  esac
  echo "$f"
}

now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
elapsed() { local t0; t0=$(now); "$@" >/dev/null 2>&1; echo "$(now) - $t0" | bc; }

chain() {
  local src="$1" target="$2" format="$3" aspect="$4"
  ffmpeg -v error -y -i "$src" -target "$target" -aspect "$aspect" "$work/ffmpeg.mpg"
  if command -v dvdauthor >/dev/null; then
    rm -rf "$work/dvdauthor"
    VIDEO_FORMAT="$format" dvdauthor -o "$work/dvdauthor" -t "$work/ffmpeg.mpg"
    VIDEO_FORMAT="$format" dvdauthor -o "$work/dvdauthor" -T
  fi
}

if command -v dvdauthor >/dev/null; then chainName="ffmpeg -target + dvdauthor"; else chainName="ffmpeg -target (no authoring step: upper bound)"; fi
before="${BEFORE:-}"
printf '%-3s %-6s %8s %8s %8s %12s %12s' src load ours decode chain ours/decode ours/chain
[[ -n $before ]] && printf ' %8s %12s' before ours/before
echo
for ((k = 0; k < ${#which}; ++k)); do
  s="${which:k:1}"
  src="$(make_source "$s")"
  case "$s" in
  c) target=pal-dvd format=PAL aspect=4:3 ;;
  a | b) target=ntsc-dvd format=NTSC aspect=16:9 ;;
  *) target=ntsc-dvd format=NTSC aspect=4:3 ;;
  esac
  # Ours makes the same disc as the chain: its TV standard and aspect.
  tv=$(tr '[:upper:]' '[:lower:]' <<<"$format")
  opts=(--tv "$tv" --aspect "$aspect")
  load="$(cut -d' ' -f1 /proc/loadavg)"
  ours=() dec=() ref=() old=()
  for ((i = 0; i < runs; ++i)); do
    rm -rf "$work/ours"
    ours+=("$(elapsed "$lumivale" video "$src" "${opts[@]}" -o "$work/ours" --yes)")
    dec+=("$(elapsed ffmpeg -v error -i "$src" -f null -)")
    ref+=("$(elapsed chain "$src" "$target" "$format" "$aspect")")
    if [[ -n $before ]]; then
      rm -rf "$work/before"
      old+=("$(elapsed "$before" video "$src" "${opts[@]}" -o "$work/before" --yes)")
    fi
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  d=$(printf '%s\n' "${dec[@]}" | median)
  r=$(printf '%s\n' "${ref[@]}" | median)
  awk -v s="$s" -v l="$load" -v o="$o" -v d="$d" -v r="$r" \
    'BEGIN { printf "%-3s %-6s %8.2f %8.2f %8.2f %12.2f %12.2f", s, l, o, d, r, o / d, o / r }'
  if [[ -n $before ]]; then
    b=$(printf '%s\n' "${old[@]}" | median)
    awk -v o="$o" -v b="$b" 'BEGIN { printf " %8.2f %12.2f", b, o / b }'
  fi
  echo
done
echo "medians of $runs alternating runs; chain: $chainName; times in seconds"
