#!/usr/bin/env bash
# The .deb as a user gets it: built with cpack, checked by lintian and desktop-file-validate,
# its binaries hardened. Then, unpacked into a temporary root and run as an ordinary user under
# Xvfb with a tray host: the first start shows no error box but the settings dialog with
# working values (transient for the main window); once it is filled and closed the program listens, shows its
# tray icon and receives a file, and the settings are in the user's config folder. A second
# start shows the first copy's window and ends. A settings file put beside the program takes
# over, also after the program's file has been replaced while it runs. The entries for the file
# managers are in place. The package, its changelog and both man pages carry the version the
# build was configured with.
# Usage: package_test.sh BUILD_DIR ARTEFACT_DIR VERSION
set -euo pipefail

build=$1
artefacts=$2
version=$3

for tool in cpack lintian desktop-file-validate dpkg-deb readelf Xvfb trayer xdotool xprop setpriv; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool not found (scripts/deps installs it)"
    exit 77
  fi
done

mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
source "$(cd "$(dirname "$0")/../e2e" && pwd)/lib.sh"
logs+=(cpack.log lintian.log app.log second.log)
# The program runs as another user, who must reach into the folder.
chmod 755 "$tmp"

# --- the package and its checks ---
cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 || fail "cpack failed"
deb=$(ls "$tmp"/pkg/vantrope_*.deb)
echo "package: $(basename "$deb")"
lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1 || fail "lintian reports errors or warnings"
grep -E '^[EW]: ' "$tmp/lintian.log" && fail "lintian reports errors or warnings"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"

# The firewall rules: the default port and mDNS, the ufw profile a conffile.
dpkg-deb -e "$deb" "$tmp/control"
grep -qx /etc/ufw/applications.d/vantrope "$tmp/control/conffiles" || fail "the ufw profile is no conffile"
python3 - "$root" <<'PY' || fail "firewall rules"
import configparser, sys, xml.etree.ElementTree as tree
root = sys.argv[1]
profile = configparser.ConfigParser()
profile.read(root + "/etc/ufw/applications.d/vantrope")
assert sorted(profile["Vantrope"]["ports"].split("|")) == ["50000/tcp", "5353/udp"], "ufw ports"
service = tree.parse(root + "/usr/lib/firewalld/services/vantrope.xml").getroot()
assert [(p.get("protocol"), p.get("port")) for p in service.findall("port")] == [("tcp", "50000")]
assert [i.get("service") for i in service.findall("include")] == ["mdns"], "firewalld mdns"
PY
desktop-file-validate "$root/usr/share/applications/vantrope.desktop" || fail "desktop entry"
[[ $(dpkg-deb -f "$deb" Version) == "$version-1" ]] || fail "the package is not version $version-1"
changelog=$(zcat "$root/usr/share/doc/vantrope/changelog.Debian.gz")
[[ ${changelog%%$'\n'*} == "vantrope ($version-1) "* ]] || fail "the changelog's last entry is not $version-1"
for page in vantrope vantrope-cli; do
  manual="$root/usr/share/man/man1/$page.1.gz"
  [[ -f $manual ]] || fail "no man page $page(1) in the package"
  header=$(zcat "$manual")
  header=${header%%$'\n'*}
  [[ $header == *"\"Vantrope $version\""* ]] || fail "the man page $page(1) does not name version $version"
