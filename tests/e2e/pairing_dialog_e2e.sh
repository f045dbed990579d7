#!/usr/bin/env bash
# Pairing through the tray program's dialog, with vantrope-cli as the other machine: the real
# program under Xvfb and openbox, with the stand-in StatusNotifierItem tray and notification
# service of sni.py on a private session bus. Each side has its own home and XDG folders; the
# program is reached at 127.0.0.1, and the machines that pair or send come from 127.0.0.2 and up.
#
# A pairing request is refused while the program does not take them; once 「ペアリングを受け付ける」
# is chosen in the tray menu, the program's dialog shows the code vantrope-cli prints. The dialog's
# 「一致しません」, or a "n" typed to vantrope-cli while the dialog says yes, stores nothing on
# either side; 「コードが一致します」 and "y" pair both sides, each keeping the other's fingerprint.
# Then vantrope-cli's file goes over the private link and is stored under its name, and a plaintext
# transfer from the paired machine's address is refused while one from another machine is stored.
# Last, the program's user asks a third machine to pair from the settings dialog's peers list: the
# same dialog shows the code that machine's vantrope-cli shows, both keep the other's pin, the
# tray's 送信先 marks that peer, now the destination, as paired, and a file picked in the chooser
# goes to it over the link and is told as sent to it by name.
# Usage: pairing_dialog_e2e.sh PATH/TO/vantrope PATH/TO/vantrope-cli ARTEFACT_DIR
set -euo pipefail

program=$1
cli_program=$2
artefacts=$3
here=$(cd "$(dirname "$0")" && pwd)
# A call to the item that hangs fails the test instead of stalling it.
sni=(timeout 20 /usr/bin/python3 "$here/sni.py")

for tool in Xvfb openbox xdotool xprop dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done
source "$here/private_bus.sh" "$@"

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"
# An answer written to a vantrope-cli that has already ended fails the write, not the script.
trap '' PIPE

# --- the two machines' own folders ---

app_home=$tmp/app-home
cli_home=$tmp/cli-home
mkdir -p "$app_home" "$cli_home"
app_pins=$app_home/data/vantrope/paired-peers.json
cli_pins=$cli_home/data/vantrope/paired-peers.json
home_env() { echo "HOME=$1" "XDG_DATA_HOME=$1/data" "XDG_CONFIG_HOME=$1/config" "XDG_STATE_HOME=$1/state"; }

# vantrope-cli on the other machine, with its own folders. One that hangs fails the test instead
# of holding up its clean-up.
cli() {
  # shellcheck disable=SC2046 # one word per assignment
  timeout 120 env $(home_env "$cli_home") "$cli_program" "$@"
}
# The fingerprint of the identity kept under the home $1, as hex digits alone.
fingerprint_of() {
  # shellcheck disable=SC2046
  timeout 60 env $(home_env "$1") "$cli_program" identity | sed -n 's/^fingerprint: //p' | tr -dc '0-9A-Fa-f' |
    tr 'A-F' 'a-f'
}
# The paired peers kept in the file $1, one "FINGERPRINT ADDRESS" line each (the fingerprint as
# hex digits alone); nothing when the file is not there.
pins_in() {
  [[ -f $1 ]] || return 0
  /usr/bin/python3 -c '
import json, re, sys
for peer in json.load(open(sys.argv[1]))["peers"]:
    print(re.sub("[^0-9a-f]", "", peer["fingerprint"].lower()), peer.get("address", ""))
' "$1"
}
expect_no_pins() {
  local pins
  pins=$(pins_in "$app_pins")
  [[ -z $pins ]] || fail "the program keeps a pin after $1: $pins"
  pins=$(pins_in "$cli_pins")
  [[ -z $pins ]] || fail "vantrope-cli keeps a pin after $1: $pins"
}

# --- the desktop and the program ---

