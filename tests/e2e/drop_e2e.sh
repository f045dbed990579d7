#!/usr/bin/env bash
# Real drops from another program onto the running program under Xvfb with a tray host: a Qt
# drag source is pressed on and the pointer carried over the program's window with xdotool.
# - toward a receiver that reads slowly, the window keeps repainting its progress, its menu
#   opens, and once the file has gone out whole the window hides;
# - toward a closed port, the error box comes up and the window stays;
# - Esc during a transfer cuts the file off: the receiver sees a reset, not an end, and the
#   window stays and says so;
# - and toward a Vantrope receiver (vantrope-cli, held stopped so that the file is still going
#   out when Esc comes), the cut-off file is kept as NAME.part, never as NAME.
# Usage: drop_e2e.sh PATH/TO/vantrope PATH/TO/drag_source PATH/TO/slow_peer PATH/TO/vantrope-cli
#        ARTEFACT_DIR
set -euo pipefail

program=$1
drag_source=$2
slow_peer=$3
cli=$4
artefacts=$5

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb not found (scripts/deps installs it)"
  exit 77
fi

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
logs+=(app.log peer.log source.log)

# --- display, tray host, slow receiver ---
start_xvfb

start_tray_host

# 1 MiB a second: a file of 12 MiB takes several seconds.
"$slow_peer" $((1 << 20)) >"$tmp/peer.log" 2>&1 &
pids+=($!)
peer_up() { grep -q '^port ' "$tmp/peer.log"; }
wait_for "the slow receiver" 30 peer_up
peer_port=$(sed -n 's/^port //p' "$tmp/peer.log")
peer_said() { grep -qxF "$1" "$tmp/peer.log"; }

# --- the program in a folder of its own ---
free_port() {
  local p=$((20000 + RANDOM % 40000))
  while port_in_use "$p"; do p=$((20000 + RANDOM % 40000)); done
  echo "$p"
}
port=$(free_port)
mkdir -p "$tmp/app" "$tmp/save" "$tmp/files"
cp "$program" "$tmp/app/vantrope"
settings() {
  printf '[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=%s\nLocalPort=%s\nLocalDir=%s\n' \
    "$1" "$port" "$tmp/save" >"$tmp/app/vantrope.ini"
}
settings "$peer_port"
big=$((12 << 20))
head -c "$big" /dev/urandom >"$tmp/files/big.bin"
printf 'small\n' >"$tmp/files/small.txt"

(cd "$tmp/app" && exec env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb ./vantrope) \
  >"$tmp/app.log" 2>&1 &
app=$!
pids+=("$app")

# On every address, of either family: IPv4 sockets are in /proc/net/tcp, dual-stack ones in tcp6.
listening() { grep -qiE " 0+:$(printf '%04X' "$port") 0+:0000 0A " /proc/net/tcp /proc/net/tcp6; }
wait_for "the listener on port $port" 30 listening
find_tray_icon

# Windows named exactly "Vantrope" other than the icon: the main window, and the error box,
# which carries the same caption.
vantrope_windows() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null); do
    [[ $((id)) -ne $((icon)) && $(xdotool getwindowname "$id") == Vantrope ]] && echo "$id"
  done
}
main_window=""
shown() { [[ -n $main_window ]] && xwininfo -id "$main_window" 2>/dev/null | grep -q 'IsViewable'; }
hidden() { ! shown; }

show_window() {
  xdotool mousemove --sync 10 590
  xdotool mousemove --sync "$icon_x" "$icon_y" mousedown 1
  local end=$((SECONDS + 30))
  until [[ -n $(vantrope_windows) ]]; do
    ((SECONDS < end)) || fail "timed out waiting for the main window"
    sleep 0.1
  done
  xdotool mouseup 1
  main_window=$(vantrope_windows | head -n1)
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  win_x=$X win_y=$Y
}

