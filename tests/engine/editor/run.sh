#!/usr/bin/env bash
# run.sh EDITOR ADDON LINUX_TEMPLATE WINDOWS_TEMPLATE WORK [--samples DIR] [--ogg FILE] [--old-addon DIR] [--label LABEL]
#
# The addon in a real Godot 4.6 editor, as a game's CI and its developers use it: a fresh clone
# (no .godot/) imported headless, the Import dock's options in the .import files and in what a game
# run and the exported games (Linux, and Windows under wine) load, reimport after a change, Keep
# File, a bad file's failed import, a project first opened headless by an earlier build of the
# addon (--old-addon), a clone that lists the extension already, and the first open with a display
# (under Xvfb, when it is installed).
#
# EDITOR and the templates may be the builds themselves or their .xz archives (unpacked into WORK).
# ADDON is the built addons/corvane folder. --samples names the folder with sample.opus,
# sample.flac and their loop-tagged sample-loop.* (build/samples); --ogg an Ogg Vorbis file of the
# engine's own format to compare with (without it that control is left out). The Windows game runs
# under WINE (default wine64, or /usr/lib/wine/wine64) in WINEPREFIX (default
# ~/.cache/corvane/wine, the Windows suite's; made on first use, which takes half a minute).
#
# Prints one line a check, then "LABEL: N passed, M failed" (LABEL: editor-4.6-linux unless
# given); exits non-zero on any failure or crash.
set -uo pipefail

if [ $# -lt 5 ]; then
	echo "usage: run.sh EDITOR ADDON LINUX_TEMPLATE WINDOWS_TEMPLATE WORK [--samples DIR] [--ogg FILE] [--old-addon DIR] [--label LABEL]" >&2
	exit 2
fi
editor_arg=$1 addon=$(readlink -f "$2") linux_arg=$3 windows_arg=$4 work=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
samples=$here/../../../build/samples ogg="" old_addon="" label=editor-4.6-linux
while [ $# -gt 0 ]; do
	case $1 in
	--samples) samples=$2; shift 2 ;;
	--ogg) ogg=$2; shift 2 ;;
	--old-addon) old_addon=$2; shift 2 ;;
	--label) label=$2; shift 2 ;;
	*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
	esac
done
passed=0 failed=0

pass() {
	passed=$((passed + 1))
	echo "PASS: $1"
}
fail() {
	failed=$((failed + 1))
	echo "FAIL: $1${2:+: $2}"
}
expect() { # expect LABEL COMMAND...: passes when the command succeeds
	local name=$1
	shift
	if "$@" >/dev/null 2>&1; then pass "$name"; else fail "$name"; fi
}
finish() {
	echo "$label: $passed passed, $failed failed"
	[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
	exit $?
}

mkdir -p "$work" || exit 1
work=$(readlink -f "$work")
rm -rf "$work/runs" && mkdir -p "$work/runs"

source "$here/../engine_binary.sh"
binary() {
	engine_binary "$1" "$work"
}
editor=$(binary "$editor_arg") || { fail "unpack $editor_arg"; finish; }
linux_template=$(binary "$linux_arg") || { fail "unpack $linux_arg"; finish; }
windows_template=$(binary "$windows_arg") || { fail "unpack $windows_arg"; finish; }
for f in sample.opus sample.flac sample-loop.opus sample-loop.flac; do
	[ -f "$samples/$f" ] || { fail "fixture $samples/$f"; finish; }
done
command -v strace >/dev/null 2>&1 || { fail "strace, to see which thread prints (tools/install-deps.sh)"; finish; }

# The build cache's wine prefix, as the Windows suite's (cmake/toolchains/wine-run.sh).
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane/wine}
# Editor settings, data and export templates of this run only (the fork keeps them under feral/).
export XDG_CONFIG_HOME=$work/xdg/config XDG_DATA_HOME=$work/xdg/data XDG_CACHE_HOME=$work/xdg/cache
templates=$XDG_DATA_HOME/feral/export_templates/4.6.stable
mkdir -p "$templates"
ln -sf "$linux_template" "$templates/linux_debug.x86_64"
ln -sf "$windows_template" "$templates/windows_debug_x86_64.exe"

