#!/usr/bin/env bash
# The real program under Xvfb with a window manager but no tray of any kind (no XEmbed tray, no
# session bus): the main window is shown at start, Ctrl+H minimizes it instead of hiding it, and
# a received file still lands. An XEmbed tray that starts later gets the icon and Ctrl+H hides
# the window into it; when the tray goes, the window comes back; closing it ends the program.
# Usage: notray_e2e.sh PATH/TO/vantrope ARTEFACT_DIR
set -euo pipefail

program=$1
artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb openbox wmctrl trayer; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"

start_xvfb
start_window_manager

prepare_app
start_app -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb

main_window() { xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null | head -n1; }
shown() { [[ -n $(main_window) ]]; }
wait_for "the main window at start" 30 shown
window=$(main_window)
shot 01-started

# --- Ctrl+H minimizes: the window manager iconifies it ---
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+h
iconic() { xprop -id "$window" WM_STATE 2>/dev/null | grep -qi 'Iconic'; }
wait_for "the window to be minimized after Ctrl+H" 30 iconic
shot 02-minimized

# --- a file still arrives and the folder opens ---
send_raw "notray.txt" "no tray needed"
received() { [[ $(cat "$tmp/save/notray.txt" 2>/dev/null) == "no tray needed" ]]; }
wait_for "the received file" 30 received
opened() { grep -qxF "$tmp/save" "$tmp/xdg-open.log" 2>/dev/null; }
wait_for "xdg-open with the save folder" 30 opened

# --- the window comes back from the window manager ---
wmctrl -i -a "$window"
wait_for "the window to be restored" 30 shown

# --- a tray that starts later gets the icon, and Ctrl+H hides the window into it ---
trayer --edge top --align right --widthtype pixel --width 96 --height 32 \
  --transparent false --tint 0x808080 --SetDockType true >"$tmp/trayer.log" 2>&1 &
trayer=$!
pids+=("$trayer")
logs+=(trayer.log)
panel_id() { xdotool search --classname '^panel$' 2>/dev/null | head -n1; }
has_icon() {
  local panel
  panel=$(panel_id)
  [[ -n $panel ]] && xwininfo -tree -id "$panel" | grep -q '("vantrope"'
}
wait_for "the tray icon after the tray started" 30 has_icon
shot 03-tray-later
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+h
withdrawn() { ! shown && ! iconic; }
wait_for "the window to hide into the tray after Ctrl+H" 30 withdrawn

# --- the tray goes: the window comes back; closing it ends the program ---
kill "$trayer"
wait "$trayer" 2>/dev/null || true
wait_for "the window after the tray went away" 30 shown
wmctrl -i -c "$window"
expect_clean_end "closing the window"
echo "PASS"