logs+=(sni.log)
start_xvfb
start_window_manager
/usr/bin/python3 "$here/sni.py" host "$tmp/notes.log" 2>>"$tmp/sni.log" &
pids+=($!)
logs+=(notes.log)
host_ready() { grep -q '"ready"' "$tmp/notes.log" 2>/dev/null; }
wait_for "the stand-in tray host" 30 host_ready
prepare_app
# The machine the program asks to pair from its settings dialog, saved as its peer "desk".
desk_home=$tmp/desk-home
desk_pins=$desk_home/data/vantrope/paired-peers.json
mkdir -p "$desk_home" "$tmp/desk-in"
desk_port=$((port + 1))
while port_in_use "$desk_port"; do desk_port=$((desk_port + 1)); done
printf '[Peers]\nCount=1\nName1=desk\nHost1=127.0.0.7\nPort1=%s\n' "$desk_port" >>"$tmp/app/vantrope.ini"
# shellcheck disable=SC2046
start_app QT_QPA_PLATFORM=xcb $(home_env "$app_home")
registered() { grep -q '"event": "item"' "$tmp/notes.log"; }
wait_for "the item to register" 30 registered
service=$(grep '"event": "item"' "$tmp/notes.log" | head -n1 |
  /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["service"])')
echo "item $service; listening on $port"

# How many notifications so far hold the text $1, in their summary or body.
notes_with() {
  /usr/bin/python3 -c '
import json, sys
count = 0
for line in open(sys.argv[1], encoding="utf-8"):
    note = json.loads(line)
    if note["event"] == "notify" and sys.argv[2] in note["summary"] + "\n" + note["body"]:
        count += 1
print(count)
' "$tmp/notes.log" "$1"
}
more_notes_with() { (($(notes_with "$1") > $2)); }
# Waits for one more notification holding the text $2 than the $3 there were; $1 says what for.
wait_for_note() { wait_for "$1" 30 more_notes_with "$2" "$3"; }

# The user chooses 「ペアリングを受け付ける」 in the tray menu. Each failed request is told in a
# warning that stays up for a while, which a later message waits for; the requests that follow
# one another therefore share one choice.
allow_pairing() {
  local text="これから 2 分間、ほかの端末からのペアリングを受け付けます" before
  before=$(notes_with "$text")
  "${sni[@]}" click "$service" 'ペアリングを受け付ける'
  wait_for_note "the program to take pairing requests" "$text" "$before"
}

# --- a pairing started by vantrope-cli, answered in the program's dialog ---

pairing_dialog() { xdotool search --onlyvisible --name '^ペアリングの確認 ' 2>/dev/null | head -n1; }
dialog_open() { [[ -n $(pairing_dialog) ]]; }
dialog_closed() { ! dialog_open; }
running() { kill -0 "$1" 2>/dev/null; }
ended_pid() { ! running "$1"; }

# The user presses a button of the dialog $1 with the keyboard: the focus starts on 「一致しません」,
# so that a stray key trusts nothing, and Tab moves it to 「コードが一致します」.
press_in_dialog() {
  local dialog=$1 answer=$2
  xdotool windowactivate --sync "$dialog"
  focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$dialog" ]]; }
  wait_for "the pairing dialog to have the focus" 30 focused
  if [[ $answer == match ]]; then
    xdotool key --clearmodifiers Tab space
  else
    xdotool key --clearmodifiers space
  fi
  wait_for "the pairing dialog to close" 30 dialog_closed
}

# vantrope-cli pair from the address $1; the program's user answers $2 (match or no-match) in
# the dialog, then vantrope-cli's user types $3. Leaves the exit status in pair_status and the
# output in $tmp/pair.out and $tmp/pair.err.
pair_from_cli() {
  local source=$1 dialog_answer=$2 cli_answer=$3
  rm -f "$tmp/pair.in" "$tmp/pair.out" "$tmp/pair.err"
  mkfifo "$tmp/pair.in"
  cli pair --host 127.0.0.1 --port "$port" --source "$source" \
    <"$tmp/pair.in" >"$tmp/pair.out" 2>"$tmp/pair.err" &
  local pairing=$!
  pids+=("$pairing")
  local answers
  exec {answers}>"$tmp/pair.in"
  code_shown() { grep -q '^code: ' "$tmp/pair.out"; }
  wait_for "vantrope-cli to show the code" 30 code_shown
  local code dialog title
  code=$(sed -n 's/^code: //p' "$tmp/pair.out")
  [[ $code =~ ^[0-9]{3}\ [0-9]{3}$ ]] || fail "vantrope-cli shows the code \"$code\""
  grep -qxF 'Do the codes match? [y/N]' "$tmp/pair.out" || fail "vantrope-cli does not ask: $(cat "$tmp/pair.out")"
  wait_for "the pairing dialog" 30 dialog_open
  dialog=$(pairing_dialog)
  title=$(xdotool getwindowname "$dialog")
  [[ $title == "ペアリングの確認 ($code)" ]] || fail "the dialog is \"$title\" while vantrope-cli shows $code"
  shot "dialog-$source"
  press_in_dialog "$dialog" "$dialog_answer"
  printf '%s\n' "$cli_answer" >&"$answers" 2>/dev/null || true
  exec {answers}>&-
  wait_for "vantrope-cli pair to end" 90 ended_pid "$pairing"
  pair_status=0
  wait "$pairing" || pair_status=$?
}