wine=${WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
export WINEDEBUG=-all WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$WINEPREFIX")"

# The files every project holds, and what their .import files say after a first import.
good_files="sample.opus sample.flac sample-loop.opus sample-loop.flac"
[ -n "$ogg" ] && good_files="$good_files tone.ogg"
bad_files="bad.opus bad.flac"
importer_of() {
	case $1 in
	*.opus) echo oggopusstr ;;
	*.flac) echo flacstr ;;
	*.ogg) echo oggvorbisstr ;;
	esac
}
class_of() {
	case $1 in
	*.opus) echo AudioStreamOggOpus ;;
	*.flac) echo AudioStreamFLAC ;;
	*.ogg) echo AudioStreamOggVorbis ;;
	esac
}

make_project() { # make_project DIR ADDON
	local dir=$1
	rm -rf "$dir" && mkdir -p "$dir/addons"
	cp -r "$2" "$dir/addons/corvane"
	for f in sample.opus sample.flac sample-loop.opus sample-loop.flac; do
		cp "$samples/$f" "$dir/$f"
	done
	[ -n "$ogg" ] && cp "$ogg" "$dir/tone.ogg"
	# Neither format: the imports fail, and the others go on.
	printf 'RIFF\0\0\0\0WAVEnot an audio file\n' >"$dir/bad.opus"
	printf 'fLaC but nothing after it\n' >"$dir/bad.flac"
	cp "$here/check.gd" "$dir/check.gd"
	cat >"$dir/check.tscn" <<-'EOF'
		[gd_scene load_steps=2 format=3]

		[ext_resource type="Script" path="res://check.gd" id="1"]

		[node name="Check" type="Node"]
		script = ExtResource("1")
	EOF
	# user:// of its own: under wine it is in a prefix that other runs and clones share.
	cat >"$dir/project.godot" <<-EOF
		config_version=5

		[application]

		config/name="corvane editor tests"
		run/main_scene="res://check.tscn"
		config/use_custom_user_dir=true
		config/custom_user_dir_name="corvane-editor-tests-$(echo "$work" | sha256sum | cut -c1-12)"
	EOF
	cat >"$dir/export_presets.cfg" <<-'EOF'
		[preset.0]

		name="Linux"
		platform="Linux"
		runnable=true
		dedicated_server=false
		custom_features=""
		export_filter="all_resources"
		include_filter=""
		exclude_filter=""
		export_path=""

		[preset.0.options]

		binary_format/embed_pck=false
		binary_format/architecture="x86_64"
		debug/export_console_wrapper=0

		[preset.1]

		name="Windows"
		platform="Windows Desktop"
		runnable=true
		dedicated_server=false
		custom_features=""
		export_filter="all_resources"
		include_filter=""
		exclude_filter=""
		export_path=""

		[preset.1.options]

		binary_format/embed_pck=false
		binary_format/architecture="x86_64"
		debug/export_console_wrapper=0
		application/modify_resources=false
		codesign/enable=false
	EOF
}

# The editor tree's known fault: a quick quit can crash in the last cleanup (exit 134, a
# handle_crash backtrace). That is a pass only when no frame of the addon is in it.
judge_exit() { # judge_exit NAME CODE LOG
	local name=$1 code=$2 log=$3
	if [ "$code" -eq 0 ]; then
		pass "$name: exit 0"
	elif [ "$code" -eq 134 ] && grep -q handle_crash "$log" && ! sed -n '/handle_crash/,$p' "$log" | grep -q corvane; then
		pass "$name: exit 134, the editor's known crash at exit with no addon frame"
	else
		fail "$name: exit $code" "$(grep -m3 -E 'handle_crash|corvane|ERROR' "$log" | tr '\n' ' ')"
	fi
	# The engine reports objects and resources still alive at exit.
	if grep -qiE 'leaked|still in use at exit' "$log"; then
		fail "$name: leaks at exit" "$(grep -m2 -iE 'leaked|still in use at exit' "$log" | tr '\n' ' ')"
	fi
}

editor_run() { # editor_run NAME LOG ARGS...: the editor, headless; under strace when TRACE names a file
	local name=$1 log=$2 tracer=()
	shift 2
	# Each write, with the thread that made it (only writes stop the editor).
	[ -n "${TRACE:-}" ] && tracer=(strace -f -qq --seccomp-bpf -e trace=write -e signal=none -s 120 -o "$TRACE")
	# Through a shell of its own, which reports the editor's crash into the log, not here.
	timeout 600 bash -c '"$@"; exit $?' editor "${tracer[@]}" "$editor" --headless "$@" >"$log" 2>&1
	judge_exit "$name" $? "$log"
}

