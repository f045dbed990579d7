#!/usr/bin/env bash
# Files handed to the program on its command line, with vantrope-cli as the receiving peer:
# - with no copy running, `vantrope FILE` starts one, which sends the file once it is up;
# - a later `vantrope --send FILE FILE` hands two files, named relative to its own working
#   folder, to the running copy and ends at once; the running copy sends them;
# - --help, --version and an unknown option are answered by the later start alone.
# The program runs on Qt's offscreen platform: nothing here needs a display.
# Usage: handoff_e2e.sh PATH/TO/vantrope PATH/TO/vantrope-cli ARTEFACT_DIR
set -euo pipefail

program=$1
cli=$2
artefacts=$3

mkdir -p "$artefacts"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
logs+=(cli.log app.log later.log)
export QT_QPA_PLATFORM=offscreen
# The single-instance socket lives here, apart from any copy that the user runs.
export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p "$XDG_RUNTIME_DIR" "$tmp/peer-save" "$tmp/files/sub dir"
chmod 700 "$XDG_RUNTIME_DIR"

"$cli" receive --port '' --dir "$tmp/peer-save" --no-history >"$tmp/cli.log" 2>&1 &
pids+=($!)
cli_up() { grep -q '^listening on ' "$tmp/cli.log"; }
wait_for "vantrope-cli receive" 30 cli_up
cli_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$tmp/cli.log")

mkdir -p "$tmp/app" "$tmp/save" "$tmp/bin"
cp "$program" "$tmp/app/vantrope"
printf '[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=%s\nLocalPort=\nLocalDir=%s\n' \
  "$cli_port" "$tmp/save" >"$tmp/app/vantrope.ini"
printf 'first\n' >"$tmp/files/first.txt"
printf 'two words\n' >"$tmp/files/sub dir/a b.txt"
head -c 100000 /dev/urandom >"$tmp/files/sub dir/写真.bin"

arrived() { cmp -s "$tmp/files/$1" "$tmp/peer-save/$(basename "$1")"; }

# --- no copy running: this start becomes the running copy and sends ---
(cd "$tmp/files" && exec "$tmp/app/vantrope" first.txt) >"$tmp/app.log" 2>&1 &
app=$!
pids+=("$app")
wait_for "first.txt at the receiver" 30 arrived first.txt
kill -0 "$app" 2>/dev/null || fail "the first start did not stay as the running copy"

# --- a later start hands two files over and ends ---
status=0
(cd "$tmp/files/sub dir" && "$tmp/app/vantrope" --send 'a b.txt' 写真.bin) >"$tmp/later.log" 2>&1 ||
  status=$?
((status == 0)) || fail "the later start ended with status $status"
wait_for "a b.txt at the receiver" 30 arrived 'sub dir/a b.txt'
wait_for "写真.bin at the receiver" 30 arrived 'sub dir/写真.bin'
kill -0 "$app" 2>/dev/null || fail "the running copy ended"

# --- answered without the running copy ---
"$tmp/app/vantrope" --help >"$tmp/later.log" 2>&1 || fail "--help did not end with status 0"
grep -q '^Usage: vantrope ' "$tmp/later.log" || fail "--help printed no usage"
"$tmp/app/vantrope" --version >"$tmp/later.log" 2>&1 || fail "--version did not end with status 0"
grep -qx 'vantrope [0-9.]*' "$tmp/later.log" || fail "--version printed no version"
status=0
"$tmp/app/vantrope" --bogus >"$tmp/later.log" 2>&1 || status=$?
((status == 2)) || fail "an unknown option ended with status $status, not 2"
grep -q '^vantrope: unknown option: --bogus' "$tmp/later.log" || fail "no usage error"
# Nothing more reached the receiver than the three files.
[[ $(find "$tmp/peer-save" -type f | wc -l) -eq 3 ]] || fail "more files at the receiver"
echo "PASS"
