# Shared by the end-to-end scripts: a temporary folder, processes that are ended at exit, waits
# with a limit, a private display, and the program copied with its settings into a folder.
# The script sets `artefacts` first, and after sourcing adds to `logs` (names of files in $tmp
# shown on failure).

tmp=$(mktemp -d)
# The scripts look for the program's Japanese texts, which the C locale gives whatever the
# locale of the machine that runs them.
export LC_ALL=C.UTF-8
unset LANGUAGE
# The programs keep their history here, not in the home folder of whoever runs the tests.
export XDG_STATE_HOME="$tmp/state"
pids=()
logs=()

cleanup() {
  local status=$?
  if ((status != 0)); then
    local log
    for log in "${logs[@]}"; do
      [[ -s $tmp/$log ]] && { echo "--- $log ---"; cat "$tmp/$log"; }
    done
    [[ -n ${DISPLAY:-} ]] && import -window root "$artefacts/failure.png" 2>/dev/null || true
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    # A process a test has stopped only acts on the signal once it runs again.
    kill "${pids[i]}" 2>/dev/null || true
    kill -CONT "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
# Ended by a signal (ctest's time limit), the script still cleans up on its way out.
trap 'exit 143' TERM
trap 'exit 130' INT

fail() {
  echo "FAIL: $*"
  exit 1
}

# Runs the command until it succeeds, for at most LIMIT seconds.
wait_for() {
  local what=$1 limit=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || fail "timed out waiting for $what"
    sleep 0.1
  done
}

shot() {
  import -window root "$artefacts/$1.png" 2>/dev/null || true
}

# -noreset: by default the server resets when its last client leaves, and drops a client that
# connects during the reset; the window manager or tray host started right after the readiness
# check could then fail to open the display.
start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  pids+=($!)
  logs+=(xvfb.log)
  wait_for "Xvfb" 30 test -s "$tmp/display"
  export DISPLAY=":$(head -n1 "$tmp/display")"
  wait_for "the display" 30 xdpyinfo >/dev/null 2>&1
}

# An XEmbed tray host at the top right; $panel is its window. trayer has been seen to die at
# start on a busy machine, so it gets one more try.
start_tray_host() {
  start_trayer() {
    trayer --edge top --align right --widthtype pixel --width 96 --height 32 \
      --transparent false --tint 0x808080 --SetDockType true >>"$tmp/trayer.log" 2>&1 &
    pids+=($!)
  }
  panel_id() { xdotool search --classname '^panel$' 2>/dev/null | head -n1; }
  has_panel() { [[ -n $(panel_id) ]]; }
  logs+=(trayer.log)
  start_trayer
  if ! (wait_for "trayer" 30 has_panel); then
    echo "trayer did not come up; starting it again"
    start_trayer
    wait_for "trayer" 30 has_panel
  fi
  panel=$(panel_id)
}

# A window manager, for the scripts whose windows are framed, minimized and restored.
start_window_manager() {
  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  pids+=($!)
  logs+=(openbox.log)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for "the window manager" 30 wm_running
}

# Waits for the program's icon in the tray host: $icon is the window trayer has embedded, and
# $icon_x, $icon_y its centre on the screen.
find_tray_icon() {
  icon_line() { xwininfo -tree -id "$panel" | grep '("vantrope"' | head -n1; }
  has_icon() { [[ -n $(icon_line) ]]; }
  wait_for "the tray icon" 30 has_icon
  local width height x y
  read -r icon width height x y < <(icon_line |
    sed -E 's/^ *(0x[0-9a-f]+) .* ([0-9]+)x([0-9]+)[+-][0-9-]+[+-][0-9-]+ +\+(-?[0-9]+)\+(-?[0-9]+).*$/\1 \2 \3 \4 \5/')
  icon_x=$((x + width / 2))
  icon_y=$((y + height / 2))
}

# Presses a mouse button over the tray icon and keeps it down. The pointer comes from elsewhere:
# a --sync move to where it already is would wait for a motion that never comes.
press_on_icon() {
  xdotool mousemove --sync 10 590
  xdotool mousemove --sync "$icon_x" "$icon_y" mousedown "$1"
}

port_in_use() { grep -qi ":$(printf '%04X' "$1") " /proc/net/tcp /proc/net/tcp6 2>/dev/null; }

# The program in $tmp/app with a settings file for a free port, saving into $tmp/save, and an
# xdg-open in $tmp/bin that writes what it was asked to open into $tmp/xdg-open.log.
# The port is below the range outgoing connections take theirs from: a connection of another
# test could otherwise take it between the check and the program's bind.
prepare_app() {
  local low
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  ((low > 12000)) || low=60000
  port=$((10000 + RANDOM % (low - 10000)))
  while port_in_use "$port"; do port=$((10000 + RANDOM % (low - 10000))); done
  mkdir -p "$tmp/app" "$tmp/save" "$tmp/bin"
  cp "$program" "$tmp/app/vantrope"
  printf '[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=%s\nLocalPort=%s\nLocalDir=%s\n' \
    "$port" "$port" "$tmp/save" >"$tmp/app/vantrope.ini"
  cat >"$tmp/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$*" >>"$tmp/xdg-open.log"
STANDIN
  chmod +x "$tmp/bin/xdg-open"
  logs+=(app.log)
}

# Starts the program from its folder; the arguments go to env (options, then assignments).
start_app() {
  (cd "$tmp/app" && exec env "$@" PATH="$tmp/bin:$PATH" ./vantrope) >"$tmp/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  wait_for "the listener on port $port" 30 listening
}

# On every address, of either family: IPv4 sockets are in /proc/net/tcp, dual-stack ones in tcp6.
listening() { grep -qiE " 0+:$(printf '%04X' "$port") 0+:0000 0A " /proc/net/tcp /proc/net/tcp6; }

# One file from a raw-socket peer: the name line, close, then the content, close.
send_raw() {
  local name=$1 content=$2
  exec 4<>"/dev/tcp/127.0.0.1/$port"
  printf '%s\r\n' "$name" >&4
  exec 4>&-
  exec 4<>"/dev/tcp/127.0.0.1/$port"
  printf '%s' "$content" >&4
  exec 4>&-
}

ended() { ! kill -0 "$app" 2>/dev/null; }

# Waits for the program to end and checks that it ended well.
expect_clean_end() {
  wait_for "the program to end after $1" 30 ended
  local status=0
  wait "$app" || status=$?
  ((status == 0)) || fail "the program ended with status $status"
}
