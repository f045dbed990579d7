#!/usr/bin/env bash
# The real program under Xvfb with a window manager but no tray of any kind (no XEmbed tray, no
# session bus): the main window is shown at start, Ctrl+H minimizes it instead of hiding it, a
# received file still lands, and closing the window ends the program.
# Usage: notray_e2e.sh PATH/TO/vantrope ARTEFACT_DIR
set -euo pipefail

program=$1
artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb openbox wmctrl; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"

start_xvfb
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
logs+=(openbox.log)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for "the window manager" 10 wm_running

prepare_app
start_app -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb

main_window() { xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null | head -n1; }
shown() { [[ -n $(main_window) ]]; }
wait_for "the main window at start" 10 shown
window=$(main_window)
shot 01-started

# --- Ctrl+H minimizes: the window manager iconifies it ---
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+h
iconic() { xprop -id "$window" WM_STATE 2>/dev/null | grep -qi 'Iconic'; }
wait_for "the window to be minimized after Ctrl+H" 10 iconic
shot 02-minimized

# --- a file still arrives and the folder opens ---
send_raw "notray.txt" "no tray needed"
received() { [[ $(cat "$tmp/save/notray.txt" 2>/dev/null) == "no tray needed" ]]; }
wait_for "the received file" 10 received
opened() { grep -qxF "$tmp/save" "$tmp/xdg-open.log" 2>/dev/null; }
wait_for "xdg-open with the save folder" 10 opened

# --- the window comes back from the window manager, and closing it ends the program ---
wmctrl -i -a "$window"
wait_for "the window to be restored" 10 shown
wmctrl -i -c "$window"
expect_clean_end "closing the window"
echo "PASS"
