#!/usr/bin/env bash
# tests/engine/run.sh [--library FILE | --addon DIR] [--audio-driver NAME] [--no-engine-errors] LABEL ENGINE BUILD_DIR
#
# Runs the engine test project (tests/engine/) headless in one Godot build, once at a mix rate
# of 48000 Hz and once at 44100 Hz, side by side, each in a fresh copy of the project under
# BUILD_DIR/engine/runs/LABEL/ with the addon of BUILD_DIR/addons/corvane/ and the fixtures of
# BUILD_DIR/engine/fixtures/ laid in. Ends with "LABEL: N passed, M failed" and exits non-zero
# when a test failed, a script error was printed, the engine crashed or printed no closing line.
#
# ENGINE is a Godot 4.5+ binary (an export template or an editor) or an .xz of one, unpacked
# once into BUILD_DIR/engine/unpacked/<checksum>/. A Windows build (.exe) runs under wine64, a
# Linux ARM64 one (a name with arm64) under qemu-aarch64.
# CORVANE_ENGINE_ONLY=TEXT runs only the tests whose name ("decode_test::test_...") holds TEXT.
# --library FILE lays in that one library as the addon's Linux x86-64 library instead (the
# sanitizer tree's, which has no addon folder); CORVANE_ENGINE_PRELOAD is then put in LD_PRELOAD.
# --addon DIR lays in that addons/corvane folder instead (one built on godot-cpp).
# --audio-driver NAME runs an editor build with that driver and no display instead of headless
# (PulseAudio: start a daemon first, tests/engine/pulse.sh). --no-engine-errors fails a pass whose
# engine printed an error line before the tests began or after they ended (the tests provoke
# their own in between): a game an editor build runs (F5) must start and quit without one.
set -uo pipefail

library=""
addon=""
audio_driver=""
no_engine_errors=0
while [ $# -gt 3 ]; do
	case $1 in
	--library) library=$2 && shift 2 ;;
	--addon) addon=$(cd "$2" && pwd) && shift 2 || exit 1 ;;
	--audio-driver) audio_driver=$2 && shift 2 ;;
	--no-engine-errors) no_engine_errors=1 && shift ;;
	*) break ;;
	esac
done
if [ $# -ne 3 ]; then
	echo "usage: $0 [--library FILE | --addon DIR] [--audio-driver NAME] [--no-engine-errors] LABEL ENGINE BUILD_DIR" >&2
	exit 2
fi
label=$1
engine=$2
build=$(cd "$3" && pwd)
source_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$source_dir/../.." && pwd)
fixtures="$build/engine/fixtures"
if [ -n "$library" ] && [ ! -f "$library" ]; then
	echo "$label: no library $library" >&2
	exit 1
fi
addon=${addon:-$build/addons/corvane}
if [ -z "$library" ] && [ ! -f "$addon/corvane.gdextension" ]; then
	echo "$label: no addon in $addon (build the addon first)" >&2
	exit 1
fi
if [ ! -f "$fixtures/fixtures.json" ]; then
	echo "$label: no fixtures in $fixtures (build the engine_fixtures target)" >&2
	exit 1
fi

# Unpacked once per build tree and file content; runs side by side share it.
source "$source_dir/engine_binary.sh"
engine=$(engine_binary "$engine" "$build") || exit 1
if [ ! -x "$engine" ]; then
	echo "$label: $engine is not an executable Godot build" >&2
	exit 1
fi

runner=()
case "$(basename "$engine")" in
*.exe)
	# A prefix of the engine runs' own; no Mono or Gecko install prompts when it is made.
	export WINEPREFIX="${CORVANE_ENGINE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/wine-engine}" WINEDEBUG=-all
	export WINEDLLOVERRIDES="mscoree,mshtml="
	wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
	runner=("$wine")
	mkdir -p "$WINEPREFIX"
	# The first start makes the prefix; two at once would both try.
	(flock 9 && [ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1) 9>"$WINEPREFIX.lock"
	;;
*arm64*)
	runner=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
	;;
esac

# One fresh project a pass: each has its own .godot/ and user:// data.
lay_in() {
	local dir=$1 rate=$2
	rm -rf "$dir"
	mkdir -p "$dir/.godot" "$dir/addons"
	cp "$source_dir/project.godot" "$source_dir/runner.gd" "$source_dir/test_case.gd" "$dir/"
	cp -r "$source_dir/tests" "$dir/tests"
	cp -r "$fixtures" "$dir/fixtures"
	cp -r "$repo/doc_classes" "$dir/doc_classes"
	if [ -n "$library" ]; then
		mkdir -p "$dir/addons/corvane/bin"
		cp "$library" "$dir/addons/corvane/bin/libcorvane.so"
		printf '[configuration]\n\nentry_symbol = "corvane_library_init"\ncompatibility_minimum = "4.5"\n\n[libraries]\n\nlinux.debug.x86_64 = "res://addons/corvane/bin/libcorvane.so"\nlinux.release.x86_64 = "res://addons/corvane/bin/libcorvane.so"\n' \
			>"$dir/addons/corvane/corvane.gdextension"
	else
		cp -r "$addon" "$dir/addons/corvane"
	fi
	# A template never writes these; an editor would on its first scan.
	echo 'res://addons/corvane/corvane.gdextension' >"$dir/.godot/extension_list.cfg"
	printf 'list=[]\n' >"$dir/.godot/global_script_class_cache.cfg"
	# user:// is XDG_DATA_HOME/NAME on Linux but APPDATA/NAME under wine, and wine takes APPDATA
	# from the prefix every pass shares, whatever the environment says: each pass names its own.
	printf '[application]\n\nconfig/use_custom_user_dir=true\nconfig/custom_user_dir_name="%s"\n' \
		"$(user_dir_name "$dir")" >"$dir/override.cfg"
	if [ "$rate" != 48000 ]; then
		printf '\n[audio]\n\ndriver/mix_rate=%s\n' "$rate" >>"$dir/override.cfg"
	fi
	mkdir -p "$dir/.data"
	clear_wine_user_dir "$dir"
}

