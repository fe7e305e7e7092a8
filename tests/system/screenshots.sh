#!/usr/bin/env bash
# Makes the README's two pictures from the built viewer on a display of its
# own: docs/start-view.png (the start view) and docs/zoom.png (a zoom into
# the seahorse valley). Run once from the repository: tests/system/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
viewer=build/default/shell/zorvinte
[ -x "$viewer" ] || { echo "build the default preset first" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
    for pid in ${viewer_pid:-} ${wm_pid:-} ${server_pid:-}; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/rt"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=xcb
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
# The work area comes last of what openbox publishes as it starts.
for _ in $(seq 100); do xprop -root _NET_WORKAREA 2>/dev/null | grep -q '= 0, 0, ' && break; sleep 0.1; done

ZORVINTE_TRACE=1 "$viewer" 2>"$work/trace" &
viewer_pid=$!
# Waits for the nth trace line that starts with $1.
wait_trace() {
    for _ in $(seq 600); do
        [ "$(grep -c "^zorvinte-trace: $1" "$work/trace" || true)" -ge "$2" ] && return 0
        sleep 0.1
    done
    echo "no '$1' in the trace" >&2; exit 1
}
# Closes the latest completion box with Enter.
accept() {
    wait_trace "msgbox " "$1"
    box=$(grep "^zorvinte-trace: msgbox " "$work/trace" | tail -1 | cut -d' ' -f3)
    xdotool windowactivate --sync "$box" key Return
    wait_trace "msgbox-end" "$1"
    sleep 0.5
}
shot() {
    frame=$(grep "^zorvinte-trace: frame " "$work/trace" | cut -d' ' -f3)
    xdotool mousemove 0 0
    sleep 0.3
    import -window "$frame" "$1"
}
wait_trace "frame " 1
accept 1
shot docs/start-view.png

# A zoom by the mouse into the seahorse valley, the cleft between the main
# cardioid and the bulb on its left, around -0.75 + 0.1i: real -0.81 to -0.69
# and imaginary 0.055 to 0.145, the start view's 4:3 shape. Its corners are
# found from the start view (-2.25 to 1.75, -1.5 to 1.5) through the bitmap's
# size, as the viewer maps them, then on the screen from the client's
# top-left; client rows count from the bottom, the screen's from the top.
frame=$(grep "^zorvinte-trace: frame " "$work/trace" | cut -d' ' -f3)
# "zorvinte-trace: bitmap CX CY" and "zorvinte-trace: client CX CY at X Y in OX OY"
read -r cxb cyb < <(grep "^zorvinte-trace: bitmap " "$work/trace" | head -1 | awk '{print $3, $4}')
read -r cyc ox oy < <(grep "^zorvinte-trace: client " "$work/trace" | tail -1 | awk '{print $4, $9, $10}')
ax=$(xwininfo -id "$frame" | awk '/Absolute upper-left X/ {print $4}')
ay=$(xwininfo -id "$frame" | awk '/Absolute upper-left Y/ {print $4}')
column() { awk -v v="$1" -v n="$cxb" 'BEGIN {printf "%d", (v + 2.25) / 4 * n + 0.5}'; }
row() { awk -v v="$1" -v n="$cyb" 'BEGIN {printf "%d", (v + 1.5) / 3 * n + 0.5}'; }
x0=$((ax + ox + $(column -0.81))) x1=$((ax + ox + $(column -0.69)))
y0=$((ay + oy + cyc - 1 - $(row 0.055))) y1=$((ay + oy + cyc - 1 - $(row 0.145)))
xdotool mousemove "$x0" "$y0" click --repeat 2 --delay 80 1
xdotool mousemove $(((x0 + x1) / 2)) $(((y0 + y1) / 2))
sleep 0.3
xdotool mousemove "$x1" "$y1" click 1
accept 2
shot docs/zoom.png
ls -l docs/start-view.png docs/zoom.png
