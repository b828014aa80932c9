#!/bin/sh
# The main job's steps on a short demo loop: orlan-host writes the loop, processes it through the
# plug-in library and saves the effect's state, then processes it again with that state restored;
# orlan-plot draws the result (and checks that its picture decodes to 1000 x 440).
#   process-demo.sh HOST LIBRARY PLOT
set -eu
host=$1
library=$2
plot=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$host" --make-demo "$work/in.wav" --seconds 1
"$host" --process "$work/in.wav" "$work/out.wav" --save-chunk "$work/state.fxp" "$library"
test -s "$work/out.wav"
test -s "$work/state.fxp"
"$plot" --threshold -15 --caption "threshold -15 dB" "$work/in.wav" "$work/out.wav" "$work/out.png"
test -s "$work/out.png"
"$host" --process "$work/in.wav" "$work/again.wav" --load-chunk "$work/state.fxp" "$library"
test -s "$work/again.wav"
