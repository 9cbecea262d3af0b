#!/usr/bin/env bash
# Starts the real desktop program on an Xvfb display, finds its main window,
# asks it to close through the window manager protocol (WM_DELETE_WINDOW, as
# a window manager's close button does) and expects it to exit with 0.
# Usage: xvfb_start_test.sh PATH/TO/lumivale-gui
set -euo pipefail
gui="$1"
work="$(mktemp -d)"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

"$gui" >"$work/gui.log" 2>&1 &
app=$!

# The window manager protocol, spoken with python3-xlib.
/usr/bin/python3 - <<'PY'
import sys, time
from Xlib import X, display, protocol
d = display.Display()
root = d.screen().root
wm_name = d.intern_atom('_NET_WM_NAME')
protocols = d.intern_atom('WM_PROTOCOLS')
delete = d.intern_atom('WM_DELETE_WINDOW')

def find(w):
    for c in w.query_tree().children:
        try:
            name = c.get_full_property(wm_name, 0)
            title = name.value.decode() if name else (c.get_wm_name() or '')
            attrs = c.get_attributes()
            if title == 'Lumivale' and attrs.map_state == X.IsViewable:
                return c
        except Exception:
            pass
        found = find(c)
        if found:
            return found
    return None

win = None
for _ in range(300):
    win = find(root)
    if win:
        break
    time.sleep(0.1)
if not win:
    sys.exit('the main window "Lumivale" never appeared')
offered = win.get_wm_protocols() or []
if delete not in offered:
    sys.exit('the window does not take WM_DELETE_WINDOW')
event = protocol.event.ClientMessage(window=win, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
win.send_event(event)
d.flush()
PY

for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  echo "lumivale-gui did not exit after WM_DELETE_WINDOW" >&2
  exit 1
fi
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || { echo "lumivale-gui exited with $status" >&2; cat "$work/gui.log" >&2; exit 1; }
echo "lumivale-gui started, showed its main window and exited 0 when closed"