# The library's lines in a trace all written by the editor's main thread, the one that printed the
# engine's banner. A bad file's lines printed from an import thread crashed the 4.6 editor now and
# then, mid-import.
lines_on_main_thread() { # lines_on_main_thread TRACE
	local main lines
	main=$(grep -m1 -E '^[0-9]+ +write\(1, "[A-Za-z ]+ Engine v[0-9]' "$1" | cut -d' ' -f1)
	lines=$(grep -E '^[0-9]+ +write\([12], "(AudioStreamOggOpus|AudioStreamFLAC|ResourceFormatLoaderOggOpus|ResourceFormatLoaderFLAC|corvane):' "$1")
	[ -n "$main" ] && [ -n "$lines" ] && ! grep -qv "^$main " <<<"$lines"
}

# [params] of an .import file, "key=value" a line in the file's order.
params() {
	sed -n '/^\[params\]/,$p' "$1" | grep '=' || true
}
param() { # param FILE KEY
	params "$1" | sed -n "s/^$2=//p"
}
# The imported resource an .import file names (res:// made a path in PROJECT).
dest_of() { # dest_of PROJECT FILE: nothing without an .import file
	local dest
	dest=$(sed -n 's/^path="res:\/\/\(.*\)"$/\1/p' "$1/$2.import" 2>/dev/null | head -1)
	[ -n "$dest" ] && echo "$1/$dest"
}

# Every good file imported by its importer into an existing resource, every bad one failed with
# nothing imported; none of the addon's files left as a plain resource with a .uid file.
check_imported() { # check_imported STAGE PROJECT LOG [uid]
	local stage=$1 dir=$2 log=$3 uid=${4:-no-uid} f dest
	for f in $good_files; do
		if [ ! -f "$dir/$f.import" ]; then
			fail "$stage: $f has an .import file"
			continue
		fi
		pass "$stage: $f has an .import file"
		expect "$stage: $f imported by $(importer_of "$f")" grep -qx "importer=\"$(importer_of "$f")\"" "$dir/$f.import"
		expect "$stage: $f import valid" bash -c "! grep -q '^valid=false' '$dir/$f.import'"
		dest=$(dest_of "$dir" "$f")
		expect "$stage: $f imported resource exists" test -s "$dest"
		case $uid:$f in no-uid:*.opus | no-uid:*.flac) expect "$stage: $f has no .uid of a plain resource" test ! -e "$dir/$f.uid" ;; esac
	done
	for f in $bad_files; do
		expect "$stage: $f failed import recorded" grep -q '^valid=false' "$dir/$f.import"
		expect "$stage: $f nothing imported" bash -c "! ls '$dir/.godot/imported/' | grep -q '^$f-.*\\.res\$'"
		expect "$stage: $f error printed" grep -q "Error importing 'res://$f'" "$log"
		case $f in
		*.opus) expect "$stage: $f the library's line" grep -qx "ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: res://$f" "$log" ;;
		*.flac) expect "$stage: $f the library's line" grep -qx "ResourceFormatLoaderFLAC: not a valid FLAC file: res://$f" "$log" ;;
		esac
	done
}

# expect.gd for check.gd: STAGE, then one entry a file: "path|class|length|key=value ...".
write_expect() { # write_expect PROJECT STAGE ENTRY...
	local dir=$1 stage=$2 entry path class length rest kv
	shift 2
	{
		echo "const STAGE = \"$stage\""
		echo "const FILES = {"
		for entry in "$@"; do
			IFS='|' read -r path class length rest <<<"$entry"
			printf '\t"res://%s": {"class": "%s", "length": %s' "$path" "$class" "$length"
			for kv in $rest; do
				printf ', "%s": %s' "${kv%%=*}" "${kv#*=}"
			done
			printf '},\n'
		done
		echo "}"
	} >"$dir/expect.gd"
}

