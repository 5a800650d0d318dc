#!/usr/bin/env bash
# bench/engine/run.sh GODOT ADDON_DIR SAMPLES_DIR [VOICES]
#
# The per-voice benchmark in a real Godot (voices.gd): copies this project into a work folder,
# lays in the addon (ADDON_DIR, a built addons/corvane) and the effect samples of SAMPLES_DIR
# (build/samples), runs the engine headless, pinned to one core, and prints the table. VOICES
# voices of each case (default 32).
#
# GODOT is a Godot 4.5+ Linux x86-64 binary or an .xz of one (../shared/engine), unpacked into
# the work folder. Environment:
#   CORVANE_BENCH_WORK  the work folder (default: a fresh one under TMPDIR, removed at the end)
#   CORVANE_BENCH_CPU   the core to pin to (default: the last one; "none" to leave it unpinned)
#   CORVANE_BENCH_ARGS  more options for voices.gd: --repetitions=N, --seconds=S
set -uo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
	echo "usage: $0 GODOT ADDON_DIR SAMPLES_DIR [VOICES]" >&2
	exit 2
fi
engine=$1
addon=$2
samples=$3
voices=${4:-32}
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

if [ ! -f "$addon/corvane.gdextension" ]; then
	echo "run.sh: no addon in $addon (build the addon first)" >&2
	exit 1
fi
for f in effect.wav effect.ogg effect.opus effect.flac effect-44100.wav effect-44100.flac; do
	if [ ! -f "$samples/$f" ]; then
		echo "run.sh: no $samples/$f (build the samples target)" >&2
		exit 1
	fi
done

if [ -n "${CORVANE_BENCH_WORK:-}" ]; then
	work=$CORVANE_BENCH_WORK
	mkdir -p "$work"
else
	work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-voices.XXXXXX")
	trap 'rm -rf "$work"' EXIT
fi
work=$(cd "$work" && pwd)

source "$repo/tests/engine/engine_binary.sh"
engine=$(engine_binary "$engine" "$work") || exit 1
if [ ! -x "$engine" ]; then
	echo "run.sh: $engine is not an executable Godot build" >&2
	exit 1
fi

project=$work/project
rm -rf "$project"
mkdir -p "$project/.godot" "$project/addons" "$project/samples" "$project/.data"
cp "$here/project.godot" "$here/voices.gd" "$project/"
cp -r "$addon" "$project/addons/corvane"
cp "$samples"/effect* "$project/samples/"
# A template never writes these; an editor would on its first scan.
echo 'res://addons/corvane/corvane.gdextension' >"$project/.godot/extension_list.cfg"
printf 'list=[]\n' >"$project/.godot/global_script_class_cache.cfg"

pin=()
cpu=${CORVANE_BENCH_CPU:-$(($(nproc) - 1))}
pinned="not pinned"
if [ "$cpu" != none ]; then
	pin=(taskset -c "$cpu")
	pinned="pinned to core $cpu"
fi

log=$work/voices.log
# shellcheck disable=SC2086
XDG_DATA_HOME="$project/.data" XDG_CONFIG_HOME="$project/.data" XDG_CACHE_HOME="$project/.data" \
	timeout -k 10 900 "${pin[@]}" "$engine" --headless --path "$project" --script res://voices.gd -- \
	"--voices=$voices" ${CORVANE_BENCH_ARGS:-} >"$log" 2>&1 </dev/null
rc=$?
# The table and what the script says, from its first line on; the engine's own start-up lines left out.
sed -n '/^Godot [0-9]/,$p' "$log"
if [ "$rc" != 0 ] || grep -qE '^(SCRIPT ERROR|FAIL )' "$log" || ! grep -q '^case ' "$log"; then
	echo "run.sh: the benchmark failed (exit code $rc); the last lines of $log:" >&2
	tail -n 30 "$log" >&2
	trap - EXIT
	exit 1
fi
echo "($pinned; engine: $1)"
