#!/usr/bin/env bash
# run.sh EDITOR ADDON FIXTURES SAMPLES WORK [--screenshot PNG]
#
# The inspector's preview of both streams in a real Godot 4.6 editor with a display (Xvfb): a
# project is imported headless once, then opened with a display and an editor plugin of the test's
# (check.gd) that shows streams in the inspector and drives the preview as a user does: whether it
# appears, its peaks against the codecs' own decodes (FIXTURES: NAME and NAME.ref), play, a drag
# of the loop end sent as input events on a .tres (and undone) and on an imported file (its
# .import and the reimported stream), and hear the seam. --screenshot saves the preview with loop
# markers and a beat grid.
#
# Prints one line a check, then "preview-4.6-linux: N passed, M failed"; exits non-zero on any
# failure, crash or error line.
set -uo pipefail

if [ $# -lt 5 ]; then
	echo "usage: run.sh EDITOR ADDON FIXTURES SAMPLES WORK [--screenshot PNG]" >&2
	exit 2
fi
editor_arg=$1 addon=$(readlink -f "$2") fixtures=$(readlink -f "$3") samples=$(readlink -f "$4") work=$5
shift 5
screenshot=""
while [ $# -gt 0 ]; do
	case $1 in
	--screenshot) screenshot=$(readlink -f "$(dirname "$2")")/$(basename "$2"); shift 2 ;;
	*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
	esac
done
here=$(cd "$(dirname "$0")" && pwd)
label=preview-4.6-linux
passed=0 failed=0
pass() {
	passed=$((passed + 1))
	echo "PASS: $1"
}
fail() {
	failed=$((failed + 1))
	echo "FAIL: $1${2:+: $2}"
}
finish() {
	echo "$label: $passed passed, $failed failed"
	[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
	exit $?
}

mkdir -p "$work" || exit 1
work=$(readlink -f "$work")
source "$here/../engine_binary.sh"
editor=$(engine_binary "$editor_arg" "$work") || { fail "unpack $editor_arg"; finish; }
export XDG_CONFIG_HOME=$work/xdg/config XDG_DATA_HOME=$work/xdg/data XDG_CACHE_HOME=$work/xdg/cache

project=$work/project
rm -rf "$project" && mkdir -p "$project/addons/preview_check"
cp -r "$addon" "$project/addons/corvane"
for f in opus_stereo.opus flac_stereo.flac flac_mono24.flac; do
	cp "$fixtures/$f" "$fixtures/$f.ref" "$project/" || { fail "fixture $f"; finish; }
done
cp "$samples/sample.flac" "$project/long.flac" && cp "$samples/sample-loop.opus" "$project/tagged.opus" || { fail "samples"; finish; }
cp "$here/check.gd" "$project/addons/preview_check/check.gd"
printf '[plugin]\n\nname="preview check"\ndescription=""\nauthor=""\nversion="1"\nscript="check.gd"\n' >"$project/addons/preview_check/plugin.cfg"
cat >"$project/project.godot" <<-'EOF2'
	config_version=5

	[application]

	config/name="corvane preview tests"

	[editor_plugins]

	enabled=PackedStringArray("res://addons/preview_check/plugin.cfg")
EOF2
[ -n "$screenshot" ] && echo "$screenshot" >"$project/screenshot.txt"

# The first import headless, where the preview must stay silent.
timeout 300 "$editor" --headless --path "$project" --import >"$work/import.log" 2>&1
code=$?
# The editor tree's known crash at exit (see ../editor/run.sh) is no fault of the addon's.
if [ $code -eq 0 ] || { [ $code -eq 134 ] && ! sed -n '/handle_crash/,$p' "$work/import.log" | grep -q corvane; }; then
	pass "headless import: exit $code"
else
	fail "headless import: exit $code"
fi
if grep -qE 'ERROR|WARNING|SCRIPT ERROR|CorvaneWaveform|corvane' "$work/import.log"; then
	fail "headless import: nothing printed for the preview" "$(grep -m3 -E 'ERROR|WARNING|corvane' "$work/import.log" | tr '\n' ' ')"
else
	pass "headless import: nothing printed for the preview"
fi

if ! command -v Xvfb >/dev/null 2>&1; then
	echo "note: no Xvfb, the preview is not tried with a display"
	finish
fi
exec 3>"$work/xvfb-display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/xvfb-display" ] && break; sleep 0.1; done
if [ -s "$work/xvfb-display" ]; then
	run_editor() {
		DISPLAY=:$(cat "$work/xvfb-display") timeout 300 "$editor" --path "$project" -e --audio-driver Dummy --resolution 1280x800 >"$work/editor.log" 2>&1
	}
	run_editor
	code=$?
	# This editor tree now and then aborts while it starts (std::terminate in one of its own
	# threads, seen about twice in a hundred runs, before the addon has done anything): such a run
	# checked nothing and the project is as it was, so it runs once more.
	if [ $code -eq 134 ] && grep -aq '^terminate called' "$work/editor.log" && ! grep -aqE '^(PASS|FAIL):' "$work/editor.log"; then
		echo "note: the editor aborted at start-up before any check; run again"
		mv "$work/editor.log" "$work/editor-aborted.log"
		run_editor
		code=$?
	fi
	while IFS= read -r line; do
		case $line in
		PASS:*) pass "${line#PASS: }" ;;
		FAIL:*) fail "${line#FAIL: }" ;;
		esac
	done < <(grep -aE '^(PASS|FAIL):' "$work/editor.log")
	if grep -aq '^CHECKS DONE' "$work/editor.log"; then pass "editor: checks ran to the end"; else fail "editor: checks ran to the end" "exit $code"; fi
	# An abort while the editor quits comes after the checks, and std::terminate prints one line
	# and no backtrace.
	if [ $code -eq 0 ] && ! grep -aq '^terminate called' "$work/editor.log"; then
		pass "editor: quits with exit 0"
	else
		fail "editor: quits with exit 0" "exit $code $(grep -a -m1 -A1 '^terminate called' "$work/editor.log" | tr '\n' ' ')"
	fi
	# Xvfb's software renderer has no Vulkan and no V-Sync control: the editor's lines about those
	# are the display's.
	grep -avE '^WARNING: (Your video card drivers seem not to support the required Vulkan version|Could not set V-Sync mode)' "$work/editor.log" >"$work/editor-own.log"
	if grep -aqE 'ERROR|WARNING|handle_crash' "$work/editor-own.log"; then
		fail "editor: no error line" "$(grep -a -m3 -E 'ERROR|WARNING|handle_crash' "$work/editor-own.log" | tr '\n' ' ')"
	else
		pass "editor: no error line"
	fi
else
	fail "Xvfb started" "$(head -3 "$work/xvfb.log")"
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
finish
