#!/usr/bin/env bash
# The real tray program among installations found with real mDNS: it runs in one network
# namespace (see namespaces.sh) under Xvfb, with sni.py as its tray on a session bus, both in the
# root namespace and reached through their socket files; vantrope-cli runs in the other. There
# it is found by its Name on the port it listens on and sent to by that name; it lists a receiver
# announced there under 送信先, which chosen becomes the destination of the settings file and
# the tooltip; a file picked in the chooser from the tray menu goes there whole and is told in a
# notification; and the receiver, stopped, leaves the submenu.
# Usage: tray_discovery_e2e.sh PATH/TO/vantrope PATH/TO/vantrope-cli ARTEFACT_DIR
set -euo pipefail

program=$1
cli=$2
artefacts=$3
here=$(cd "$(dirname "$0")" && pwd)
# A call to the item that hangs fails the test instead of stalling it.
sni=(timeout 20 /usr/bin/python3 "$here/sni.py")

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null ||
  { echo "SKIP: python3-dbus or python3-gi missing (scripts/deps installs them)"; exit 77; }
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"
source "$here/namespaces.sh"

for ns in "$ns_a" "$ns_b"; do start_bus "$ns"; done
for ns in "$ns_a" "$ns_b"; do start_avahi "$ns"; done

# The session bus of the desktop, on a socket file that the program's namespace reaches too.
bus_config session "$tmp/session-bus" >"$tmp/session-bus.conf"
dbus-daemon --config-file="$tmp/session-bus.conf" --nofork --nopidfile >"$tmp/session-bus.log" 2>&1 &
pids+=($!)
logs+=(session-bus.log)
wait_for "the session bus" 20 test -S "$tmp/session-bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/session-bus"

start_xvfb
/usr/bin/python3 "$here/sni.py" host "$tmp/host.log" 2>>"$tmp/sni.log" &
pids+=($!)
logs+=(host.log sni.log)
host_ready() { grep -q '"ready"' "$tmp/host.log" 2>/dev/null; }
wait_for "the stand-in tray host" 30 host_ready

# The program, with its settings beside it: receiving on $port into $tmp/save as alpha, sending
# to itself until a destination is chosen.
prepare_app
printf '[Options]\nName=alpha\n' >>"$tmp/app/vantrope.ini"
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"
printf 'from beta to alpha\n' >"$tmp/to-alpha.txt"
head -c 100000 /dev/urandom >"$tmp/chosen.bin"
beta_port=50001
beta_item="beta (検出) ${address[$ns_b]}:$beta_port"

# Both start at once; each side's finding of the other is timed.
(in_ns "$ns_a" env HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" QT_QPA_PLATFORM=xcb PATH="$tmp/bin:$PATH" "$tmp/app/vantrope") \
  >"$tmp/app.log" 2>&1 &
app=$!
pids+=("$app")
start_receiver "$ns_b" beta beta.out "$beta_port"
beta=$receiver
started=$EPOCHREALTIME
elapsed_ms() { echo "$(((${EPOCHREALTIME/./} - ${started/./}) / 1000))"; }

registered() { grep -q '"event": "item"' "$tmp/host.log"; }
wait_for "the item to register" 30 registered
service=$(grep '"event": "item"' "$tmp/host.log" | head -n1 |
  /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["service"])')
# The entries under 送信先 as JSON; a check on them fails where the menu could not be read.
destinations() { "${sni[@]}" submenu "$service" 送信先; }
offers_beta() { local menu && menu=$(destinations) && [[ $menu == *"\"label\": \"$beta_item\""* ]]; }
offers_no_beta() { local menu && menu=$(destinations) && [[ $menu != *"beta (検出)"* ]]; }

(wait_for "beta under 送信先" 30 offers_beta && elapsed_ms >"$tmp/a.ms") &
finder_a=$!
(wait_for "alpha from the other namespace" 30 lists "$ns_b" alpha && elapsed_ms >"$tmp/b.ms") &
finder_b=$!
wait "$finder_a"
wait "$finder_b"
echo "found each other after: the tray program $(<"$tmp/a.ms") ms (its menu polled)," \
  "vantrope-cli $(<"$tmp/b.ms") ms (polled with --wait 1)" | tee "$artefacts/found_after.txt"

# --- found by its name, on the port it listens on, and sent to by that name ---
(in_ns "$ns_a" grep -qiE " 0+:$(printf '%04X' "$port") 0+:0000 0A " /proc/net/tcp /proc/net/tcp6) ||
  fail "the program does not listen on port $port"
line=$(peers_in "$ns_b" | grep -F '"name":"alpha"')
[[ $line == *"\"port\":\"$port\""* && $line == *"\"addresses\":[\"${address[$ns_a]}\"]"* &&
   $line == *'"found":true'* ]] || fail "alpha listed as: $line"
(in_ns "$ns_b" "$cli" send --to alpha --no-history "$tmp/to-alpha.txt") >"$tmp/send.out" 2>&1 ||
  fail "send --to alpha: $(cat "$tmp/send.out")"
logs+=(send.out)
wait_for "the file in the program's save folder" 30 cmp -s "$tmp/to-alpha.txt" "$tmp/save/to-alpha.txt"

# --- beta chosen under 送信先 becomes the destination ---
"${sni[@]}" click "$service" 送信先 "$beta_item"
destination_saved() {
  grep -qE "^RemotoHost=${address[$ns_b]//./\\.}"$'\r?$' "$tmp/app/vantrope.ini" &&
    grep -qE "^RemotoPort=$beta_port"$'\r?$' "$tmp/app/vantrope.ini"
}
wait_for "beta as the destination in the settings file" 30 destination_saved
tip_names_beta() {
  local props && props=$("${sni[@]}" props "$service") &&
    [[ $props == *"送信先: beta (${address[$ns_b]}、ポート $beta_port)"* ]]
}
wait_for "the tooltip to name beta" 30 tip_names_beta
menu=$(destinations)
[[ $menu == *"{\"label\": \"$beta_item\", \"checked\": true}"* ]] ||
  fail "beta is not checked under 送信先: $menu"

# --- a file picked in the chooser from the tray menu goes to beta ---
chooser() { xdotool search --onlyvisible --name '^送信するファイル$' 2>/dev/null | head -n1; }
chooser_open() { [[ -n $(chooser) ]]; }
chooser_closed() { ! chooser_open; }
"${sni[@]}" click "$service" ファイルを送信...
wait_for "the file chooser" 30 chooser_open
shot 01-chooser
xdotool windowfocus --sync "$(chooser)"
xdotool type --clearmodifiers "$tmp/chosen.bin"
xdotool key --clearmodifiers Return
wait_for "the chooser to close" 30 chooser_closed
wait_for "the chosen file at beta" 30 cmp -s "$tmp/chosen.bin" "$tmp/$ns_b/in/chosen.bin"
sent_told() {
  grep -qF "\"summary\": \"beta に 1 件 (100.0 kB) を送信しました\"" "$tmp/host.log"
}
wait_for "the sent message" 30 sent_told

# --- beta, stopped, leaves the submenu ---
stop "$beta"
wait_for "beta to leave 送信先" 30 offers_no_beta

"${sni[@]}" click "$service" '終了(_X)'
expect_clean_end "the menu's 終了"
echo "PASS"
