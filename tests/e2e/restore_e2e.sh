#!/usr/bin/env bash
# The real program under Xvfb with a window manager (openbox) and an XEmbed tray host: once the
# window manager has minimized the main window, as its title bar's button does, each way of
# showing the window brings it back as a normal window: a left press on the tray icon, the tray
# menu's "表示", and a second start of the program.
# Usage: restore_e2e.sh PATH/TO/vantrope ARTEFACT_DIR
set -euo pipefail

program=$1
artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb openbox trayer xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"

start_xvfb
start_window_manager
start_tray_host

prepare_app
start_app -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb

find_tray_icon

# xdotool matches names without regard to case, and the icon's window is named "vantrope".
main_window() {
  local id
  for id in $(xdotool search --name '^Vantrope$' 2>/dev/null); do
    [[ $((id)) -ne $((icon)) && $(xdotool getwindowname "$id") == Vantrope ]] &&
      xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' && echo "$id"
  done | head -n1
}
window_state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
normal() { [[ $(window_state) == Normal ]] && xwininfo -id "$window" | grep -q 'IsViewable'; }
iconic() { [[ $(window_state) == Iconic ]]; }

press_on_icon 1
has_window() { [[ -n $(main_window) ]]; }
wait_for "the main window after a left press" 20 has_window
xdotool mouseup 1
window=$(main_window)
wait_for "the main window to be a normal window" 20 normal
shot 01-shown

# The window manager iconifies the window: the request its title bar's button makes.
minimize() {
  xdotool windowminimize --sync "$window"
  wait_for "the window to be minimized" 20 iconic
}

visible_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort; }

# --- a left press on the tray icon ---
minimize
shot 02-minimized
# Right after the window manager has iconified the window, a press on the icon is sometimes lost
# while the window system settles; a user presses again, and so does the test.
press_until() {
  local button=$1 check=$2 try end
  for try in 1 2 3 4 5; do
    press_on_icon "$button"
    end=$((SECONDS + 6))
    while ((SECONDS < end)); do
      if "$check"; then
        xdotool mouseup "$button"
        return 0
      fi
      sleep 0.1
    done
    xdotool mouseup "$button"
  done
  return 1
}
press_until 1 normal || fail "the window did not come back after five left presses on the icon"
shot 03-back-from-icon

# --- the tray menu's "表示", its first item ---
minimize
before=$(visible_windows)
# The button is held until the menu is up, as a hand does.
menu() { comm -13 <(echo "$before") <(visible_windows) | head -n1; }
menu_open() { [[ -n $(menu) ]]; }
press_until 3 menu_open || fail "no tray menu after five right presses"
shot 04-menu
eval "$(xdotool getwindowgeometry --shell "$(menu)")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 12)) click 1
wait_for "the window to come back after the menu's 表示" 20 normal
shot 05-back-from-menu

# --- a second start hands over to the running copy and ends ---
minimize
logs+=(second.log)
(cd "$tmp/app" && exec env -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb PATH="$tmp/bin:$PATH" \
  ./vantrope) >"$tmp/second.log" 2>&1 || fail "the second start ended with status $?"
wait_for "the window to come back after a second start" 20 normal
shot 06-back-from-second-start

kill "$app"
wait "$app" 2>/dev/null || true
echo "PASS"
