#!/bin/sh
# The main job's steps on a short demo loop: orlan-host writes the loop, processes it through the
# plug-in library and saves the effect's state, then processes it again with that state restored.
#   process-demo.sh HOST LIBRARY
set -eu
host=$1
library=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$host" --make-demo "$work/in.wav" --seconds 1
"$host" --process "$work/in.wav" "$work/out.wav" --save-chunk "$work/state.fxp" "$library"
test -s "$work/out.wav"
test -s "$work/state.fxp"
"$host" --process "$work/in.wav" "$work/again.wav" --load-chunk "$work/state.fxp" "$library"
test -s "$work/again.wav"
