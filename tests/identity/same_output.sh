#!/usr/bin/env bash
# Runs the same jobs with two builds of lumivale and compares every file they
# write, byte for byte: a restructuring must not change one. Not part of the
# test run (it needs two builds); run it before and after such a change:
#   tests/identity/same_output.sh OLD/bin/lumivale NEW/bin/lumivale
set -euo pipefail
old="$1"; new="$2"
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000

# Inputs: the shipped sample, three photos and a song, a y4m clip.
mkdir -p "$work/in"
for i in 1 2 3; do
  ffmpeg -v error -f lavfi -i "testsrc2=size=1024x768:d=1,hue=h=$((i * 90))" -frames:v 1 "$work/in/photo$i.jpg" -y
done
ffmpeg -v error -f lavfi -i "sine=f=330:d=12" "$work/in/song.wav" -y
ffmpeg -v error -f lavfi -i "testsrc2=size=720x480:r=30000/1001:d=2" -pix_fmt yuv420p "$work/in/clip.y4m" -y
ffmpeg -v error -i "$here/samples/sample.mp4" -c:v copy -c:a ac3 -b:a 192k "$work/in/ac3.mkv" -y

transitions=(Blend FadeInOut BoxIn BoxOut CircleIn CircleOut WipeUp WipeDown WipeRight WipeLeft VerticalBlinds
  HorizontalBlinds CheckboardAcross CheckboardDown SplitVerticalIn SplitVerticalOut SplitHorizontalIn
  SplitHorizontalOut StripsLeftDown StripsLeftUp StripsRightDown StripsRightUp IrisCross IrisDiamond ClockWipe
  RadialWipe PinwheelWipe WedgeWipe Inset Slide Push BandSlide SwinIn SwinOut)

run_jobs() {
  local bin="$1" out="$2"
  mkdir -p "$out"
  "$bin" video "$here/samples/sample.mp4" -o "$out/ntsc" --yes >/dev/null 2>&1
  "$bin" video "$here/samples/sample.mp4" -o "$out/pal" --tv pal --aspect 4:3 --resolution low --yes >/dev/null 2>&1
  "$bin" video "$here/samples/sample.mp4@2-7" "$here/samples/sample.mp4" -o "$out/two" --audio lpcm --yes >/dev/null 2>&1
  "$bin" video "$out/ntsc" -o "$out/from_dvd" --yes >/dev/null 2>&1
  "$bin" video "$work/in/ac3.mkv" -o "$out/ac3" --yes >/dev/null 2>&1
  "$bin" slideshow --photos "$work/in/photo1.jpg" "$work/in/photo2.jpg" "$work/in/photo3.jpg" \
    --music "$work/in/song.wav" -o "$out/slides" --yes >/dev/null 2>&1
  # Every named transition but the random one, each into the next photo.
  {
    printf '[General]\nID=QXPhotoShow\nPhotoCount=%d\nMusicCount=0\n' "${#transitions[@]}"
    local i=1
    for t in "${transitions[@]}"; do
      printf '\n[Photo%d]\nPath=%s\nWavePath=None\nShowingTime=1\nTransitionTime=1\nKenBurns=None\nTransitionType=%s\n' \
        "$i" "$work/in/photo$(( i % 3 + 1 )).jpg" "$t"
      i=$(( i + 1 ))
    done
  } > "$out/all.qxs"
  "$bin" slideshow "$out/all.qxs" -o "$out/transitions" --resolution low --yes >/dev/null 2>&1
  "$bin" iso "$out/ntsc" -o "$out/ntsc.iso" >/dev/null 2>&1
  cp -r "$out/two" "$out/fixed"
  "$bin" fix-toc "$out/fixed" >/dev/null 2>&1
  "$bin" encode-video "$work/in/clip.y4m" -o "$out/clip.m2v" >/dev/null 2>&1
}

run_jobs "$old" "$work/old"
run_jobs "$new" "$work/new"
if diff -r "$work/old" "$work/new"; then
  echo "same output: $(find "$work/old" -type f | wc -l) files, $(du -sm "$work/old" | cut -f1) MB"
else
  echo "the outputs differ" >&2
  exit 1
fi
