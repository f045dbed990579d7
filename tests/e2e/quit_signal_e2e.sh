#!/usr/bin/env bash
# The real program under Xvfb with a tray host ends on SIGTERM (what a session end sends),
# SIGINT and SIGHUP as on 終了: a raw peer is in the middle of a file's content, the signal
# comes, and the program ends with status 0, leaving NAME.part with every byte that arrived
# and the history with the cut-off file.
# Usage: quit_signal_e2e.sh PATH/TO/vantrope PATH/TO/vantrope-cli ARTEFACT_DIR
set -euo pipefail

program=$1
cli=$2
artefacts=$3

for tool in Xvfb trayer xdotool xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not found (scripts/deps installs it)"
    exit 77
  fi
done

mkdir -p "$artefacts"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

start_xvfb
start_tray_host
prepare_app

# The file being received is not under its name yet: it is one of the program's open files.
incoming_holds() {
  local fd
  for fd in /proc/"$app"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$tmp/save/"* ]] &&
      (($(stat -L -c %s "$fd" 2>/dev/null || echo 0) == $1)) && return 0
  done
  return 1
}
part_holds() { [[ -f $tmp/save/$1.part ]] && (($(stat -c %s "$tmp/save/$1.part") == $2)); }

for signal in TERM INT HUP; do
  name="cut-by-$signal.bin"
  rm -rf "$tmp/save" "$XDG_STATE_HOME"
  mkdir -p "$tmp/save"
  start_app -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb
  find_tray_icon

  # The name, then a content that is still coming when the signal arrives.
  exec 4<>"/dev/tcp/127.0.0.1/$port"
  printf '%s\r\n' "$name" >&4
  exec 4>&-
  exec 5<>"/dev/tcp/127.0.0.1/$port"
  head -c 70000 /dev/urandom >"$tmp/sent"
  cat "$tmp/sent" >&5
  # Every byte is in the receiver's file before the signal, so the .part must hold them all.
  wait_for "the content in the receiver's file" 30 incoming_holds 70000

  kill "-$signal" "$app"
  expect_clean_end "SIG$signal"
  exec 5>&-
  part_holds "$name" 70000 || fail "SIG$signal: no $name.part of 70000 bytes"
  cmp -s "$tmp/sent" "$tmp/save/$name.part" || fail "SIG$signal: $name.part holds other bytes"
  [[ -e $tmp/save/$name ]] && fail "SIG$signal: the cut-off file shows under its name"
  "$cli" history --json >"$tmp/history.json" 2>&1 || fail "SIG$signal: no history"
  grep -q "\"$name\"" "$tmp/history.json" || {
    cat "$tmp/history.json"
    fail "SIG$signal: the history has no row for $name"
  }
  echo "SIG$signal: $name.part kept and recorded"
done
echo "PASS"
