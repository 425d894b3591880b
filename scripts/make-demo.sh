#!/usr/bin/env bash
# Makes the demo folder a new user's first start opens: a few short titles synthesised
# with ffmpeg and encoded with lame, tagged, well under 5 MB together.
# Usage: make-demo.sh <output folder>
set -euo pipefail

out=${1:?output folder}
mkdir -p "$out"
if ! command -v ffmpeg >/dev/null || ! command -v lame >/dev/null; then
  echo "make-demo: ffmpeg or lame missing, no demo titles made" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# synth <wav> <seconds> <rate> <channels> <expression>: 16-bit PCM with a canonical header.
synth() {
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "aevalsrc=exprs='$5':s=$3:d=$2" -ac "$4" -fflags +bitexact -flags:a +bitexact \
    -map_metadata -1 -c:a pcm_s16le "$1"
}

# A plucked arpeggio: the note of each quarter second decays before the next one.
arpeggio='0.25*sin(2*PI*t*220*pow(2,(floor(mod(t*4,8))*(3+mod(floor(t/4),2)))/12))*exp(-10*mod(t,0.25))'
# A slow pad of two detuned tones under a pulse.
pad='0.18*(sin(2*PI*110*t)+sin(2*PI*165.4*t))*(0.6+0.4*sin(2*PI*0.25*t))+0.1*sin(2*PI*880*t)*exp(-20*mod(t,0.5))'
# A bass line walking up the fifth with a hi-hat of noise.
walk='0.3*sin(2*PI*t*55*pow(2,floor(mod(t*2,4))*7/12/2))*exp(-4*mod(t,0.5))+0.05*(random(0)-0.5)*exp(-40*mod(t,0.25))'

synth "$work/aube.wav" 30 44100 2 "$arpeggio"
synth "$work/midi.wav" 20 44100 2 "$pad"
synth "$work/nuit.wav" 40 44100 2 "$walk"

lame --quiet -V 4 --tt "Aube" --ta "Tuval Démo" --tl "Premiers pas" --ty 2024 --tn 1 \
  --tg "Ambient" --add-id3v2 "$work/aube.wav" "$out/01 - Aube.mp3"
lame --quiet -b 128 --tt "Midi" --ta "Tuval Démo" --tl "Premiers pas" --ty 2024 --tn 2 \
  --tg "Ambient" --add-id3v2 "$work/midi.wav" "$out/02 - Midi.mp3"
lame --quiet -b 96 --tt "Nuit" --ta "Tuval Démo" --tl "Premiers pas" --ty 2024 --tn 4 \
  --tg "Electronic" --add-id3v2 "$work/nuit.wav" "$out/04 - Nuit.mp3"
# The WAV title: mono, 22 050 Hz, a short chime.
synth "$out/03 - Crepuscule.wav" 12 22050 1 "$arpeggio*0.8"