# A game run: the project's main scene (check.tscn) on a template or an exported game.
game_run() { # game_run NAME LOG COMMAND...
	local name=$1 log=$2 code
	shift 2
	timeout 180 "$@" >"$log" 2>&1
	code=$?
	local line
	while IFS= read -r line; do
		case $line in
		PASS:*) pass "${line#PASS: }" ;;
		FAIL:*) fail "${line#FAIL: }" ;;
		esac
	done < <(grep -aE '^(PASS|FAIL):' "$log")
	expect "$name: checks ran to the end" grep -aq '^CHECKS DONE' "$log"
	if [ "$code" -ne 0 ] && ! grep -aq '^FAIL:' "$log"; then
		fail "$name: exit $code" "$(grep -a -m3 -E 'ERROR|handle_crash' "$log" | tr '\n' ' ')"
	fi
	# Every file loads without a line of the library's.
	if grep -aqE '^(AudioStreamOggOpus|AudioStreamFLAC|ResourceFormatLoaderOggOpus|ResourceFormatLoaderFLAC|corvane):' "$log"; then
		fail "$name: the library's lines" "$(grep -a -m3 -E '^(AudioStream|ResourceFormatLoader|corvane)' "$log" | tr '\n' ' ')"
	fi
	if grep -aqE 'SCRIPT ERROR|handle_crash' "$log"; then
		fail "$name: errors" "$(grep -a -m3 -E 'SCRIPT ERROR|handle_crash' "$log" | tr '\n' ' ')"
	fi
}

# What a first import gives: the dock's defaults, and the loop the files' tags name.
defaults_opus="loop=false loop_offset=0.0 loop_end=0.0 bpm=0.0 beat_count=0 bar_beats=4 load_mode=0"
tagged="loop=true loop_offset=1.0 loop_end=3.0 bpm=0.0 beat_count=0 bar_beats=4 load_mode=0"
default_entries=(
	"sample.opus|AudioStreamOggOpus|4.0|$defaults_opus"
	"sample.flac|AudioStreamFLAC|4.0|$defaults_opus"
	"sample-loop.opus|AudioStreamOggOpus|4.0|$tagged"
	"sample-loop.flac|AudioStreamFLAC|4.0|$tagged"
)
[ -n "$ogg" ] && default_entries+=("tone.ogg|AudioStreamOggVorbis|4.0|loop=false loop_offset=0.0 bpm=0.0 beat_count=0 bar_beats=4")

check_defaults() { # check_defaults STAGE PROJECT
	local stage=$1 dir=$2 entry path class length rest kv got
	for entry in "${default_entries[@]}"; do
		IFS='|' read -r path class length rest <<<"$entry"
		[ "$path" = tone.ogg ] && continue
		for kv in $rest; do
			got=$(param "$dir/$path.import" "${kv%%=*}")
			if [ "$got" = "${kv#*=}" ]; then pass "$stage: $path default ${kv%%=*}"; else fail "$stage: $path default ${kv%%=*}" "got '$got', want '${kv#*=}'"; fi
		done
	done
	if [ -n "$ogg" ]; then
		# The engine's own importer: the same options in the same order (the loop end beside the
		# loop offset, the load mode after them), the same defaults as numbers.
		local ours theirs
		ours=$(params "$dir/sample.opus.import" | sed 's/=.*//' | grep -vx -e loop_end -e load_mode | tr '\n' ' ')
		theirs=$(params "$dir/tone.ogg.import" | sed 's/=.*//' | tr '\n' ' ')
		if [ "$ours" = "$theirs" ]; then pass "$stage: options in the Ogg Vorbis importer's order"; else fail "$stage: options in the Ogg Vorbis importer's order" "ours '$ours', the engine's '$theirs'"; fi
		for kv in $(params "$dir/tone.ogg.import"); do
			got=$(param "$dir/sample.flac.import" "${kv%%=*}")
			if awk -v a="$got" -v b="${kv#*=}" 'BEGIN { exit !(a == b || a + 0 == b + 0 && a != "true" && a != "false") }'; then
				pass "$stage: ${kv%%=*} defaults as the engine's Ogg Vorbis importer"
			else
				fail "$stage: ${kv%%=*} defaults as the engine's Ogg Vorbis importer" "ours '$got', the engine's '${kv#*=}'"
			fi
		done
	fi
}

set_params() { # set_params FILE key=value...: as the Import dock writes them
	local file=$1 kv
	shift
	for kv in "$@"; do
		sed -i "s/^${kv%%=*}=.*/$kv/" "$file"
	done
}