done
# Sending from the file managers: "Open With", Dolphin's service menu (listed only when it is
# executable) and the script that the program copies into the scripts folders.
entry="$root/usr/share/applications/vantrope.desktop"
grep -qx 'Exec=vantrope %F' "$entry" || fail "the desktop entry does not take files"
grep -qE '^MimeType=.*application/octet-stream;' "$entry" || fail "the desktop entry does not take files"
# The program opens its save folder with xdg-open: as a handler of folders it could be the one
# started, and send what it had just received back to the peer.
! grep -qE '^MimeType=.*inode/directory' "$entry" || fail "the desktop entry claims folders"
service_menu="$root/usr/share/kio/servicemenus/vantrope-send.desktop"
[[ -f $service_menu && -x $service_menu ]] || fail "no executable Dolphin service menu"
grep -qx 'Exec=vantrope --send %F' "$service_menu" || fail "the service menu does not send"
script="$root/usr/share/vantrope/send-with-vantrope"
[[ -f $script && -x $script ]] || fail "no executable file manager script"
for program in vantrope vantrope-cli; do
  # Whole outputs first: grep -q stopping early would fail the pipe.
  binary="$root/usr/bin/$program"
  dynamic=$(readelf -d "$binary")
  header=$(readelf -h "$binary")
  segments=$(readelf -lW "$binary")
  symbols=$(readelf -W --dyn-syms "$binary")
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$program is linked without BINDNOW"
  grep -q 'DYN (Position-Independent' <<<"$header" || fail "$program is no PIE"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$program has no RELRO segment"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$program uses no fortified functions"
done
dpkg-deb -f "$deb" Depends | grep -qF 'fonts-noto-cjk | fonts-ipafont-gothic' ||
  fail "no CJK font in Depends"
dpkg-deb -f "$deb" Depends | grep -qE '(^|, )libarchive13( |,|$)' ||
  fail "no libarchive13 in Depends, which folders are sent with"
# vantrope-cli keeps its history with the SQLite library.
dpkg-deb -f "$deb" Depends | grep -qF 'libsqlite3-0' || fail "no SQLite library in Depends"
# Japanese system error texts come from the C library's translations.
dpkg-deb -f "$deb" Recommends | grep -qE '(^|, )libc-l10n( |,|$)' ||
  fail "no libc-l10n in Recommends, which holds the Japanese system error texts"
# The entries' send action is named in English, with the Japanese beside it.
for file in "$entry" "$service_menu"; do
  grep -qx 'Name=Send with Vantrope' "$file" || fail "$file names its action in another language than English"
  grep -qx 'Name\[ja\]=Vantrope で送る' "$file" || fail "$file has no Japanese name for its action"
done

# --- an ordinary user with a home of its own ---
if [[ $(id -u) -eq 0 ]]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  owner=65534:65534
else
  as_user=()
  owner=$(id -u):$(id -g)
fi
home="$tmp/home"
save="$home/Inbox"
mkdir -p "$home/tmp" "$save" "$home/bin"
cat >"$home/bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$*" >>"$home/xdg-open.log"
STANDIN
chmod +x "$home/bin/xdg-open"
chown -R "$owner" "$home"

# --- display and tray host ---
start_xvfb
start_tray_host

vantrope=("${as_user[@]}" env -i HOME="$home" XDG_CONFIG_HOME="$home/config" TMPDIR="$home/tmp"
  PATH="$home/bin:/usr/bin:/bin" LANG=C.UTF-8 DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb
  "$root/usr/bin/vantrope")

port=$((20000 + RANDOM % 40000))
while port_in_use "$port"; do port=$((20000 + RANDOM % 40000)); done

# --- first start: the settings dialog, without an error box ---
"${vantrope[@]}" >"$tmp/app.log" 2>&1 &
app=$!
pids+=("$app")

window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
box() { window_named '^vantrope$'; }
has_box() { [[ -n $(box) ]]; }
dialog() { window_named '^パラメタ設定$'; }
has_dialog() { [[ -n $(dialog) ]]; }
wait_for "the settings dialog" 30 has_dialog
! has_box || fail "the first start showed an error box"
shot 02-settings-dialog
dlg=$(dialog)
xprop -id "$dlg" WM_TRANSIENT_FOR | grep -q 'window id' || fail "the settings dialog is not transient"
xprop -id "$dlg" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' ||
  fail "the settings dialog is not typed a dialog"

