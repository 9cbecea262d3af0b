#!/bin/bash
# The README's menu pictures: a disc of 14 short clips made with --menu, its
# two title-menu pages drawn as a player shows them (docs/menu_1.png, menu_2.png),
# and the chapter menu of a 27-second clip (docs/menu_chapters1.png).
#   docs/make_menu_pictures.sh [build/bin/lumivale]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lumivale=${1:-$here/../build/bin/lumivale}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=(testsrc2 smptebars mandelbrot rgbtestsrc "life=s=320x240:mold=10:r=25:ratio=0.1" "cellauto=s=320x240:rule=110"
         testsrc pal75bars "gradients=s=320x240" smptehdbars "color=c=orange:s=320x240" yuvtestsrc "color=c=purple:s=320x240" "color=c=teal:s=320x240")
names=(Beach Birthday Fractals Colours "Game of Life" Automaton Countdown "Colour bars" Sunset "HD bars" Orange Chroma Purple Teal)
args=()
for i in "${!sources[@]}"; do
    clip="$work/clip$i.mkv"
    ffmpeg -v error -y -f lavfi -i "${sources[$i]}" -t 1 -vf scale=320:240 -r 25 -c:v mpeg4 -q:v 4 "$clip"
    args+=("$clip" --title-name "$((i + 1)):${names[$i]}")
done
"$lumivale" video "${args[@]}" --menu --tv pal --aspect 4:3 -o "$work/disc" --yes 2> /dev/null
python3 "$here/make_menu_pictures.py" "$work/disc/VIDEO_TS" "$here/menu_"
ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 27 -c:v mpeg4 -q:v 8 "$work/long.mkv"
"$lumivale" video "$work/long.mkv" --title-name 1:Holiday --chapter-menus --tv pal --aspect 4:3 -o "$work/chapters" --yes 2> /dev/null
python3 "$here/make_menu_pictures.py" "$work/chapters/VIDEO_TS" "$here/menu_chapters" 1
