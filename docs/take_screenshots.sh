#!/usr/bin/env bash
# Takes the README's screenshots from the real desktop program on an Xvfb
# display: the windows are opened as a user opens them (files on the command
# line, buttons reached with the keyboard) and each is captured with xwd.
# Needs xvfb, xdotool, x11-apps and ffmpeg.
# Usage: docs/take_screenshots.sh BUILD_DIR [NAME...]; with names (camcorder,
# advanced_settings, ...) only those screenshots are written.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
gui="$(cd "$1" && pwd)/bin/lumivale-gui"
shift
only=" $* "
out="$here/docs/screenshots"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$out"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
export XDG_VIDEOS_DIR="$work/Videos"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A sound server with a null sink and a microphone over its monitor, so that
# the preview plays its sound and the photo effects window lists an input.
pulseaudio -n --daemonize=yes --exit-idle-time=-1 -L "module-null-sink sink_name=screenshots" \
  -L module-native-protocol-unix \
  -L "module-remap-source source_name=microphone master=screenshots.monitor source_properties=device.description=Microphone" \
  >/dev/null 2>&1 || true
trap 'kill $(jobs -p) 2>/dev/null || true; pulseaudio --kill 2>/dev/null || true; rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "testsrc2=size=640x360:rate=25:d=8" -f lavfi -i "sine=f=440:d=8" \
  -c:v mpeg4 -c:a ac3 -ar 48000 "$work/holiday.mkv" -y

window() {  # the id of the visible window with this exact title
  for _ in $(seq 100); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)"
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window \"$1\"" >&2
  return 1
}
shot() {  # window id, file name
  [ "$only" = "  " ] || [[ "$only" == *" $2 "* ]] || return 0
  sleep 0.5
  xwd -silent -id "$1" -out "$work/shot.xwd"
  ffmpeg -v error -i "$work/shot.xwd" -y "$out/$2.png"
  echo "$out/$2.png"
}
keys() {  # window id, keys...
  local id="$1"; shift
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
  xdotool key --delay 80 "$@"
}

click() {  # window id, x, y within it
  xdotool mousemove --window "$1" "$2" "$3" click 1
}
# The program with the video task of two sources, its windows one above the
# other (without a window manager every window opens at the corner).
start() {
  "$gui" "$here/samples/sample.mp4" "$work/holiday.mkv" &
  app=$!
  main="$(window Lumivale)"
  task="$(window 'Lumivale: Convert video files to DVDs')"
  xdotool windowmove "$task" 0 0
  xdotool windowmove "$main" 0 500
  sleep 0.3
}
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

start
shot "$task" video_task
shot "$main" main_window
click "$main" 515 358   # Advanced Setting...
shot "$(window 'Advanced Setting')" advanced_settings
stop
start
click "$main" 60 399    # Select Language
shot "$(window 'Select Language')" select_language
stop
start
click "$task" 100 50    # the second source
click "$task" 154 273   # Set Source Range
shot "$(window 'Source Range')" source_range
stop
start
click "$main" 25 8      # Tools
sleep 0.3
xdotool key Down Return
shot "$(window 'Create DVD Disc Image From Existing DVD Video Folder')" image_window
stop
start
click "$task" 683 451   # Create DVD
shot "$(window 'Creating DVD')" progress_window
shot "$(window 'Your DVD is ready to burn!')" ready_to_burn
stop

# A slide show saved by the CLI and loaded in the slide-show window.
mkdir -p "$work/photos"
for source in testsrc2 smptebars mandelbrot rgbtestsrc testsrc yuvtestsrc; do
  ffmpeg -v error -f lavfi -i "$source=size=640x480" -frames:v 1 -y "$work/photos/$source.jpg"
done
ffmpeg -v error -f lavfi -i "sine=f=330:d=45" -ac 2 -y "$work/photos/music.wav"
"$(dirname "$gui")/lumivale" slideshow --photos "$work"/photos/*.jpg --music "$work/photos/music.wav" \
  --transition Blend --motion ZoomIn --sync-to-music --save-project "$work/show.qxs" >/dev/null 2>&1
"$gui" &
app=$!
main="$(window Lumivale)"
click "$main" 140 55    # Photo Slide Show to DVD
show="$(window 'Lumivale: Create Photo Slide Shows on DVDs')"
xdotool windowmove "$show" 0 0
sleep 0.3
click "$show" 140 617   # Load Project
dialog="$(window 'Load Project')"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "$work/show.qxs"
xdotool key Return
sleep 2                 # the thumbnails
click "$show" 100 75    # the first photo
shot "$show" slide_show
click "$show" 676 617   # Preview
sleep 3
shot "$show" slide_show_preview
click "$show" 676 617   # Stop
click "$show" 313 351   # Photo Setting
sleep 2                 # the effect sample
shot "$(window 'Photo Setting')" photo_effects
stop

# A DVD made by the CLI for the burn and image windows.
"$(dirname "$gui")/lumivale" video "$here/samples/sample.mp4" -o "$work/DVD" --yes >/dev/null 2>&1
LUMIVALE_SIMULATED_RECORDERS="simulate:dvd-r:$work/disc.img" "$gui" --burn "$work/DVD" &
app=$!
burn="$(window 'Create DVD movie disc')"
xdotool windowmove "$burn" 0 0
shot "$burn" burn_window
stop

# A recorded DV file standing in for a camcorder, its tape playing.
ffmpeg -v error -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:d=30" -f lavfi -i "sine=f=440:d=30" \
  -target ntsc-dv -y "$work/tape.dv"
LUMIVALE_CAPTURE_DEVICES="file:$work/tape.dv" "$gui" &
app=$!
main="$(window Lumivale)"
click "$main" 140 115   # Camcorder Direct to DVD
camcorder="$(window 'Lumivale: Camcorder Direct to DVD')"
xdotool windowmove "$camcorder" 0 0
keys "$camcorder" Tab space   # Play
sleep 3
shot "$camcorder" camcorder
stop