# Presses on the drag source and releases over the main window's panel, at the pace XDND
# allows: each pointer step is delivered before the next, the button is released only once the
# window has answered that it takes the files, and the source stays until the window has
# finished with the drop (it reads the files' names from the source after the release).
drop_files() {
  : >"$tmp/source.log"
  "$drag_source" "$@" >"$tmp/source.log" 2>&1 &
  local source=$!
  pids+=("$source")
  source_window() { xdotool search --onlyvisible --name '^drag-source$' 2>/dev/null | head -n1; }
  has_source() { [[ -n $(source_window) ]]; }
  wait_for "the drag source" 30 has_source
  eval "$(xdotool getwindowgeometry --shell "$(source_window)")"
  xdotool mousemove --sync $((X + 60)) $((Y + 60)) mousedown 1
  source_said() { grep -qxF "$1" "$tmp/source.log"; }
  wait_for "the drag to start" 30 source_said "drag started"
  # A few steps, so that the target sees the drag enter and move over it.
  local step
  for step in 1 2 3 4; do
    xdotool mousemove --sync $((X + 60 + (win_x + 80 - X - 60) * step / 4)) \
      $((Y + 60 + (win_y + 70 - Y - 60) * step / 4))
  done
  wait_for "the window to accept the drag" 30 source_said "action: copy"
  xdotool mouseup 1
  wait_for "the drag to end" 30 grep -q '^drag ended' "$tmp/source.log"
  source_said "drag ended: dropped" || fail "the window did not take the drop"
  wait_for "the window to finish the drop" 30 source_said "drop finished"
  kill "$source" 2>/dev/null || true
  wait "$source" 2>/dev/null || true
}

window_pixels() { import -window "$main_window" "$1"; }
visible_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }

# --- 1: a long transfer toward a slow receiver ---
show_window
shot 01-shown
drop_files "$tmp/files/big.bin"
wait_for "the name connection" 30 peer_said "connection 1: 9 bytes, closed"
wait_for "the content connection" 30 peer_said "connection 2: accepted"
window_pixels "$artefacts/02-progress-a.png"
repainted() {
  window_pixels "$artefacts/03-progress-b.png"
  changed=$(compare -metric AE "$artefacts/02-progress-a.png" "$artefacts/03-progress-b.png" null: 2>&1 || true)
  ((${changed%% *} > 0))
}
wait_for "the window to repaint its progress during the transfer" 30 repainted
echo "pixels changed between the two progress pictures: $changed"
peer_said "connection 2: $big bytes, closed" && fail "the transfer ended before the window was watched"

# The menu opens while the file is still going out.
before=$(visible_windows)
xdotool mousemove --sync $((win_x + 20)) $((win_y + 9)) click 1
menu_open() { (($(visible_windows) > before)); }
wait_for "the menu to open during the transfer" 30 menu_open
shot 04-menu-during-transfer
# A click away from the menu closes it. (Esc would too, but leave the menu bar holding the
# keyboard, so that the next Esc would go to it and not cancel the drop.)
xdotool mousemove --sync 500 400 click 1
menu_closed() { ! menu_open; }
wait_for "the menu to close" 30 menu_closed
peer_said "connection 2: $big bytes, closed" && fail "the transfer ended before the menu was tried"
shown || fail "the window hid during the transfer"

wait_for "the whole file at the receiver" 60 peer_said "connection 2: $big bytes, closed"
wait_for "the window to hide after the drop" 30 hidden
shot 05-hidden-after-drop

# --- 2: toward a closed port, the error box, and the window stays ---
settings "$(free_port)"
show_window
windows_before=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort)
before=$(visible_windows)
drop_files "$tmp/files/small.txt"
box_open() { (($(visible_windows) > before)); }
wait_for "the error box" 30 box_open
shot 06-error-box
box=""
for id in $(comm -13 <(echo "$windows_before") <(xdotool search --onlyvisible --pid "$app" | sort)); do
  name=$(xdotool getwindowname "$id" 2>/dev/null || true)
  echo "new window $id: '$name'"
  # Its caption is the application title, from the executable's name.
  [[ $name == vantrope ]] && box=$id
