#!/usr/bin/env bash
# run.sh EDITOR ADDON WORK: the inspector preview's benchmark in a real 4.6 editor under Xvfb, the
# editor pinned to one core (taskset -c 0). For a 10-minute 48 kHz stereo file of each format
# (noise, the costliest to decode; made with sox, flac and opusenc): the time the peaks take, and
# the editor's frame times while they are computed, beside its frame times showing nothing.
# Prints the figures; not part of ctest.
set -euo pipefail
editor_arg=$1 addon=$(readlink -f "$2") work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work" && work=$(readlink -f "$work")
source "$here/../../tests/engine/engine_binary.sh"
editor=$(engine_binary "$editor_arg" "$work")
export XDG_CONFIG_HOME=$work/xdg/config XDG_DATA_HOME=$work/xdg/data XDG_CACHE_HOME=$work/xdg/cache

project=$work/project
rm -rf "$project" && mkdir -p "$project/addons/preview_bench"
cp -r "$addon" "$project/addons/corvane"
if [ ! -s "$work/long.flac" ] || [ ! -s "$work/long.opus" ]; then
	sox -n -r 48000 -c 2 -b 16 "$work/long.wav" synth 600 pinknoise vol 0.5
	flac -s -f -o "$work/long.flac" "$work/long.wav"
	opusenc --quiet --bitrate 128 "$work/long.wav" "$work/long.opus"
	rm -f "$work/long.wav"
fi
cp "$work/long.flac" "$work/long.opus" "$project/"
cp "$here/bench.gd" "$project/addons/preview_bench/bench.gd"
printf '[plugin]\n\nname="preview bench"\ndescription=""\nauthor=""\nversion="1"\nscript="bench.gd"\n' >"$project/addons/preview_bench/plugin.cfg"
printf 'config_version=5\n\n[application]\n\nconfig/name="corvane preview bench"\n\n[editor_plugins]\n\nenabled=PackedStringArray("res://addons/preview_bench/plugin.cfg")\n' >"$project/project.godot"

timeout 600 "$editor" --headless --path "$project" --import >"$work/import.log" 2>&1 || true
exec 3>"$work/xvfb-display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/xvfb-display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/xvfb-display") timeout 600 taskset -c 0 stdbuf -oL "$editor" --path "$project" -e --audio-driver Dummy --resolution 1280x800 >"$work/editor.log" 2>&1 || true
kill "$xvfb" 2>/dev/null || true
grep -a '^BENCH' "$work/editor.log" || { tail -20 "$work/editor.log"; exit 1; }