# The pass's user:// folder: its label and rate, and its folder's path, which two clones or build
# trees do not share.
user_dir_name() {
	echo "corvane-$label-$(basename "$1")-$(echo "$1" | sha256sum | cut -c1-12)"
}

# Under wine the pass's user:// is in the shared prefix: emptied before the pass, removed after it.
clear_wine_user_dir() {
	if [[ "${runner[0]:-}" == *wine64 ]]; then
		rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/"$(user_dir_name "$1")"
	fi
}

project_arg() {
	if [[ "${runner[0]:-}" == *wine64 ]]; then
		echo "Z:${1//\//\\}"
	else
		echo "$1"
	fi
}

headless=(--headless)
if [ -n "$audio_driver" ]; then
	headless=(--display-driver headless --audio-driver "$audio_driver")
fi

mkdir -p "$build/engine/runs"

rates=(48000 44100)
pids=()
for rate in "${rates[@]}"; do
	dir="$build/engine/runs/$label/$rate"
	lay_in "$dir" "$rate"
	(
		if [ -n "$library" ] && [ -n "${CORVANE_ENGINE_PRELOAD:-}" ]; then
			export LD_PRELOAD="$CORVANE_ENGINE_PRELOAD"
		fi
		XDG_DATA_HOME="$dir/.data" XDG_CONFIG_HOME="$dir/.data" XDG_CACHE_HOME="$dir/.data" \
			timeout -k 10 "${CORVANE_ENGINE_TIMEOUT:-900}" "${runner[@]}" "$engine" "${headless[@]}" \
			--path "$(project_arg "$dir")" --script res://runner.gd -- "--label=$label at $rate Hz" "--only=${CORVANE_ENGINE_ONLY:-}" \
			>"$dir.log" 2>&1 </dev/null
		echo $? >"$dir.rc"
	) &
	pids+=($!)
done
wait "${pids[@]}"
for rate in "${rates[@]}"; do
	clear_wine_user_dir "$build/engine/runs/$label/$rate"
done

total_passed=0
total_failed=0
status=0
for rate in "${rates[@]}"; do
	dir="$build/engine/runs/$label/$rate"
	log="$dir.log"
	rc=$(cat "$dir.rc")
	# Windows ends its lines with CR LF.
	sed -i 's/\r$//' "$log"
	line=$(grep -E "^$label at $rate Hz: [0-9]+ passed, [0-9]+ failed\$" "$log" | tail -n 1)
	problems=()
	failed=0
	grep -E -A1 '^(FAIL |SCRIPT ERROR|ERROR: .*AddressSanitizer|SUMMARY: |.*runtime error:)' "$log" | grep -v '^--$' | head -n 200
	if [ -z "$line" ]; then
		problems+=("printed no closing line (exit code $rc)")
	else
		echo "$line"
		read -r passed failed <<<"$(echo "$line" | sed -E 's/.*: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/')"
		total_passed=$((total_passed + passed))
		total_failed=$((total_failed + failed))
		if [ "$rc" != 0 ] && [ "$failed" = 0 ]; then
			problems+=("exit code $rc")
		fi
	fi
	# A script error is a test that did not run as written, even where its checks passed.
	errors=$(grep -c '^SCRIPT ERROR' "$log")
	if [ "$errors" -gt 0 ]; then
		problems+=("$errors script errors")
	fi
	if grep -qE 'Program crashed with signal|handle_crash|AddressSanitizer|runtime error:' "$log"; then
		problems+=("crashed or a sanitizer reported")
		if grep -A 60 -E 'Program crashed|handle_crash' "$log" | grep -q corvane; then
			problems+=("a frame of the addon is in the backtrace")
		fi
	fi
	if [ "$no_engine_errors" = 1 ]; then
		outside=$(sed -n "1,/^$label at $rate Hz: running the tests\$/p; /^$label at $rate Hz: [0-9]* passed, [0-9]* failed\$/,\$p" "$log" | grep -E '^(ERROR|SCRIPT ERROR)')
		if [ -n "$outside" ]; then
			problems+=("the engine printed outside the tests: $(echo "$outside" | head -n 1)")
		fi
	fi
	if [ ${#problems[@]} -gt 0 ]; then
		status=1
		# The pass itself counts as failed in the closing line, whatever its tests said.
		if [ "$failed" = 0 ]; then
			total_failed=$((total_failed + 1))
		fi
		reasons=$(printf '%s; ' "${problems[@]}")
		echo "$label at $rate Hz: ${reasons%; }; the last lines of $log:"
		tail -n 40 "$log"
	fi
done
[ "$total_failed" -gt 0 ] && status=1
echo "$label: $total_passed passed, $total_failed failed"
exit $status
