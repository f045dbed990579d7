#!/usr/bin/env bash
# The real program in a Wayland session (weston, headless, software rendering) through Qt's
# Wayland platform, with the stand-in StatusNotifierItem tray of sni.py on a private session
# bus: the item registers with its menu, Activate maps the window (seen in the compositor's own
# screenshot by the window's colour), and the menu's "終了" ends the program.
# Usage: wayland_e2e.sh PATH/TO/vantrope ARTEFACT_DIR
set -euo pipefail

program=$1
artefacts=$2
here=$(cd "$(dirname "$0")" && pwd)
# A call to the item that hangs fails the test instead of stalling it.
sni=(timeout 20 /usr/bin/python3 "$here/sni.py")
sni_host=(/usr/bin/python3 "$here/sni.py" host)

for tool in weston weston-screenshooter dbus-run-session convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not found (scripts/deps installs it)"; exit 77; }
done
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[[ -e $plugins/platforms/libqwayland-generic.so ]] ||
  { echo "SKIP: Qt's Wayland platform is missing (qt6-wayland)"; exit 77; }
source "$here/private_bus.sh" "$@"

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$here/lib.sh"
unset DISPLAY

"${sni_host[@]}" "$tmp/host.log" both 2>"$tmp/sni.log" &
pids+=($!)
logs+=(host.log sni.log)
host_ready() { grep -q '"ready"' "$tmp/host.log" 2>/dev/null; }
wait_for "the stand-in tray host" 30 host_ready

export XDG_RUNTIME_DIR=$tmp/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --use-pixman --socket=wayland-e2e --idle-time=0 \
  --no-config --debug >"$tmp/weston.log" 2>&1 &
pids+=($!)
logs+=(weston.log)
export WAYLAND_DISPLAY=wayland-e2e
compositor_up() { [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && grep -q 'launching' "$tmp/weston.log"; }
wait_for "weston" 30 compositor_up

# The compositor's picture of the screen, taken through its screenshooter protocol.
screenshot() {
  rm -f "$XDG_RUNTIME_DIR"/wayland-screenshot-*.png
  (cd "$XDG_RUNTIME_DIR" && timeout 10 weston-screenshooter >/dev/null 2>&1) || return 1
  mv "$XDG_RUNTIME_DIR"/wayland-screenshot-*.png "$tmp/screen.png"
  [[ -n ${1:-} ]] && cp "$tmp/screen.png" "$artefacts/$1.png"
  return 0
}
# The main window's client area is the one thing on the screen in this colour: a shown window
# has some 4000 pixels of it around its panel.
window_colour='#CBE8EF'
mapped() {
  local pixels
  screenshot || return 1
  pixels=$(convert "$tmp/screen.png" -fill black +opaque "$window_colour" \
    -fill white -opaque "$window_colour" -format '%[fx:round(mean*w*h)]' info:)
  ((pixels > 1000))
}
unmapped() { ! mapped; }

prepare_app
start_app QT_QPA_PLATFORM=wayland

registered() { grep -q '"event": "item"' "$tmp/host.log"; }
wait_for "the item to register" 30 registered
service=$(grep '"event": "item"' "$tmp/host.log" | head -n1 |
  /usr/bin/python3 -c 'import json, sys; print(json.load(sys.stdin)["service"])')
echo "item $service; listening on $port"
sleep 1
screenshot 01-started
unmapped || fail "the main window is mapped at start although there is a tray"

props=$("${sni[@]}" props "$service")
echo "properties: $props"
[[ $props == *'"menu": ["表示", "ファイルを送信...", "フォルダを送信...", "送信先", "履歴(_R)", "ペアリングを受け付ける", "設定(_S)", "終了(_X)"]'* ]] || fail "the exported menu is wrong: $props"

"${sni[@]}" activate "$service"
wait_for "the main window to be mapped after Activate" 30 mapped
cp "$tmp/screen.png" "$artefacts/02-activated.png"

"${sni[@]}" click "$service" '終了(_X)'
expect_clean_end "the menu's 終了"
echo "PASS"
