#!/usr/bin/env bash
# Finding peers with real mDNS: two network namespaces joined by a veth pair, each with a system
# bus and an avahi-daemon of its own, started and ended here. Usage: discovery_e2e.sh
# VANTROPE_CLI ARTEFACTS. Skips (77) where namespaces cannot be made or a daemon is missing.
set -euo pipefail
cli=$1
artefacts=$2
mkdir -p "$artefacts"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/namespaces.sh"

for ns in "$ns_a" "$ns_b"; do start_bus "$ns"; done

# A receiver that starts before its daemon is announced once the daemon runs.
start_receiver "$ns_a" desk a1.out
wait_for "the receiver to say announcing is unavailable" 20 grep -q "announcing is unavailable" "$tmp/a1.out.err"
for ns in "$ns_a" "$ns_b"; do start_avahi "$ns"; done
wait_for "the receiver to be announced" 30 grep -qx "announced as desk" "$tmp/a1.out"
wait_for "desk to be found from the other namespace" 30 lists "$ns_b" desk
line=$(peers_in "$ns_b" | grep -F '"name":"desk"')
[[ $line == *'"addresses":["192.168.77.1"]'* && $line == *'"port":"50000"'* &&
   $line == *'"found":true'* && $line == *'"saved":false'* ]] || fail "desk listed as: $line"
(in_ns "$ns_b" "$cli" peers --wait 1) >"$tmp/peers.txt"
grep -qE "^desk +[^ ]+:50000 +192\.168\.77\.1 +found$" "$tmp/peers.txt" || fail "table: $(cat "$tmp/peers.txt")"

# Sent by the name alone.
printf 'from b to desk\n' >"$tmp/note.txt"
(in_ns "$ns_b" "$cli" send --to desk --no-history "$tmp/note.txt") >"$tmp/send.out" 2>&1 ||
  fail "send --to desk: $(cat "$tmp/send.out")"
wait_for "the file at desk" 20 grep -q "received note.txt" "$tmp/a1.out"
cmp "$tmp/note.txt" "$tmp/$ns_a/in/note.txt" || fail "the received file differs"
# A name nobody has is a wrong argument that names who is there.
status=0
(in_ns "$ns_b" "$cli" send --to nobody --no-history "$tmp/note.txt") >"$tmp/send.out" 2>&1 || status=$?
((status == 2)) && grep -q "no peer is named 'nobody'" "$tmp/send.out" && grep -q "  desk  " "$tmp/send.out" ||
  fail "send --to nobody: status $status, $(cat "$tmp/send.out")"

# Renamed: the new name appears and the old one goes.
stop "$receiver"
start_receiver "$ns_a" desk2 a2.out
wait_for "the renamed receiver to be announced" 30 grep -qx "announced as desk2" "$tmp/a2.out"
wait_for "desk2 to be found" 30 lists "$ns_b" desk2
wait_for "desk to go" 30 lists_not "$ns_b" desk
# Stopped: it goes.
stop "$receiver"
wait_for "desk2 to go" 30 lists_not "$ns_b" desk2

# Two installations of one name: the second takes the daemon's alternative, and both are found.
start_receiver "$ns_a" twin twin-a.out
wait_for "twin in a" 30 grep -qx "announced as twin" "$tmp/twin-a.out"
start_receiver "$ns_b" twin twin-b.out
wait_for "the second twin" 30 grep -qx "announced as twin #2" "$tmp/twin-b.out"
wait_for "both twins from b" 30 eval 'lists "$ns_b" twin && lists "$ns_b" "twin #2"'
wait_for "both twins from a" 30 eval 'lists "$ns_a" twin && lists "$ns_a" "twin #2"'
for pid in "${pids[@]: -2}"; do stop "$pid"; done

# How long two installations started at once take to find each other, one line for the report.
start_receiver "$ns_a" alpha alpha.out
start_receiver "$ns_b" beta beta.out
started=$EPOCHREALTIME
found_after() {
  local ns=$1 name=$2
  wait_for "$name from $ns" 30 lists "$ns" "$name"
  echo "$(( (${EPOCHREALTIME/./} - ${started/./}) / 1000 ))"
}
found_after "$ns_a" beta >"$tmp/a.ms" &
finder_a=$!
found_after "$ns_b" alpha >"$tmp/b.ms" &
finder_b=$!
wait "$finder_a"
wait "$finder_b"
echo "found each other after: a $(<"$tmp/a.ms") ms, b $(<"$tmp/b.ms") ms (polled with --wait 1)" |
  tee "$artefacts/found_after.txt"

# The daemon goes away under a running receiver: one line says so, and the rest works by
# address and by saved peers.
kill "${avahi_pid[$ns_a]}"
wait "${avahi_pid[$ns_a]}" 2>/dev/null || true
wait_for "alpha to say announcing stopped" 30 grep -q "announcing is unavailable" "$tmp/alpha.out.err"
mkdir -p "$tmp/$ns_a/config/vantrope"
printf '[Peers]\nCount=1\nName1=bee\nHost1=192.168.77.2\nPort1=50000\n' \
  >"$tmp/$ns_a/config/vantrope/vantrope.ini"
status=0
(in_ns "$ns_a" "$cli" peers) >"$tmp/none.out" 2>"$tmp/none.err" || status=$?
((status == 0)) && [[ $(wc -l <"$tmp/none.err") == 1 ]] &&
  grep -q "finding peers is unavailable" "$tmp/none.err" &&
  grep -qE "^bee +192\.168\.77\.2:50000 +- +saved$" "$tmp/none.out" ||
  fail "peers without a daemon: $status $(cat "$tmp/none.err" "$tmp/none.out")"
printf 'by address\n' >"$tmp/one.txt"
printf 'to a saved peer\n' >"$tmp/two.txt"
(in_ns "$ns_a" "$cli" send --host 192.168.77.2 --port 50000 --no-history "$tmp/one.txt") \
  >"$tmp/send.out" 2>&1 || fail "send by address: $(cat "$tmp/send.out")"
(in_ns "$ns_a" "$cli" send --to bee --no-history "$tmp/two.txt") >"$tmp/send.out" 2>&1 ||
  fail "send --to a saved peer: $(cat "$tmp/send.out")"
wait_for "both files at beta" 20 eval 'grep -q "received one.txt" "$tmp/beta.out" &&
  grep -q "received two.txt" "$tmp/beta.out"'
cmp "$tmp/two.txt" "$tmp/$ns_b/in/two.txt" || fail "the file sent to bee differs"

# A daemon that comes back is picked up: alpha is announced again and found.
start_avahi "$ns_a"
wait_for "alpha announced again" 30 eval '(( $(grep -cx "announced as alpha" "$tmp/alpha.out") == 2 ))'
wait_for "alpha found again" 30 lists "$ns_b" alpha
echo "PASS"
