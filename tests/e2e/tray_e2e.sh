#!/usr/bin/env bash
# The real program under Xvfb with a tray host: the tray icon appears, a left press shows the
# window, a right press opens the pop-up menu, a file from a raw-socket peer lands in the save
# folder and the folder is opened, and Ctrl+X ends the program. The tray icon also takes presses
# while the settings dialog is open.
# Usage: tray_e2e.sh PATH/TO/vantrope ARTEFACT_DIR
set -euo pipefail

program=$1
artefacts=$2

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb not found (scripts/deps installs it)"
  exit 77
fi

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

# --- display and tray host ---
start_xvfb
start_tray_host

# --- the program in a folder of its own ---
prepare_app
# Without a session bus Qt uses the XEmbed tray that trayer hosts.
start_app -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb

# The icon is the program's window that trayer has embedded.
find_tray_icon
echo "tray icon $icon at $icon_x,$icon_y; listening on $port"

# xdotool matches names without regard to case, and the icon's window is named "vantrope".
main_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null); do
    [[ $((id)) -ne $((icon)) && $(xdotool getwindowname "$id") == Vantrope ]] && echo "$id"
  done | head -n1
}
shown() { [[ -n $(main_window) ]]; }
! shown || fail "the main window is shown at start"
shot 01-started

# --- a left press shows the window ---
press_on_icon 1
wait_for "the main window after a left press" 30 shown
xdotool mouseup 1
window=$(main_window)
shot 02-shown

# --- a right press opens the pop-up menu ---
visible_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
before=$(visible_windows)
press_on_icon 3
popup_open() { (($(visible_windows) > before)); }
wait_for "the pop-up menu after a right press" 30 popup_open
shot 03-popup
xdotool mouseup 3 key Escape
popup_closed() { ! popup_open; }
wait_for "the pop-up menu to close" 30 popup_closed

# --- the tray icon keeps working while the settings dialog is open ---
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+s
settings_dialog() { xdotool search --onlyvisible --name '^パラメタ設定$' 2>/dev/null | head -n1; }
dialog_open() { [[ -n $(settings_dialog) ]]; }
wait_for "the settings dialog after Ctrl+S" 30 dialog_open
dialog_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$(settings_dialog)" ]]; }
wait_for "the settings dialog to take the focus" 30 dialog_focused
# Right after the dialog took the focus, the first press is sometimes lost while the window
# system settles; a user would press again, and so does the test. A press that the dialog's
# modality blocks fails every try.
popup_over_dialog() {
  local try end
  for try in 1 2 3; do
    before=$(visible_windows)
    press_on_icon 3
    end=$((SECONDS + 4))
    while ((SECONDS < end)); do
      popup_open && return 0
      sleep 0.1
    done
    xdotool mouseup 3
  done
  return 1
}
popup_over_dialog || fail "no pop-up menu after three right presses while the settings dialog is open"
shot 04-popup-over-settings
xdotool mouseup 3 key Escape
wait_for "the pop-up menu to close" 30 popup_closed
eval "$(xdotool getwindowgeometry --shell "$(settings_dialog)")"
xdotool mousemove --sync $((X + 293)) $((Y + 254)) click 1 # its "設定" button
dialog_closed() { ! dialog_open; }
wait_for "the settings dialog to close" 30 dialog_closed

# --- a file from a raw-socket peer: name line, close, a second, content, close ---
exec 4<>"/dev/tcp/127.0.0.1/$port"
printf 'e2e-note.txt\r\n' >&4
exec 4>&-
sleep 1
exec 4<>"/dev/tcp/127.0.0.1/$port"
printf 'content from a raw peer\n' >&4
exec 4>&-
received() { [[ -f $tmp/save/e2e-note.txt && $(cat "$tmp/save/e2e-note.txt") == "content from a raw peer" ]]; }
wait_for "the received file" 30 received
opened() { grep -qxF "$tmp/save" "$tmp/xdg-open.log" 2>/dev/null; }
wait_for "xdg-open with the save folder" 30 opened

# --- Ctrl+X with the main window focused ends the program ---
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+x
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for "the program to end after Ctrl+X" 30 ended
status=0
wait "$app" || status=$?
((status == 0)) || fail "the program ended with status $status"
echo "PASS"
