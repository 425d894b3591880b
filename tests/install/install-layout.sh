#!/usr/bin/env bash
# Installs the build into a staging folder as the package does (prefix /usr), checks the
# layout, then starts the staged program: being an installed copy, it writes its journal
# under $XDG_STATE_HOME/tuval and nothing beside its executable.
# Usage: install-layout.sh <build folder> <staging folder> <application id> <version>
set -euo pipefail
build=$1 stage=$2 id=$3 version=$4
root=$stage/usr
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect() { [[ -f $root/$1 ]] || fail "missing $1"; }

rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

[[ -x $root/bin/tuval ]] || fail "bin/tuval is not an executable"
expect "share/applications/$id.desktop"
expect "share/metainfo/$id.metainfo.xml"
expect "share/icons/hicolor/scalable/apps/$id.svg"
for size in 16 22 24 32 48 64 128 256; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [[ -f $png ]]; then
    # The PNG header's width and height, big-endian, at bytes 16 to 23.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
      awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [[ $w == "$size" && $h == "$size" ]] || fail "$png is ${w}x${h}"
  else
    fail "missing icon ${size}x${size}"
  fi
done
titles=$(find "$root/share/tuval/demo" -name '*.mp3' -o -name '*.wav' 2>/dev/null | wc -l)
((titles >= 3)) || fail "share/tuval/demo holds $titles titles"
extra=$(find "$root/bin" -mindepth 1 ! -name tuval)
[[ -z $extra ]] || fail "bin/ holds more than the program: $extra"
grep -qx 'Exec=tuval %F' "$root/share/applications/$id.desktop" || fail "desktop entry's Exec"
grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || fail "desktop entry's Icon"
desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"

[[ $("$root/bin/tuval" --version) == "Tuval $version" ]] || fail "--version"
"$root/bin/tuval" --help | grep -q -- '--version' || fail "--help"
status=0
"$root/bin/tuval" --bogus >/dev/null 2>&1 || status=$?
[[ $status == 2 ]] || fail "an unknown option ends with status $status, not 2"

# The staged copy as the user runs it, in a home of its own.
home=$stage/home
mkdir -p "$home/run"
chmod 700 "$home/run"
(
  export HOME=$home XDG_STATE_HOME=$home/state XDG_DATA_HOME=$home/data
  export XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
  exec "$root/bin/tuval"
) &
program=$!
# Whatever happens below, the program does not outlive the test.
trap 'kill "$program" 2>/dev/null || true' EXIT
journal=""
for _ in $(seq 1 600); do
  journal=$(find "$home/state/tuval" -name 'tuval_*.mjf' 2>/dev/null | head -1 || true)
  [[ -n $journal ]] && grep -q 'Resize Form : Main' "$journal" && break
  sleep 0.1
done
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[[ -n $journal ]] || fail "no journal under \$XDG_STATE_HOME/tuval"
[[ -n $journal ]] && ! grep -q 'Resize Form : Main' "$journal" && fail "the staged program did not show its window"
[[ -d $home/data/tuval ]] || fail "no index folder under \$XDG_DATA_HOME/tuval"
extra=$(find "$root/bin" -mindepth 1 ! -name tuval)
[[ -z $extra ]] || fail "the installed program wrote beside itself: $extra"

if ((failures)); then
  echo "$failures failed" >&2
  exit 1
fi
echo "install layout: ok"