# ---- A fresh clone imported headless ----
clone=$work/runs/clone
make_project "$clone" "$addon"
TRACE=$work/runs/clone-import.trace editor_run "fresh clone: --import" "$work/runs/clone-import.log" --path "$clone" --import
expect "fresh clone: the library's lines printed on the editor's main thread" lines_on_main_thread "$work/runs/clone-import.trace"
check_imported "fresh clone" "$clone" "$work/runs/clone-import.log"
check_defaults "fresh clone" "$clone"
expect "fresh clone: extension listed" grep -qx 'res://addons/corvane/corvane.gdextension' "$clone/.godot/extension_list.cfg"

write_expect "$clone" "game run, defaults" "${default_entries[@]}"
game_run "game run" "$work/runs/clone-game.log" "$linux_template" --headless --path "$clone"

# ---- Options changed in the .import files, a source changed, Keep File; reimported ----
set_params "$clone/sample.opus.import" loop=true loop_offset=0.5 loop_end=2.5 bpm=120.0 beat_count=6 bar_beats=3 load_mode=1
# An integer for a float option and a float for an integer one, as a hand-written or older .import
# file may have them (the Ogg Vorbis importer writes loop_offset=0).
set_params "$clone/sample.flac.import" loop=true loop_offset=0.25 loop_end=3.5 bpm=90 beat_count=4.0 bar_beats=2 load_mode=1
# The loop the tags name, turned off in the dock.
set_params "$clone/sample-loop.opus.import" loop=false
[ -n "$ogg" ] && set_params "$clone/tone.ogg.import" loop=true loop_offset=0.5 bpm=120 beat_count=6 bar_beats=3
# A new source under the same name, with its old settings.
md5_of() { # md5_of FILE: empty for no file
	[ -f "$1" ] && md5sum <"$1"
}
flac_res=$(dest_of "$clone" sample.flac)
flac_res_md5=$(md5_of "$flac_res")
opus_res_md5=$(md5_of "$(dest_of "$clone" sample.opus)")
opus_uid=$(grep '^uid=' "$clone/sample.opus.import")
# Gone from .godot/imported: the next scan makes it again.
rm -f "$(dest_of "$clone" sample-loop.opus)"
cp "$samples/sample-loop.flac" "$clone/sample.flac"
# Keep File, as the dock writes it: the source goes into the game as it is.
printf '[remap]\n\nimporter="keep"\n' >"$clone/sample-loop.flac.import"
sleep 1
editor_run "reimport: --import" "$work/runs/clone-reimport.log" --path "$clone" --import
rewritten() { # rewritten FILE MD5_BEFORE: the file is there and differs from what it was
	[ -n "$2" ] && [ -f "$1" ] && [ "$(md5sum <"$1")" != "$2" ]
}
expect "reimport: sample.opus reimported" rewritten "$(dest_of "$clone" sample.opus)" "$opus_res_md5"
expect "reimport: sample.flac reimported from its new source" rewritten "$flac_res" "$flac_res_md5"
expect "reimport: sample.flac source md5 recorded" grep -q "source_md5=\"$(md5sum "$clone/sample.flac" | cut -d' ' -f1)\"" "${flac_res%.res}.md5"
expect "reimport: sample.flac keeps its options as written" test "$(param "$clone/sample.flac.import" loop_offset):$(param "$clone/sample.flac.import" bpm):$(param "$clone/sample.flac.import" beat_count)" = 0.25:90:4.0
expect "reimport: sample.opus keeps its uid" test "$(grep '^uid=' "$clone/sample.opus.import")" = "$opus_uid"
expect "reimport: a missing imported stream made again" test -s "$(dest_of "$clone" sample-loop.opus)"
expect "reimport: kept file stays kept" grep -qx 'importer="keep"' "$clone/sample-loop.flac.import"
expect "reimport: sample.opus keeps load_mode=1" test "$(param "$clone/sample.opus.import" load_mode)" = 1
# Decompressed On Load decodes in the game: the imported stream holds the compressed file (4 s of
# decoded stereo would be 1.5 MB).
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
for f in sample.opus sample.flac; do
	expect "reimport: $f with load_mode=1 imported as its compressed bytes" \
		test "$(size_of "$(dest_of "$clone" "$f")")" -ge "$(size_of "$clone/$f")" -a "$(size_of "$(dest_of "$clone" "$f")")" -lt "$(($(size_of "$clone/$f") + 16384))"