# vantrope-cli pair is refused while the program does not take pairing requests.
refused_while_not_allowed() {
  local status=0
  cli pair --host 127.0.0.1 --port "$port" --source 127.0.0.2 </dev/null >"$tmp/pair.out" \
    2>"$tmp/pair.err" || status=$?
  ((status == 1)) || fail "vantrope-cli pair ended with $status while pairing is not taken"
  grep -q 'takes no pairing request' "$tmp/pair.err" ||
    fail "vantrope-cli pair says: $(cat "$tmp/pair.err")"
  grep -q '^code: ' "$tmp/pair.out" && fail "a code was shown while pairing is not taken"
  expect_no_pins "a refused request"
}

# One side says the codes differ: vantrope-cli fails, the program says so, nothing is kept.
not_paired_when() {
  local source=$1 dialog_answer=$2 cli_answer=$3
  local text="とのペアリングは成立しませんでした" before
  before=$(notes_with "$text")
  pair_from_cli "$source" "$dialog_answer" "$cli_answer"
  ((pair_status == 1)) ||
    fail "vantrope-cli pair ended with $pair_status after $dialog_answer / $cli_answer: $(cat "$tmp/pair.out")"
  grep -q '^vantrope-cli pair: not paired: ' "$tmp/pair.err" ||
    fail "vantrope-cli pair says: $(cat "$tmp/pair.err")"
  grep -q '^paired with ' "$tmp/pair.out" && fail "vantrope-cli says paired after $dialog_answer / $cli_answer"
  wait_for_note "the program to tell the pairing failed" "$text" "$before"
  expect_no_pins "$dialog_answer in the dialog and $cli_answer to vantrope-cli"
}

# Both users confirm: both sides say paired and keep each other's fingerprint.
paired_from_cli() {
  local source=$1 app_fingerprint cli_fingerprint
  app_fingerprint=$(fingerprint_of "$app_home")
  cli_fingerprint=$(fingerprint_of "$cli_home")
  [[ -n $app_fingerprint && -n $cli_fingerprint ]] || fail "no identities to compare"
  local text="とペアリングしました" before
  before=$(notes_with "$text")
  pair_from_cli "$source" match y
  ((pair_status == 0)) || fail "vantrope-cli pair ended with $pair_status: $(cat "$tmp/pair.err")"
  local line
  line=$(grep '^paired with ' "$tmp/pair.out") || fail "vantrope-cli says: $(cat "$tmp/pair.out")"
  [[ $(tr -dc '0-9A-Fa-f' <<<"${line##*(}" | tr 'A-F' 'a-f') == "$app_fingerprint" ]] ||
    fail "vantrope-cli paired with another identity: $line"
  wait_for_note "the program to tell it paired" "$text" "$before"
  [[ $(pins_in "$app_pins") == "$cli_fingerprint $source" ]] ||
    fail "the program keeps $(pins_in "$app_pins"), not $cli_fingerprint $source"
  [[ $(pins_in "$cli_pins") == "$app_fingerprint 127.0.0.1" ]] ||
    fail "vantrope-cli keeps $(pins_in "$cli_pins"), not $app_fingerprint 127.0.0.1"
}

# --- a pairing the program's user asks for in the settings dialog ---

