#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with apt, starts the program the
# way its menu entry does (under a virtual display, with a fake sound sink, in a home of its
# own), checks the window came up and wrote its journal where an installed copy does, then
# removes the package and checks nothing of it is left. Needs root (apt). Not part of CI:
# it changes the machine while it runs, and leaves it as it found it.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(bash scripts/package.sh | tail -1)
id=org.brelt.tuval
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
status=0
{
  entry=/usr/share/applications/$id.desktop
  desktop-file-validate "$entry"
  # The menu entry's command, its field codes dropped (no file given).
  command=$(sed -n 's/^Exec=//p' "$entry" | sed 's/ %[fFuU]//g')
  echo "menu entry runs: $command"
  home=$(mktemp -d)
  mkdir -m 700 "$home/run"
  # A process group of its own (setsid), ended as a whole below.
  env -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$home" XDG_RUNTIME_DIR="$home/run" TUVAL_AUDIO_SINK="fakesink sync=true" \
    setsid xvfb-run -a dbus-run-session -- $command >"$home/output.txt" 2>&1 &
  program=$!
  journal=""
  for _ in $(seq 1 300); do
    journal=$(find "$home/.local/state/tuval" -name 'tuval_*.mjf' 2>/dev/null | head -1 || true)
    [[ -n $journal ]] && grep -q 'Resize Form : Main' "$journal" && break
    sleep 0.1
  done
  kill -TERM -- "-$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  if [[ -n $journal ]] && grep -q 'Resize Form : Main' "$journal"; then
    echo "started: journal $journal"
    grep -a 'MPRIS2' "$journal" || true
  else
    echo "FAIL: the installed program did not start" >&2
    cat "$home/output.txt" >&2
    status=1
  fi
  rm -rf "$home"
} || status=1
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tuval >/dev/null
left=$(ls /usr/bin/tuval /usr/share/tuval "/usr/share/applications/$id.desktop" \
  "/usr/share/metainfo/$id.metainfo.xml" "/usr/share/icons/hicolor/scalable/apps/$id.svg" \
  2>/dev/null || true)
if [[ -n $left ]] || dpkg-query -W -f='${Status}' tuval 2>/dev/null | grep -q installed; then
  echo "FAIL: left after removal: $left" >&2
  status=1
else
  echo "removed: nothing left"
fi
exit $status
