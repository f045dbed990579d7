#!/usr/bin/env bash
# Esc cuts off a send under a real window manager (openbox) with an XEmbed tray (trayer): a
# large file goes out to a receiver that reads slowly, the window is shown with a left click on
# the tray icon and clicked into, and Esc resets the content connection. It does so however the
# user has touched the keyboard before: not at all, Alt alone, or the ファイル menu opened with
# Alt+F and closed with Esc, after both of which the menu bar holds the keyboard.
# Usage: esc_openbox_e2e.sh PATH/TO/vantrope PATH/TO/slow_peer ARTEFACT_DIR
set -euo pipefail

program=$1
slow_peer=$2
artefacts=$3

for tool in Xvfb openbox trayer xdotool xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not found (scripts/deps installs it)"
    exit 77
  fi
done

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
logs+=(peer.log)

start_xvfb
start_window_manager
start_tray_host

"$slow_peer" $((256 << 10)) >"$tmp/peer.log" 2>&1 &
pids+=($!)
peer_up() { grep -q '^port ' "$tmp/peer.log"; }
wait_for "the slow receiver" 30 peer_up
peer_port=$(sed -n 's/^port //p' "$tmp/peer.log")
peer_said() { grep -qE "$1" "$tmp/peer.log"; }

prepare_app
sed -i "s/^RemotoPort=.*/RemotoPort=$peer_port/" "$tmp/app/vantrope.ini"
mkdir -p "$tmp/files"
head -c $((64 << 20)) /dev/zero >"$tmp/files/big.bin"
start_app -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb
find_tray_icon

main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null); do
    [[ $((id)) -ne $((icon)) && $(xdotool getwindowname "$id") == Vantrope ]] && echo "$id"
  done | head -n1
}
shown() { [[ -n $(main_window) ]]; }

# A file goes out from the command line, handed to the running copy; its content connection is
# connection $1 at the receiver.
hand_off() {
  (cd "$tmp/app" && env PATH="$tmp/bin:$PATH" ./vantrope "$tmp/files/big.bin") >"$tmp/later.log" 2>&1 ||
    fail "the hand-off failed: $(cat "$tmp/later.log")"
  wait_for "content connection $1" 30 peer_said "^connection $1: accepted$"
}

# Esc cuts content connection $1 off.
esc_cancels() {
  peer_said "^connection $1: [0-9]+ bytes, closed$" && fail "the file went out before Esc was tried"
  xdotool key --clearmodifiers Escape
  wait_for "the receiver to see a reset of connection $1 after Esc" 30 \
    peer_said "^connection $1: [0-9]+ bytes, reset$"
}

hand_off 2
# Shown from the tray with a left click, then clicked into as a user would.
press_on_icon 1
xdotool mouseup 1
wait_for "the main window after a left click" 30 shown
window=$(main_window)
read -r win_x win_y < <(xdotool getwindowgeometry "$window" |
  sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
xdotool mousemove --sync $((win_x + 80)) $((win_y + 60)) click 1
focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]]; }
wait_for "the window to have the focus" 30 focused
shot 01-clicked-into
esc_cancels 2
shot 02-cancelled

# Alt alone puts the menu bar into its keyboard navigation; Esc still cancels.
hand_off 4
xdotool key --clearmodifiers alt
esc_cancels 4
shot 03-cancelled-after-alt

# The ファイル menu opened with Alt+F and closed with Esc; the next Esc cancels.
hand_off 6
visible_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
before=$(visible_windows)
xdotool key --clearmodifiers alt+f
menu_open() { (($(visible_windows) > before)); }
wait_for "the ファイル menu to open" 30 menu_open
shot 04-menu-open
xdotool key --clearmodifiers Escape
menu_closed() { ! menu_open; }
wait_for "the ファイル menu to close" 30 menu_closed
esc_cancels 6
shot 05-cancelled-after-menu
shown || fail "the window hid after a cancel"
echo "PASS"