done

changed_entries=(
	"sample.opus|AudioStreamOggOpus|4.0|loop=true loop_offset=0.5 loop_end=2.5 bpm=120.0 beat_count=6 bar_beats=3 load_mode=1"
	"sample.flac|AudioStreamFLAC|4.0|loop=true loop_offset=0.25 loop_end=3.5 bpm=90.0 beat_count=4 bar_beats=2 load_mode=1"
	"sample-loop.opus|AudioStreamOggOpus|4.0|loop=false loop_offset=1.0 loop_end=3.0 load_mode=0"
	# Kept: the addon's own loader, with the loop its tags name.
	"sample-loop.flac|AudioStreamFLAC|4.0|$tagged"
)
[ -n "$ogg" ] && changed_entries+=("tone.ogg|AudioStreamOggVorbis|4.0|loop=true loop_offset=0.5 bpm=120.0 beat_count=6 bar_beats=3")
write_expect "$clone" "game run, changed options" "${changed_entries[@]}"
# The same file and .import under user:// and at an absolute path load raw, as the game's own files:
# with the file's own settings, not the .import file's load_mode=1.
echo 'const RAW = {"res://sample.opus": {"class": "AudioStreamOggOpus", "length": 4.0, "loop": false, "bpm": 0.0, "load_mode": 0}}' >>"$clone/expect.gd"
game_run "game run after reimport" "$work/runs/clone-game2.log" "$linux_template" --headless --path "$clone"

# ---- Exported games ----
presets=Linux
if grep -q '^windows\.debug\.x86_64' "$addon/corvane.gdextension"; then
	presets="Linux Windows"
else
	echo "note: the addon has no Windows library (a host build), the Windows game is not exported"
fi
for preset in $presets; do
	case $preset in
	Linux) out=$work/runs/export-linux/game.x86_64 lib=libcorvane.linux.template_debug.x86_64.so ;;
	Windows) out=$work/runs/export-windows/game.exe lib=libcorvane.windows.template_debug.x86_64.dll ;;
	esac
	mkdir -p "$(dirname "$out")"
	write_expect "$clone" "exported $preset game" "${changed_entries[@]}"
	editor_run "export $preset: --export-debug" "$work/runs/export-$preset.log" --path "$clone" --export-debug "$preset" "$out"
	expect "export $preset: game and pack written" test -s "$out" -a -s "${out%.*}.pck"
	expect "export $preset: the addon's library beside the game" test -s "$(dirname "$out")/$lib"
	# The pack holds the imported resources and the kept source, not the imported sources.
	expect "export $preset: imported resources packed" grep -aq 'sample.opus-[0-9a-f]*\.res' "${out%.*}.pck"
	if [ $preset = Linux ]; then
		game_run "exported Linux game" "$work/runs/export-linux-game.log" "$out" --headless
	elif [ -x "$wine" ]; then
		game_run "exported Windows game (wine)" "$work/runs/export-windows-game.log" "$wine" "$out" --headless
	else
		fail "exported Windows game" "no wine64 ($wine)"
	fi
done