settings_dialog() { xdotool search --onlyvisible --name '^パラメタ設定$' 2>/dev/null | head -n1; }
settings_open() { [[ -n $(settings_dialog) ]]; }
settings_closed() { ! settings_open; }

# The program's user opens 設定, chooses "desk" in the peers list and presses ペアリング...; the
# desk's vantrope-cli receive --pairing shows the code the program's dialog shows, and both users
# confirm. Both keep each other's pin, the settings dialog's close makes desk the destination,
# and the tray's 送信先 marks it paired.
paired_from_window() {
  local app_fingerprint desk_fingerprint
  app_fingerprint=$(fingerprint_of "$app_home")
  desk_fingerprint=$(fingerprint_of "$desk_home")
  rm -f "$tmp/desk.in"
  mkfifo "$tmp/desk.in"
  # shellcheck disable=SC2046
  timeout 200 env $(home_env "$desk_home") "$cli_program" receive --port "$desk_port" \
    --dir "$tmp/desk-in" --pairing <"$tmp/desk.in" >"$tmp/desk.out" 2>"$tmp/desk.err" &
  local desk=$!
  pids+=("$desk")
  logs+=(desk.out desk.err)
  local answers
  exec {answers}>"$tmp/desk.in"
  desk_listening() { grep -q '^listening on ' "$tmp/desk.out"; }
  wait_for "the desk's receiver" 30 desk_listening

  "${sni[@]}" click "$service" '設定(_S)'
  wait_for "the settings dialog" 30 settings_open
  local settings
  settings=$(settings_dialog)
  xdotool windowactivate --sync "$settings"
  settings_focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$settings" ]]; }
  wait_for "the settings dialog to have the focus" 30 settings_focused
  # Alt+L goes to the list, which selects its row (desk), Enter chooses it as the destination,
  # Alt+P presses ペアリング...
  xdotool key --clearmodifiers alt+l Return alt+p
  request_shown() { grep -q '^pairing request from ' "$tmp/desk.out"; }
  wait_for "the desk to be asked" 30 request_shown
  local code dialog title
  code=$(sed -n 's/^pairing request from .*: code //p' "$tmp/desk.out")
  [[ $code =~ ^[0-9]{3}\ [0-9]{3}$ ]] || fail "the desk shows \"$(cat "$tmp/desk.out")\""
  wait_for "the pairing dialog over the settings" 30 dialog_open
  dialog=$(pairing_dialog)
  title=$(xdotool getwindowname "$dialog")
  [[ $title == "ペアリングの確認 ($code)" ]] || fail "the dialog is \"$title\" while the desk shows $code"
  shot asked-from-window
  local text="とペアリングしました" before
  before=$(notes_with "$text")
  printf 'y\n' >&"$answers"
  press_in_dialog "$dialog" match
  desk_paired() { grep -q '^paired with ' "$tmp/desk.out"; }
  wait_for "the desk to say paired" 30 desk_paired
  wait_for_note "the program to tell it paired" "$text" "$before"
  grep -q "^$desk_fingerprint 127.0.0.7\$" <<<"$(pins_in "$app_pins")" ||
    fail "the program keeps $(pins_in "$app_pins"), not $desk_fingerprint 127.0.0.7"
  [[ $(pins_in "$desk_pins" | cut -d' ' -f1) == "$app_fingerprint" ]] ||
    fail "the desk keeps $(pins_in "$desk_pins"), not $app_fingerprint"

  # Closing the dialog keeps the chosen row as the destination; 送信先 shows it paired.
  xdotool windowactivate --sync "$settings"
  wait_for "the settings dialog to have the focus again" 30 settings_focused
  xdotool key --clearmodifiers alt+F4
  wait_for "the settings dialog to close" 30 settings_closed
  desk_destination() {
    grep -qE "^RemotoHost=127\.0\.0\.7"$'\r?$' "$tmp/app/vantrope.ini" &&
      grep -qE "^RemotoPort=$desk_port"$'\r?$' "$tmp/app/vantrope.ini"
  }
  wait_for "desk as the destination" 30 desk_destination
  local menu
  menu=$("${sni[@]}" submenu "$service" 送信先)
  [[ $menu == *"{\"label\": \"🔒 desk 127.0.0.7:$desk_port\", \"checked\": true}"* ]] ||
    fail "desk is not shown paired and current under 送信先: $menu"
  exec {answers}>&-

  # The next file the program's user picks goes to desk, over the link, and is told by name.
  head -c 200000 /dev/urandom >"$tmp/to-desk.bin"
  chooser() { xdotool search --onlyvisible --name '^送信するファイル$' 2>/dev/null | head -n1; }
  chooser_open() { [[ -n $(chooser) ]]; }
  chooser_closed() { ! chooser_open; }
  text="desk に 1 件 (200.0 kB) を送信しました"
  before=$(notes_with "$text")
  "${sni[@]}" click "$service" ファイルを送信...
  wait_for "the file chooser" 30 chooser_open
  xdotool windowactivate --sync "$(chooser)"
  xdotool type --clearmodifiers "$tmp/to-desk.bin"
  xdotool key --clearmodifiers Return
  wait_for "the chooser to close" 30 chooser_closed
  wait_for "the chosen file at desk" 30 cmp -s "$tmp/to-desk.bin" "$tmp/desk-in/to-desk.bin"
  over_link() { grep -q '^received .*to-desk.bin (200000 bytes) from ' "$tmp/desk.out"; }
  wait_for "desk to tell it came over the link" 30 over_link
  wait_for_note "the program to tell it sent to desk" "$text" "$before"
  kill "$desk" 2>/dev/null || true
  wait "$desk" 2>/dev/null || true
}

