# Shared by the scripts that find peers with real mDNS, sourced after lib.sh: two network
# namespaces $ns_a and $ns_b joined by a veth pair (192.168.77.1 and .2), each with a system bus
# and an avahi-daemon of its own, all started here and ended at exit. Skips (77) where
# namespaces cannot be made or a daemon is missing.

for tool in ip unshare dbus-daemon avahi-daemon; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done
tag=$$
ns_a=vtp$tag-a ns_b=vtp$tag-b
if ! ip netns add "$ns_a" 2>"$tmp/netns.err"; then
  echo "SKIP: cannot make a network namespace: $(cat "$tmp/netns.err")"
  exit 77
fi
ip netns add "$ns_b"
finish() {
  local status=$?
  # The namespaces end with the last process in them, which cleanup ends.
  ip netns del "$ns_a" 2>/dev/null || true
  ip netns del "$ns_b" 2>/dev/null || true
  set +e
  (exit "$status")
  cleanup
}
trap finish EXIT

ip link add "va$tag" type veth peer name "vb$tag"
ip link set "va$tag" netns "$ns_a"
ip link set "vb$tag" netns "$ns_b"
declare -A address=([$ns_a]=192.168.77.1 [$ns_b]=192.168.77.2) link=([$ns_a]=va$tag [$ns_b]=vb$tag)
for ns in "$ns_a" "$ns_b"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "${address[$ns]}/24" dev "${link[$ns]}"
  ip -n "$ns" link set "${link[$ns]}" up multicast on
  mkdir -p "$tmp/$ns/in" "$tmp/$ns/config"
done

# Runs a command in a namespace, its clients on that namespace's system bus. Started as
# `(in_ns ...) &`, the process is the command itself, so that $! is its pid.
in_ns() {
  local ns=$1
  shift
  exec ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$tmp/$ns/bus" \
    XDG_CONFIG_HOME="$tmp/$ns/config" "$@"
}

# The configuration of a bus of TYPE (system or session) on the socket file PATH, open to all.
# A socket file, not an abstract one: those are per network namespace.
bus_config() {
  cat <<CONF
<busconfig>
  <type>$1</type>
  <listen>unix:path=$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
}

start_bus() {
  local ns=$1
  bus_config system "$tmp/$ns/bus" >"$tmp/$ns/bus.conf"
  ip netns exec "$ns" dbus-daemon --config-file="$tmp/$ns/bus.conf" --nofork --nopidfile \
    >"$tmp/$ns-bus.log" 2>&1 &
  pids+=($!)
  logs+=("$ns-bus.log")
  wait_for "the bus of $ns" 20 test -S "$tmp/$ns/bus"
}

# The daemon gets a mount namespace of its own, with its own /run: its pid file and socket
# neither meet the other test daemon's nor a system daemon's.
start_avahi() {
  local ns=$1
  cat >"$tmp/$ns/avahi.conf" <<CONF
[server]
host-name=${ns//-/}
use-ipv4=yes
use-ipv6=no
allow-interfaces=${link[$ns]}
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
[reflector]
enable-reflector=no
[rlimits]
CONF
  (in_ns "$ns" unshare -m sh -c 'mount -t tmpfs tmpfs /run && mkdir /run/avahi-daemon &&
    exec avahi-daemon -f "$1" --no-drop-root --no-chroot --no-rlimits' sh "$tmp/$ns/avahi.conf") \
    >"$tmp/$ns-avahi.log" 2>&1 &
  pids+=($!)
  avahi_pid[$ns]=$!
  logs+=("$ns-avahi.log")
  wait_for "avahi-daemon in $ns" 30 grep -q "Server startup complete" "$tmp/$ns-avahi.log"
}
declare -A avahi_pid

# Starts `vantrope-cli receive --announce NAME` in a namespace, on PORT (50000 unless given),
# logging into LOG and LOG.err in $tmp; its pid in $receiver. The script sets cli.
start_receiver() {
  local ns=$1 name=$2 log=$3 port=${4:-50000}
  (in_ns "$ns" "$cli" receive --port "$port" --dir "$tmp/$ns/in" --no-history --announce "$name") \
    >"$tmp/$log" 2>"$tmp/$log.err" &
  receiver=$!
  pids+=($receiver)
  logs+=("$log" "$log.err")
}
stop() { kill "$1"; wait "$1" 2>/dev/null || true; }

# The JSON lines of `vantrope-cli peers` in a namespace.
peers_in() { (in_ns "$1" "$cli" peers --json --wait 1) 2>>"$tmp/peers.err"; }
logs+=(peers.err)
lists() { peers_in "$1" | grep -qF "\"name\":\"$2\""; }
lists_not() { ! peers_in "$1" | grep -qF "\"name\":\"$2\""; }
