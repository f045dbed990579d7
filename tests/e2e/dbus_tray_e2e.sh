#!/usr/bin/env bash
# The real program under Xvfb on a private session bus whose tray speaks StatusNotifierItem (a
# stand-in watcher and notification service, sni.py). The tray host starts after the program,
# whose window is shown until then and whose messages go to the notification service; the icon
# registers with its title, tooltip, icon and a menu of three items; Activate shows the window;
# a notification sent without a tray offers to open the save folder, and choosing that opens it;
# the menu's items show the window and open the settings; a burst of five files opens the save
# folder once and brings one notification naming the sender and the size, which offers to open the
# folder and opens the history when clicked, as without a tray; the tooltip says where
# the program receives; when the tray host goes away the window comes back,
# when it returns the icon registers again, and the menu's "終了" ends the program.
# Usage: dbus_tray_e2e.sh PATH/TO/vantrope ARTEFACT_DIR
set -euo pipefail

program=$1
artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)
# A call to the item that hangs fails the test instead of stalling it.
sni=(timeout 20 /usr/bin/python3 "$here/sni.py")
sni_host=(/usr/bin/python3 "$here/sni.py" host)

for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done
source "$here/private_bus.sh" "$@"

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"

# Starts sni.py host with the log $1 and the role $2.
start_host() {
  "${sni_host[@]}" "$tmp/$1" "$2" 2>>"$tmp/sni.log" &
  host=$!
  pids+=("$host")
  logs+=("$1")
  host_ready() { grep -q '"ready"' "$tmp/$1" 2>/dev/null; }
  wait_for "the stand-in tray host" 30 host_ready "$1"
}
logs+=(sni.log)
# Waits for the item to register with the host that logs into $1, and sets service to it.
await_item() {
  registered() { grep -q '"event": "item"' "$tmp/$1"; }
  wait_for "the item to register" 30 registered "$1"
  service=$(grep '"event": "item"' "$tmp/$1" | head -n1 |
    /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["service"])')
}

start_xvfb
prepare_app
main_window() { xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null | head -n1; }
shown() { [[ -n $(main_window) ]]; }
hidden() { ! shown; }

# --- no tray yet: the window is shown, and a file is told by the notification service ---
start_host notes.log notifications
start_app QT_QPA_PLATFORM=xcb
wait_for "the main window while there is no tray" 30 shown
send_raw "before-tray.txt" "no tray yet"
notified() { grep -q "\"summary\": \"$1\"" "$tmp/notes.log"; }
wait_for "the notification without a tray" 30 notified "127.0.0.1 から 1 件 (11 B) を受信しました"
note=$(grep '"event": "notify"' "$tmp/notes.log" | tail -n1)
/usr/bin/python3 -c '
import json, sys
note = json.loads(sys.argv[1])
assert note["body"] == "before-tray.txt", note
assert note["actions"][2:] == ["open-folder", "フォルダを開く"], note
' "$note" || fail "the notification without a tray is $note"
openings() { grep -cxF "$tmp/save" "$tmp/xdg-open.log" || true; }
opened_twice() { (($(openings) == 2)); }
"${sni[@]}" invoke "$(/usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])["id"])' "$note")" open-folder
wait_for "the save folder opened by the notification's action" 30 opened_twice

# --- a tray host that starts later gets the icon ---
start_host host.log watcher
await_item host.log
echo "item $service; listening on $port"
shown || fail "the window went away when the tray came"
xdotool windowfocus --sync "$(main_window)"
xdotool key --clearmodifiers ctrl+h
wait_for "the main window to hide into the tray after Ctrl+H" 30 hidden

props=$("${sni[@]}" props "$service")
echo "properties: $props"
expected='{"title": "vantrope", "tooltip": "Vantrope: ポート '"$port"' で受信中 (保存先 '"$tmp/save"')\n送信先: 127.0.0.1 (ポート '"$port"')", "icon": true, "menu": ["表示", "ファイルを送信...", "フォルダを送信...", "送信先", "履歴(_R)", "ペアリングを受け付ける", "設定(_S)", "終了(_X)"]}'
[[ $props == "$expected" ]] || fail "the item's properties are $props, not $expected"

