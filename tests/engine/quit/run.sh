#!/usr/bin/env bash
# Quitting in the real engine: a player stops its sound and the game quits at once, a frame
# later, a second later, or quits while it plays (alone or in a playlist), for both formats and
# the engine's own Ogg Vorbis stream. The engine must report nothing left at exit for the
# addon's streams.
#
#   tests/engine/quit/run.sh GODOT ADDON_DIR FIXTURES WORKDIR [LABEL]
#
# GODOT     a Godot 4.5+ binary that runs headless (an export template or an editor), or its .xz
# ADDON_DIR the built addons/corvane folder (corvane.gdextension and bin/)
# FIXTURES  a folder with sample.opus, sample.flac and sample.ogg (Ogg Vorbis): build/samples
# WORKDIR   a folder of this run's own (its project/ is made afresh)
# LABEL     names the run in its last line, "LABEL: N passed, M failed" (default: quit)
#
# Environment: QUIT_RACE_RUNS, how many times the racy one-frame case runs per stream (6);
# QUIT_JOBS, runs side by side (2); QUIT_VALGRIND=0 leaves out the valgrind case (it needs
# valgrind and is meant for the Linux x86-64 templates); VALGRIND, the valgrind to use;
# QUIT_AUDIO_DRIVER, an audio driver of an editor build to quit under instead of the headless
# run's Dummy (PulseAudio: start a daemon first, tests/engine/pulse.sh); QUIT_AUDIO_SETTINGS,
# the project's [audio] settings, space-separated ("driver/mix_rate=11025").
set -uo pipefail

if [ $# -lt 4 ] || [ $# -gt 5 ]; then
	echo "usage: $0 GODOT ADDON_DIR FIXTURES WORKDIR [LABEL]" >&2
	exit 2
fi
addon=$(readlink -f "$2")
fixtures=$(readlink -f "$3")
mkdir -p "$4"
work=$(readlink -f "$4")
label=${5:-quit}
race_runs=${QUIT_RACE_RUNS:-6}
jobs=${QUIT_JOBS:-2}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../engine_binary.sh"
godot=$(engine_binary "$1" "$work") || { echo "$label: 0 passed, 1 failed"; exit 1; }

for needed in "$godot" "$addon/corvane.gdextension" "$fixtures/sample.opus" "$fixtures/sample.flac" "$fixtures/sample.ogg"; do
	if [ ! -e "$needed" ]; then
		echo "$label: $needed is missing" >&2
		echo "$label: 0 passed, 1 failed"
		exit 1
	fi
done

project=$work/project
logs=$work/logs
rm -rf "$project" "$logs"
mkdir -p "$project/.godot" "$project/addons" "$logs"
cp -r "$addon" "$project/addons/corvane"
cp "$fixtures/sample.opus" "$fixtures/sample.flac" "$fixtures/sample.ogg" "$here/quit.gd" "$here/save_ogg.gd" "$project/"
# No log file: the runs side by side share the project's user:// folder. A desktop build reads the
# setting's .pc override, which is on by default, not the setting itself.
cat >"$project/project.godot" <<'EOF'
config_version=5

[application]

config/name="corvane quit"

[debug]

file_logging/enable_file_logging.pc=false
EOF
if [ -n "${QUIT_AUDIO_SETTINGS:-}" ]; then
	printf '\n[audio]\n\n' >>"$project/project.godot"
	printf '%s\n' ${QUIT_AUDIO_SETTINGS} >>"$project/project.godot"
fi
# A template never writes these: the list that loads the addon, and the script class cache
# (without it the engine prints an error line of its own at start).
echo 'res://addons/corvane/corvane.gdextension' >"$project/.godot/extension_list.cfg"
echo 'list=[]' >"$project/.godot/global_script_class_cache.cfg"

export XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config XDG_CACHE_HOME=$work/xdg/cache
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# A real driver needs a display driver of its own: headless would be Dummy.
headless=(--headless)
if [ -n "${QUIT_AUDIO_DRIVER:-}" ]; then
	headless=(--display-driver headless --audio-driver "$QUIT_AUDIO_DRIVER")
fi

passed=0
failed=0

# What is wrong with a finished run (its log, its exit code, the line it must print), or nothing.
verdict() {
	local log=$1 rc=$2 expected=$3
	if [ "$rc" -ne 0 ]; then
		echo "exit code $rc"
	elif grep -q 'ObjectDB instances leaked at exit' "$log"; then
		echo "ObjectDB instances leaked at exit"
	elif grep -q 'resources still in use at exit' "$log"; then
		echo "resources still in use at exit"
	elif grep -qE '^(SCRIPT )?ERROR' "$log"; then
		grep -m1 -E '^(SCRIPT )?ERROR' "$log"
	elif ! grep -qF "$expected" "$log"; then
		echo "no line \"$expected\""
	fi
}

report() {
	local name=$1 log=$2 problem=$3
	if [ -z "$problem" ]; then
		passed=$((passed + 1))
		echo "ok   $name"
	else
		failed=$((failed + 1))
		echo "FAIL $name: $problem (log: $log)"
		sed 's/^/     | /' "$log" | tail -n 25
	fi
}

# run_godot LOG ARGS...: the engine's output in LOG and its exit code in LOG.rc; killed after
# run_limit seconds (300, more under valgrind).
run_limit=300
run_godot() {
	local log=$1
	shift
	timeout "$run_limit" "$@" >"$log" 2>&1
	echo $? >"$log.rc"
}

setup_log=$logs/setup.log
run_godot "$setup_log" "$godot" --headless --path "$project" --script res://save_ogg.gd
report "setup: the engine's Ogg Vorbis saved as a resource" "$setup_log" "$(verdict "$setup_log" "$(cat "$setup_log.rc")" "save_ogg.gd: saved")"
if [ ! -e "$project/sample_ogg.res" ]; then
	echo "$label: $passed passed, $failed failed"
	exit 1
fi

# stream name, file, class
streams=(
	"opus res://sample.opus AudioStreamOggOpus"
	"flac res://sample.flac AudioStreamFLAC"
	"vorbis res://sample_ogg.res AudioStreamOggVorbis"
)
# case, runs: the one-frame case loses the engine's race only in some runs.
cases=(
	"stop 1"
	"stop_free 1"
	"stop_frame $race_runs"
	"playing 1"
	"stop_wait 1"
	"playlist 1"
)

runs=()
for stream in "${streams[@]}"; do
	read -r name file class <<<"$stream"
	for entry in "${cases[@]}"; do
		read -r what count <<<"$entry"
		for i in $(seq "$count"); do
			runs+=("$name $file $class $what $i")
		done
	done
done

for run in "${runs[@]}"; do
	read -r name file class what i <<<"$run"
	while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
		wait -n
	done
	run_godot "$logs/$name-$what-$i.log" "$godot" "${headless[@]}" --path "$project" --script res://quit.gd -- "$what" "$file" &
done
wait

# The control: the engine's own stream leaks wherever the engine loses the race (it keeps a
# stopped playback on its list until its audio thread mixes it again, and stops that thread at
# quit), so it shows the runs reached the race; it must be clean only after a second's wait.
control_runs=0
control_leaks=0
for run in "${runs[@]}"; do
	read -r name file class what i <<<"$run"
	log=$logs/$name-$what-$i.log
	problem=$(verdict "$log" "$(cat "$log.rc")" "quit.gd: $what $class quits")
	if [ "$name" = vorbis ] && [ "$what" != stop_wait ]; then
		control_runs=$((control_runs + 1))
		case "$problem" in
		"") ;;
		"ObjectDB instances leaked at exit") control_leaks=$((control_leaks + 1)) ;;
		*) report "$name $what #$i (control)" "$log" "$problem" ;;
		esac
		continue
	fi
	report "$name $what #$i" "$log" "$problem"