# Enter steps through host, port and local port to the "設定" button; Tab goes on to the folder.
fill() {
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --clearmodifiers -- "$1"
}
xdotool windowfocus --sync "$dlg"
fill 127.0.0.1
xdotool key --clearmodifiers Return
fill "$port"
xdotool key --clearmodifiers Return
fill "$port"
xdotool key --clearmodifiers Return Tab
fill "$save"
shot 03-settings-filled
xdotool key --clearmodifiers shift+Tab Return
dialog_closed() { ! has_dialog; }
wait_for "the settings dialog to close" 30 dialog_closed

# --- it listens, has its icon, and receives ---
# On every address, of either family: IPv4 sockets are in /proc/net/tcp, dual-stack ones in tcp6.
listening() { grep -qiE " 0+:$(printf '%04X' "$port") 0+:0000 0A " /proc/net/tcp /proc/net/tcp6; }
wait_for "the listener on port $port" 30 listening
icon_line() { xwininfo -tree -id "$panel" | grep '("vantrope"' | head -n1; }
has_icon() { [[ -n $(icon_line) ]]; }
wait_for "the tray icon" 30 has_icon
shot 04-running
settings="$home/config/vantrope/vantrope.ini"
[[ -f $settings ]] || fail "no settings file in the user's config folder"
grep -qx "LocalPort=$port" "$settings" || fail "LocalPort not saved: $(cat "$settings")"
grep -qx "LocalDir=$save" "$settings" || fail "LocalDir not saved: $(cat "$settings")"
[[ ! -e $root/usr/bin/vantrope.ini ]] || fail "a settings file was written beside the program"

send_file() { # NAME CONTENT
  exec 4<>"/dev/tcp/127.0.0.1/$port"
  printf '%s\r\n' "$1" >&4
  exec 4>&-
  sleep 1
  exec 4<>"/dev/tcp/127.0.0.1/$port"
  printf '%s' "$2" >&4
  exec 4>&-
}
received() { [[ -f $1/$2 && $(cat "$1/$2") == "$3" ]]; }
send_file first.txt "first file"
wait_for "the first file" 30 received "$save" first.txt "first file"

# --- a second start shows the first copy's window and ends ---
main_window() {
  local id icon
  icon=$(icon_line | awk '{print $1}')
  for id in $(xdotool search --onlyvisible --name '^Vantrope$' 2>/dev/null); do
    [[ $((id)) -ne $((icon)) && $(xdotool getwindowname "$id") == Vantrope ]] && echo "$id"
  done | head -n1
}
shown() { [[ -n $(main_window) ]]; }
! shown || fail "the main window is shown before the second start"
status=0
timeout 20 "${vantrope[@]}" >"$tmp/second.log" 2>&1 || status=$?
((status == 0)) || fail "the second start ended with status $status"
wait_for "the first copy's window after the second start" 30 shown
shot 05-second-start
kill -0 "$app" 2>/dev/null || fail "the first copy ended"

# --- a settings file beside the program takes over, also after an upgrade replaced it ---
save2="$home/Portable"
mkdir -p "$save2"
chown "$owner" "$save2"
printf '[TCPINF]\nRemotoHost=127.0.0.1\nRemotoPort=%s\nLocalPort=%s\nLocalDir=%s\n' \
  "$port" "$port" "$save2" >"$root/usr/bin/vantrope.ini"
cp "$root/usr/bin/vantrope" "$root/usr/bin/vantrope.dpkg-new"
mv -f "$root/usr/bin/vantrope.dpkg-new" "$root/usr/bin/vantrope"
# An edit of the settings counts within a second: until the file lands there, it is sent again.
sent_to_portable() {
  received "$save2" second.txt "after the upgrade" && return
  send_file second.txt "after the upgrade"
  return 1
}
wait_for "the file after the upgrade in the portable save folder" 30 sent_to_portable
[[ ! -e "$root/usr/bin/vantrope (deleted).ini" ]] || fail "a stray settings file appeared"

# --- Ctrl+X ends it ---
xdotool windowfocus --sync "$(main_window)"
xdotool key --clearmodifiers ctrl+x
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_for "the program to end" 30 ended
status=0
wait "$app" || status=$?
((status == 0)) || fail "the program ended with status $status"
echo "PASS"
