# Sourced first, with the script's arguments, by the scripts that talk to the stand-in tray of
# sni.py: skips (77) where its Python modules are missing, and otherwise runs the script again
# on a private session bus that dbus-run-session ends when the script returns.
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null ||
  { echo "SKIP: python3-dbus or python3-gi missing (scripts/deps installs them)"; exit 77; }
if [[ -z ${VANTROPE_E2E_BUS:-} ]]; then
  exec env VANTROPE_E2E_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