# --- Activate shows the window, hiding hides it, the menu's "表示" shows it ---
"${sni[@]}" activate "$service"
wait_for "the main window after Activate" 30 shown
shot 01-activated
xdotool windowfocus --sync "$(main_window)"
xdotool key --clearmodifiers ctrl+h
wait_for "the main window to hide after Ctrl+H" 30 hidden
"${sni[@]}" click "$service" '表示'
wait_for "the main window after the menu's 表示" 30 shown

# --- the menu's "設定" opens the settings dialog ---
settings_dialog() { xdotool search --onlyvisible --name '^パラメタ設定$' 2>/dev/null | head -n1; }
dialog_open() { [[ -n $(settings_dialog) ]]; }
dialog_closed() { ! dialog_open; }
"${sni[@]}" click "$service" '設定(_S)'
wait_for "the settings dialog after the menu's 設定" 30 dialog_open
shot 02-settings
eval "$(xdotool getwindowgeometry --shell "$(settings_dialog)")"
xdotool mousemove --sync $((X + 293)) $((Y + 254)) click 1 # its "設定" button
wait_for "the settings dialog to close" 30 dialog_closed

# --- a burst of five files: one folder opening, one notification ---
for i in 1 2 3 4 5; do
  send_raw "burst-$i.txt" "file $i"
done
all_received() { [[ $(cat "$tmp/save/burst-5.txt" 2>/dev/null) == "file 5" ]]; }
wait_for "the five files" 30 all_received
wait_for "the notification from the tray" 30 notified "127.0.0.1 から 5 件 (30 B) を受信しました"
# The burst ends when it has been quiet for a few seconds; the file after that pause would have
# been told by now in a second message.
sleep 1
notes=$(grep -c '"event": "notify"' "$tmp/notes.log")
((notes == 2)) || fail "$((notes - 1)) notifications for one burst"
grep '"event": "notify"' "$tmp/notes.log" | tail -n1 | /usr/bin/python3 -c '
import json, sys
note = json.load(sys.stdin)
assert note["summary"] == "127.0.0.1 から 5 件 (30 B) を受信しました", note
assert note["body"].split("\n") == ["burst-%d.txt" % i for i in range(1, 6)], note
' || fail "the notification does not tell the five files"
# The one before the tray came, its notification's action, and one for the burst.
(($(openings) == 3)) || fail "the save folder was opened $(($(openings) - 2)) times for one burst"

# --- with the StatusNotifierItem tray too, the notification carries its actions ---
note=$(grep '"event": "notify"' "$tmp/notes.log" | tail -n1)
/usr/bin/python3 -c '
import json, sys
note = json.loads(sys.argv[1])
assert note["actions"] == ["default", "表示", "open-folder", "フォルダを開く"], note
' "$note" || fail "the notification from the tray carries no actions: $note"
# Its folder action is the one tried above without a tray; a notification takes one choice.
note_id=$(/usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])["id"])' "$note")
history_window() { xdotool search --onlyvisible --name '^履歴$' 2>/dev/null | head -n1; }
history_shown() { [[ -n $(history_window) ]]; }
"${sni[@]}" invoke "$note_id" default
wait_for "the history after a click on the tray notification" 30 history_shown
shot 03-history-from-notification

# --- the tray host goes: the window comes back; it returns: the icon registers again ---
kill "$host"
wait "$host" 2>/dev/null || true
wait_for "the main window after the tray went away" 30 shown
start_host host-again.log watcher
await_item host-again.log

# --- the menu's "終了" ends the program ---
"${sni[@]}" click "$service" '終了(_X)'
expect_clean_end "the menu's 終了"
echo "PASS"