done
[[ -n $box ]] || fail "no new window is the error box"
xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
box_closed() { ! box_open; }
wait_for "the error box to close" 30 box_closed
shown || fail "the window hid after a failed drop"
grep -q 'connection 3' "$tmp/peer.log" && fail "something reached the receiver"

# --- 3: Esc cuts the transfer off; the receiver sees a reset ---
settings "$peer_port"
drop_files "$tmp/files/big.bin" "$tmp/files/small.txt"
wait_for "the content connection" 30 peer_said "connection 4: accepted"
xdotool windowfocus --sync "$main_window"
xdotool key --clearmodifiers Escape
reset_seen() { grep -qE '^connection 4: [0-9]+ bytes, reset$' "$tmp/peer.log"; }
wait_for "the receiver to see a reset" 30 reset_seen
shot 07-cancelled
shown || fail "the window hid after a cancel"
grep -q 'connection 5' "$tmp/peer.log" && fail "the rest of the drop was sent after the cancel"

# --- 4: Esc toward a Vantrope receiver leaves NAME.part there ---
mkdir -p "$tmp/peer-save"
"$cli" receive --port '' --dir "$tmp/peer-save" >"$tmp/cli.log" 2>&1 &
cli_pid=$!
pids+=("$cli_pid")
logs+=(cli.log)
cli_up() { grep -q '^listening on ' "$tmp/cli.log"; }
wait_for "vantrope-cli receive" 30 cli_up
cli_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$tmp/cli.log")
# Stopped, it reads nothing: the name waits in its socket, and the content fills the buffers.
kill -STOP "$cli_pid"
settings "$cli_port"
drop_files "$tmp/files/big.bin"
# Connections of the stopped receiver's port in one state (01: established), one line each:
# local address, remote address, queues. One awk over /proc/net/tcp{,6}: on a busy machine it lists
# thousands of sockets in TIME_WAIT, and a shell loop over them took longer than the wait.
cli_hex=$(printf '%04X' "$cli_port")
receiver_sockets() {
  awk -v port=":$cli_hex" -v state="$1" '$4 == state && index($2 $3, port) { print $2, $3, $5 }' \
    /proc/net/tcp /proc/net/tcp6
}
# The content connection, with more queued at the receiver than any name line (a name is at most
# a few hundred bytes). Not much more: a socket nobody reads may never open its window wide.
content_queued() {
  local local_address queues
  while read -r local_address _ queues; do
    [[ $local_address == *":$cli_hex" ]] && (($((16#${queues#*:})) > 4096)) && return 0
  done < <(receiver_sockets 01)
  return 1
}
if ! (wait_for "the content queued at the stopped receiver" 30 content_queued); then
  echo "connections of port $cli_port (local address, remote address, state, queues):"
  awk -v port=":$cli_hex" 'index($2 $3, port) { print $2, $3, $4, $5 }' /proc/net/tcp /proc/net/tcp6
  for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    echo "window $id: '$(xdotool getwindowname "$id")'"
  done
  fail "timed out waiting for the content queued at the stopped receiver"
fi
xdotool windowfocus --sync "$main_window"
xdotool key --clearmodifiers Escape
# The sender's side of the content connection is gone once the cancel has reset it.
sender_gone() {
  local remote_address
  while read -r _ remote_address _; do
    [[ $remote_address == *":$cli_hex" ]] && return 1
  done < <(receiver_sockets 01)
  return 0
}
wait_for "the sender's content connection to end after Esc" 30 sender_gone
kill -CONT "$cli_pid"
cli_told() { grep -q '^incomplete big.bin: ' "$tmp/cli.log"; }
wait_for "vantrope-cli to report the cut-off file" 30 cli_told
grep '^incomplete big.bin: ' "$tmp/cli.log"
[[ -f $tmp/peer-save/big.bin.part ]] || fail "no big.bin.part at the receiver"
[[ -e $tmp/peer-save/big.bin ]] && fail "the cut-off file shows as big.bin at the receiver"
shown || fail "the window hid after a cancel"

kill "$app"
wait "$app" 2>/dev/null || true
echo "PASS"
