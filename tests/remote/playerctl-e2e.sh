#!/usr/bin/env bash
# The real program on a session bus of its own (run under dbus-run-session), with a fake
# sink, driven by Debian's playerctl as a desktop or a phone would: the title and artist of
# the loaded title, play-pause, next (a mix to the other deck), the status read back.
# Usage: playerctl-e2e.sh <tuval executable> <demo folder>
set -euo pipefail
tuval=$1 demo=$2
work=$(mktemp -d)
program=""
cleanup() {
  if [[ -n $program ]]; then
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
export XDG_STATE_HOME=$work/state XDG_DATA_HOME=$work/data
mkdir -m 700 "$work/run"

pc() { playerctl --player=tuval "$@" 2>/dev/null || true; }
# expect <what it should print> <playerctl arguments>: waits up to 30 s for it.
expect() {
  local want=$1 got=""
  shift
  for _ in $(seq 1 300); do
    got=$(pc "$@")
    [[ $got == "$want" ]] && echo "ok: playerctl $* -> $got" && return 0
    sleep 0.1
  done
  echo "FAIL: playerctl $* gives '$got', not '$want'; the program said:" >&2
  tail -n 40 "$work/output.txt" >&2
  exit 1
}

# Deck 1 gets the first title, deck 2 the second (command line).
"$tuval" "$demo/01 - Aube.mp3" "$demo/02 - Midi.mp3" >"$work/output.txt" 2>&1 &
program=$!

expect Aube metadata title
expect "Tuval Démo" metadata artist
expect Paused status
pc play-pause
expect Playing status
expect Aube metadata title
# Next: the mix to deck 2 (6 s cross-fade); deck 2 is heard once it is the louder, and the
# cross-fade is over when its slider is at the top.
pc next
expect Midi metadata title
expect Playing status
expect 1.000000 volume
pc play-pause
expect Paused status
expect Midi metadata title
if ! kill -0 "$program" 2>/dev/null; then
  echo "FAIL: the program ended; it said:" >&2
  tail -n 40 "$work/output.txt" >&2
  exit 1
fi
echo "playerctl drove the player"
