#!/usr/bin/env bash
# The real program under Xvfb on a private session bus whose tray speaks StatusNotifierItem (a
# stand-in watcher and notification service, sni.py): the icon registers with its title,
# tooltip, icon and a menu of three items; Activate shows the window; the menu's items show the
# window, open the settings and end the program; a burst of five files opens the save folder
# once and brings one notification.
# Usage: dbus_tray_e2e.sh PATH/TO/vantrope ARTEFACT_DIR
set -euo pipefail

program=$1
artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)
sni=(/usr/bin/python3 "$here/sni.py")

for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null ||
  { echo "SKIP: python3-dbus or python3-gi missing (scripts/deps installs them)"; exit 77; }

# The bus lives as long as this script: dbus-run-session ends it when the script returns.
if [[ -z ${VANTROPE_E2E_BUS:-} ]]; then
  exec env VANTROPE_E2E_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"

"${sni[@]}" host "$tmp/host.log" 2>"$tmp/sni.log" &
pids+=($!)
logs+=(host.log sni.log)
host_ready() { grep -q '"ready"' "$tmp/host.log" 2>/dev/null; }
wait_for "the stand-in tray host" 10 host_ready

start_xvfb
prepare_app
start_app QT_QPA_PLATFORM=xcb

registered() { grep -q '"event": "item"' "$tmp/host.log"; }
wait_for "the item to register" 10 registered
service=$(grep '"event": "item"' "$tmp/host.log" | head -n1 |
  /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["service"])')
echo "item $service; listening on $port"

main_window() { xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null | head -n1; }
shown() { [[ -n $(main_window) ]]; }
hidden() { ! shown; }
! shown || fail "the main window is shown at start although there is a tray"

props=$("${sni[@]}" props "$service")
echo "properties: $props"
expected='{"title": "vantrope", "tooltip": "Vantrope", "icon": true, "menu": ["表示", "設定(_S)", "終了(_X)"]}'
[[ $props == "$expected" ]] || fail "the item's properties are $props, not $expected"

# --- Activate shows the window, hiding hides it, the menu's "表示" shows it ---
"${sni[@]}" activate "$service"
wait_for "the main window after Activate" 10 shown
shot 01-activated
xdotool windowfocus --sync "$(main_window)"
xdotool key --clearmodifiers ctrl+h
wait_for "the main window to hide after Ctrl+H" 10 hidden
"${sni[@]}" click "$service" '表示'
wait_for "the main window after the menu's 表示" 10 shown

# --- the menu's "設定" opens the settings dialog ---
settings_dialog() { xdotool search --onlyvisible --name '^パラメタ設定$' 2>/dev/null | head -n1; }
dialog_open() { [[ -n $(settings_dialog) ]]; }
dialog_closed() { ! dialog_open; }
"${sni[@]}" click "$service" '設定(_S)'
wait_for "the settings dialog after the menu's 設定" 10 dialog_open
shot 02-settings
eval "$(xdotool getwindowgeometry --shell "$(settings_dialog)")"
xdotool mousemove --sync $((X + 293)) $((Y + 254)) click 1 # its "設定" button
wait_for "the settings dialog to close" 10 dialog_closed

# --- a burst of five files: one folder opening, one notification ---
for i in 1 2 3 4 5; do
  send_raw "burst-$i.txt" "file $i"
done
all_received() { [[ $(cat "$tmp/save/burst-5.txt" 2>/dev/null) == "file 5" ]]; }
wait_for "the five files" 20 all_received
notified() { grep -q '"event": "notify"' "$tmp/host.log"; }
wait_for "the notification" 15 notified
# The burst ends when it has been quiet for a few seconds; the file after that pause would have
# been told by now in a second message.
sleep 1
notes=$(grep -c '"event": "notify"' "$tmp/host.log")
((notes == 1)) || fail "$notes notifications for one burst"
grep '"event": "notify"' "$tmp/host.log" | /usr/bin/python3 -c '
import json, sys
note = json.load(sys.stdin)
assert note["summary"] == "5 件のファイルを受信しました", note
assert note["body"].split("\n") == ["burst-%d.txt" % i for i in range(1, 6)], note
' || fail "the notification does not tell the five files"
openings=$(grep -cxF "$tmp/save" "$tmp/xdg-open.log" || true)
((openings == 1)) || fail "the save folder was opened $openings times for one burst"

# --- the menu's "終了" ends the program ---
"${sni[@]}" click "$service" '終了(_X)'
expect_clean_end "the menu's 終了"
echo "PASS"