# --- after pairing: the link, and no plaintext from the paired address ---

# One file on the plaintext wire from the address $1: the name line, close, then the content.
send_raw_from() {
  /usr/bin/python3 - "$1" "$port" "$2" "$3" <<'SENDER'
import socket, sys
source, port, name, content = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
for data in (name.encode() + b"\r\n", content.encode()):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30, source_address=(source, 0)) as s:
            s.sendall(data)
    except OSError:
        pass  # a refused connection is reset; what the receiver kept is checked afterwards
SENDER
}

sent_over_link() {
  local source=$1
  mkdir -p "$tmp/files"
  head -c 300000 /dev/urandom >"$tmp/files/linked.bin"
  cli send --host 127.0.0.1 --port "$port" --source "$source" "$tmp/files/linked.bin" \
    >"$tmp/send.out" 2>"$tmp/send.err" || fail "vantrope-cli send failed: $(cat "$tmp/send.err")"
  grep -qxF 'sent linked.bin (300000 bytes), stored as linked.bin' "$tmp/send.out" ||
    fail "vantrope-cli send says: $(cat "$tmp/send.out")"
  cmp "$tmp/files/linked.bin" "$tmp/save/linked.bin" || fail "the file arrived otherwise"
}

plaintext_refused_from() {
  local source=$1 other=$2
  local text="のアドレスを使っています" before
  before=$(notes_with "$text")
  send_raw_from "$source" plain-from-paired.txt "not to be kept"
  wait_for_note "the program to tell of the plaintext from the paired address" "$text" "$before"
  # A machine that is not paired still speaks the plaintext wire; its file, sent after the
  # refused one, shows the refused one is not on its way.
  send_raw_from "$other" plain-from-other.txt "kept"
  stored() { [[ $(cat "$tmp/save/plain-from-other.txt" 2>/dev/null) == kept ]]; }
  wait_for "the plaintext file from $other" 30 stored
  [[ ! -e $tmp/save/plain-from-paired.txt && ! -e $tmp/save/plain-from-paired.txt.part ]] ||
    fail "plaintext from the paired address was stored: $(ls "$tmp/save")"
}

refused_while_not_allowed
# Taken for two minutes, which the three requests that follow stay well within.
allow_pairing
not_paired_when 127.0.0.3 no-match y
not_paired_when 127.0.0.4 match n
paired_from_cli 127.0.0.2
sent_over_link 127.0.0.2
plaintext_refused_from 127.0.0.2 127.0.0.5
paired_from_window
shot done
"${sni[@]}" click "$service" '終了(_X)'
expect_clean_end "the menu's 終了"
echo "PASS"