done
echo "     control: the engine's own Ogg Vorbis leaked at exit in $control_leaks of $control_runs racy runs"
if [ "$control_leaks" -gt 0 ]; then
	passed=$((passed + 1))
	echo "ok   control: the racy runs reached the engine's race"
else
	failed=$((failed + 1))
	echo "FAIL control: the engine's own Ogg Vorbis never leaked, so these runs did not reach the race they are for"
fi

# Under valgrind: quitting while each format plays makes no invalid access, and loses none of the
# library's memory: no block definitely lost whose allocation has a frame in the library (the
# engine's own losses at exit are the engine's). The library is unloaded by then, so valgrind
# keeps its symbols; its XML names each frame's object, whether or not the frame has a line.
if [ "${QUIT_VALGRIND:-1}" != 0 ]; then
	valgrind=${VALGRIND:-valgrind}
	if ! command -v "$valgrind" >/dev/null 2>&1; then
		failed=$((failed + 1))
		echo "FAIL valgrind: $valgrind is not installed (QUIT_VALGRIND=0 leaves this case out)"
	else
		# Ten times slower or more, and the leak check at exit on top.
		run_limit=1200
		for stream in "${streams[@]:0:2}"; do
			read -r name file class <<<"$stream"
			run_godot "$logs/valgrind-$name.log" "$valgrind" --error-exitcode=99 --num-callers=40 \
				--leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=none --keep-debuginfo=yes \
				--xml=yes "--xml-file=$logs/valgrind-$name.xml" \
				"$godot" "${headless[@]}" --path "$project" --script res://quit.gd -- playing "$file" &
		done
		wait
		for stream in "${streams[@]:0:2}"; do
			read -r name file class <<<"$stream"
			log=$logs/valgrind-$name.log
			xml=$logs/valgrind-$name.xml
			# "error: KIND: WHAT" a memory error, "lost: WHAT" a loss of the library's.
			found=$(awk '
				/<error>/ { kind = ""; what = ""; ours = 0 }
				/<kind>/ { kind = $0; gsub(/.*<kind>|<\/kind>.*/, "", kind) }
				/<(what|text)>/ && what == "" { what = $0; gsub(/.*<(what|text)>|<\/(what|text)>.*/, "", what) }
				/<obj>.*libcorvane/ { ours = 1 }
				/<\/error>/ {
					if (kind !~ /^Leak_/) print "error: " kind ": " what
					else if (kind == "Leak_DefinitelyLost" && ours) print "lost: " what
				}
			' "$xml" 2>/dev/null)
			rc=$(cat "$log.rc")
			problem=$(verdict "$log" "$rc" "quit.gd: playing $class quits")
			if [ "$rc" -eq 99 ]; then
				problem="valgrind: $(grep -m1 '^error: ' <<<"$found")"
			fi
			report "valgrind $name playing" "$log" "$problem"
			# A run cut short (killed, or crashed) has not been checked for leaks at exit.
			if ! grep -q '</valgrindoutput>' "$xml" 2>/dev/null || grep -q '<fatal_signal>' "$xml"; then
				report "valgrind $name playing: nothing of the library's lost at exit" "$xml" "valgrind did not finish $xml"
				continue
			fi
			lost=$(grep '^lost: ' <<<"$found" | head -n 3 | tr '\n' ' ')
			report "valgrind $name playing: nothing of the library's lost at exit" "$xml" "${lost:+definitely lost: $lost}"
		done
	fi
fi

echo "$label: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