# ---- A clone whose .godot/ lists the extension, but holds no file-system cache ----
listed=$work/runs/listed
make_project "$listed" "$addon"
mkdir -p "$listed/.godot"
echo 'res://addons/corvane/corvane.gdextension' >"$listed/.godot/extension_list.cfg"
editor_run "listed extension: --import" "$work/runs/listed-import.log" --path "$listed" --import
check_imported "listed extension" "$listed" "$work/runs/listed-import.log"
# Opened again with nothing changed: nothing is imported again, the bad files not tried again.
before=$(md5sum "$listed"/.godot/imported/*.res 2>/dev/null)
sleep 1
editor_run "listed extension, again: --import" "$work/runs/listed-again.log" --path "$listed" --import
expect "listed extension, again: nothing imported again" test "$(md5sum "$listed"/.godot/imported/*.res 2>/dev/null)" = "$before"
expect "listed extension, again: no .res rewritten" test -z "$(find "$listed/.godot/imported" -name '*.res' -newer "$listed/project.godot" -newer "$work/runs/listed-import.log")"
expect "listed extension, again: the bad files left alone" bash -c "! grep -q 'Error importing' '$work/runs/listed-again.log'"

# ---- A project an earlier build of the addon left unimported ----
# An earlier build, whose importers came only after the first scan, left a fresh clone's first
# headless import with the addon's files as plain resources: a .uid file each, no .import file,
# and in the editor's file-system cache (4.6's filesystem_cache10, a line a file: name::type::uid::
# modified::import modified::valid::group::class<>extends<>icon<>abstract<>tool<>import md5<>dest
# files::deps) no import time, md5 or imported files. Later scans take such lines as they are.
# Made from a project this build imported: the same lines and .uid files as that build left.
unimport() { # unimport PROJECT
	local dir=$1 f cache=$1/.godot/editor/filesystem_cache10
	for f in sample.opus sample.flac sample-loop.opus sample-loop.flac $bad_files; do
		sed -n 's/^uid="\(.*\)"$/\1/p' "$dir/$f.import" >"$dir/$f.uid"
		rm -f "$dir/$f.import" "$dir/.godot/imported/$f-"*
	done
	awk 'BEGIN { FS = OFS = "::" }
		/^::/ { root = $2 == "res://" }
		root && $1 ~ /\.(opus|flac)$/ { $5 = 0; split($8, c, "<>"); $8 = c[1] "<>" c[2] "<>" c[3] "<>" c[4] "<>" c[5] "<><>" }
		{ print }' "$cache" >"$cache.new" && mv "$cache.new" "$cache"
}
earlier=$work/runs/earlier
rm -rf "$earlier" && cp -a "$listed" "$earlier" && unimport "$earlier"
# Else the editor would import the files itself, with or without the addon's repair.
expect "left unimported: the cache lists the files as plain resources" \
	test "$(grep -cE '^(sample|sample-loop|bad)\.(opus|flac)::AudioStream[A-Za-z]+::-?[0-9]+::[0-9]+::0::1::::<><><>0<>0<><>::$' "$earlier/.godot/editor/filesystem_cache10")" = 6
editor_run "left unimported: --import" "$work/runs/earlier-import.log" --path "$earlier" --import
check_imported "left unimported" "$earlier" "$work/runs/earlier-import.log" uid

# ---- A project first opened headless by an earlier build of the addon ----
if [ -n "$old_addon" ]; then
	old=$work/runs/old
	make_project "$old" "$old_addon"
	editor_run "earlier addon: --import" "$work/runs/old-import.log" --path "$old" --import
	rm -rf "$old/addons/corvane" && cp -r "$addon" "$old/addons/corvane"
	# The .uid files the earlier build's plain resources got stay: they are the project's now.
	editor_run "earlier addon, then this one: --import" "$work/runs/old-new-import.log" --path "$old" --import
	check_imported "earlier addon, then this one" "$old" "$work/runs/old-new-import.log" uid
	write_expect "$old" "game run, after an earlier addon" "${default_entries[@]}"
	game_run "game run after an earlier addon" "$work/runs/old-game.log" "$linux_template" --headless --path "$old"
else
	echo "note: no --old-addon, the project opened by an earlier build of the addon is not tried"
fi

# ---- The first open of a fresh clone with a display ----
if command -v Xvfb >/dev/null 2>&1; then
	shown=$work/runs/display
	make_project "$shown" "$addon"
	exec 3>"$work/runs/xvfb-display"
	Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >"$work/runs/xvfb.log" 2>&1 &
	xvfb=$!
	exec 3>&-
	for _ in $(seq 50); do [ -s "$work/runs/xvfb-display" ] && break; sleep 0.1; done
	if [ -s "$work/runs/xvfb-display" ]; then
		DISPLAY=:$(cat "$work/runs/xvfb-display") timeout 600 bash -c '"$@"; exit $?' editor "$editor" --path "$shown" -e --audio-driver Dummy --quit-after 600 >"$work/runs/display.log" 2>&1
		judge_exit "display: first open" $? "$work/runs/display.log"
		check_imported "display" "$shown" "$work/runs/display.log"
	else
		fail "display: Xvfb started" "$(head -3 "$work/runs/xvfb.log")"
	fi
	kill "$xvfb" 2>/dev/null
	wait "$xvfb" 2>/dev/null
else
	echo "note: no Xvfb, the first open with a display is not tried"
fi

finish
