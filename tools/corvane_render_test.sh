#!/usr/bin/env bash
# corvane_render's command line: exit codes, the exact lines it and the library
# print, and the length and format of the WAV files it writes.
#
#   corvane_render_test.sh RENDER SAMPLES_DIR WORK_DIR
set -u

render=$1
samples=$2
work=$3
mkdir -p "$work"
failures=0

fail() {
	echo "FAIL: $*"
	failures=$((failures + 1))
}

# run EXPECTED_EXIT ARGS...: runs the tool, keeps its output in $out and $err.
run() {
	local expected=$1
	shift
	out=$("$render" "$@" 2>"$work/stderr")
	local code=$?
	err=$(cat "$work/stderr")
	if [ "$code" -ne "$expected" ]; then
		fail "corvane_render $* exited $code, expected $expected; stderr:"$'\n'"$err"
	fi
}

# has_line TEXT LINE: LINE is one whole line of TEXT.
has_line() {
	grep -qxF -- "$2" <<<"$1" || fail "missing line: $2"$'\n'"in:"$'\n'"$1"
}

last_line_is() {
	[ "$(tail -n 1 <<<"$1")" = "$2" ] || fail "last line is not: $2"$'\n'"in:"$'\n'"$1"
}

# wav_is FILE FRAMES RATE BITS ENCODING, read back by sox's soxi. FRAMES is a
# count, or MIN-MAX.
wav_is() {
	local file=$1 frames=$2 rate=$3 bits=$4 encoding=$5
	local got min=${2%-*} max=${2#*-}
	got=$(soxi -s "$file")
	[ "$got" -ge "$min" ] && [ "$got" -le "$max" ] || fail "$file has $got frames, expected $frames"
	[ "$(soxi -r "$file")" = "$rate" ] || fail "$file is at $(soxi -r "$file") Hz, expected $rate"
	[ "$(soxi -c "$file")" = 2 ] || fail "$file has $(soxi -c "$file") channels, expected 2"
	[ "$(soxi -b "$file")" = "$bits" ] || fail "$file has $(soxi -b "$file") bits, expected $bits"
	soxi -e "$file" | grep -qF "$encoding" || fail "$file is $(soxi -e "$file"), expected $encoding"
}

# Bad command lines: the reason, then the usage, exit 2; nothing is loaded.
while IFS='|' read -r reason args; do
	# shellcheck disable=SC2086
	run 2 $args
	first=$(head -n 1 <<<"$err")
	[ "$first" = "corvane_render: $reason" ] || fail "for '$args': first line '$first', expected 'corvane_render: $reason'"
	has_line "$err" "usage: corvane_render [options] INPUT OUTPUT.wav"
	[ -z "$out" ] || fail "for '$args': printed on stdout: $out"
done <<EOF
needs an input file and an output file|
needs an input file and an output file|$samples/sample.opus
needs an input file and an output file|$samples/sample.opus a.wav b.wav
unknown option --bogus|--bogus $samples/sample.opus $work/x.wav
--loop needs --seconds: a looping stream has no end|--loop $samples/sample.opus $work/x.wav
--loop-offset needs --loop or --looping on|--loop-offset 1 --seconds 2 $samples/sample.opus $work/x.wav
--loop-end needs --loop or --looping on|--loop-end 1 --seconds 2 $samples/sample.opus $work/x.wav
--loop-end needs a number of seconds, 0 or more|--loop --loop-end -1 --seconds 2 $samples/sample.opus $work/x.wav
--looping on needs --seconds: a looping stream has no end|--looping on $samples/sample.opus $work/x.wav
--looping needs on or off|--looping yes --seconds 2 $samples/sample.opus $work/x.wav
--looping needs on or off|$samples/sample.opus $work/x.wav --looping
--bpm needs a number, 0 or more|--bpm -120 $samples/sample.opus $work/x.wav
--bpm needs a number, 0 or more|--bpm fast $samples/sample.opus $work/x.wav
--beats needs a whole number, 0 or more|--beats 2.5 $samples/sample.opus $work/x.wav
--beats needs a whole number, 0 or more|--beats -1 $samples/sample.opus $work/x.wav
--seconds needs a number of seconds above 0|--seconds 0 $samples/sample.opus $work/x.wav
--seconds needs a number of seconds, 0 or more|--seconds -1 $samples/sample.opus $work/x.wav
--from needs a number of seconds, 0 or more|--from abc $samples/sample.opus $work/x.wav
--from needs a number of seconds, 0 or more|$samples/sample.opus $work/x.wav --from
--mix-rate needs a rate in Hz from 1000 to 384000|--mix-rate 44.1k $samples/sample.opus $work/x.wav
--mix-rate needs a rate in Hz from 1000 to 384000|--mix-rate 0 $samples/sample.opus $work/x.wav
EOF

run 0 --help
has_line "$out" "usage: corvane_render [options] INPUT OUTPUT.wav"

# Missing and invalid files: the library's own lines, then the tool's, exit 1.
printf 'not audio at all\n' >"$work/text.opus"
printf 'not audio at all\n' >"$work/text.flac"
: >"$work/empty.opus"
rm -f "$work/missing.opus" "$work/missing.flac"

run 1 "$work/missing.opus" "$work/x.wav"
has_line "$err" "ResourceFormatLoaderOggOpus: cannot open $work/missing.opus"
last_line_is "$err" "corvane_render: cannot load $work/missing.opus"

run 1 "$work/missing.flac" "$work/x.wav"
has_line "$err" "ResourceFormatLoaderFLAC: not a valid FLAC file: $work/missing.flac"
last_line_is "$err" "corvane_render: cannot load $work/missing.flac"

run 1 "$work/text.opus" "$work/x.wav"
has_line "$err" "AudioStreamOggOpus: invalid Ogg Opus data (opusfile error -132)"
has_line "$err" "ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: $work/text.opus"
last_line_is "$err" "corvane_render: cannot load $work/text.opus"

run 1 "$work/empty.opus" "$work/x.wav"
has_line "$err" "ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: $work/empty.opus"
last_line_is "$err" "corvane_render: cannot load $work/empty.opus"

run 1 "$work/text.flac" "$work/x.wav"
has_line "$err" "AudioStreamFLAC: invalid FLAC data"
has_line "$err" "ResourceFormatLoaderFLAC: not a valid FLAC file: $work/text.flac"
last_line_is "$err" "corvane_render: cannot load $work/text.flac"

[ ! -e "$work/x.wav" ] || fail "a failed run wrote $work/x.wav"

# is_the_sample FILE: the samples peak at 0.5 (an arpeggio over a low tone),
# which a file of silence or of noise would not.
is_the_sample() {
	local peak
	peak=$(sox "$1" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
	awk -v p="$peak" 'BEGIN { exit !(p > 0.45 && p < 0.55) }' || fail "$1 peaks at $peak, expected about 0.5"
}

# wrote_line_matches_file: the count the tool reports is what the file holds.
wrote_line_matches_file() {
	local file=$1 frames
	frames=$(soxi -s "$file")
	grep -qE "^  wrote $file: $frames frames " <<<"$out" || fail "no line '  wrote $file: $frames frames ...' in:"$'\n'"$out"
}

# Renders. The samples are 4 s long. A span of --seconds is exactly that many
# frames at the mix rate; a render to the end is the stream's length give or
# take the engine resampler's lag of up to one internal block (128 frames and
# the 4 frames of cubic history), which it fills with silence.
run 0 "$samples/sample.opus" "$work/opus.wav"
[ -z "$err" ] || fail "a good render printed on stderr: $err"
has_line "$out" "$samples/sample.opus"
has_line "$out" "  class:           AudioStreamOggOpus"
has_line "$out" "  length:          4.000 s"
has_line "$out" "  channels:        2"
has_line "$out" "  sample rate:     48000 Hz"
grep -qF "bits per sample" <<<"$out" && fail "Ogg Opus printed bits per sample"
has_line "$out" "  rendering to the end from 0.000 s at 44100 Hz as 32-bit float"
wav_is "$work/opus.wav" 176268-176532 44100 32 "Floating Point"
wrote_line_matches_file "$work/opus.wav"
is_the_sample "$work/opus.wav"

run 0 "$samples/sample.flac" "$work/flac.wav"
has_line "$out" "  class:           AudioStreamFLAC"
has_line "$out" "  length:          4.000 s"
has_line "$out" "  sample rate:     44100 Hz"
has_line "$out" "  bits per sample: 16"
wav_is "$work/flac.wav" 176268-176532 44100 32 "Floating Point"
wrote_line_matches_file "$work/flac.wav"
is_the_sample "$work/flac.wav"

run 0 --from 1.5 --seconds 2 --mix-rate 48000 --pcm16 "$samples/sample.flac" "$work/span.wav"
has_line "$out" "  rendering 2.000 s from 1.500 s at 48000 Hz as 16-bit PCM"
has_line "$out" "  wrote $work/span.wav: 96000 frames (2.000 s), 0 loop(s)"
wav_is "$work/span.wav" 96000 48000 16 "Signed Integer PCM"
is_the_sample "$work/span.wav"

# From 1.5 s without loop the file ends after 2.5 s of it.
run 0 --from 1.5 "$samples/sample.opus" "$work/tail.wav"
wav_is "$work/tail.wav" 110118-110382 44100 32 "Floating Point"

# Looping: 10 s out of a 4 s file restarting at 0.5 s: restarts at 4 s and 7.5 s.
run 0 --loop --loop-offset 0.5 --seconds 10 "$samples/sample.opus" "$work/loop.wav"
has_line "$out" "  rendering 10.000 s from 0.000 s, looping from 0.500 s at 44100 Hz as 32-bit float"
has_line "$out" "  wrote $work/loop.wav: 441000 frames (10.000 s), 2 loop(s)"
wav_is "$work/loop.wav" 441000 44100 32 "Floating Point"

# Beat loops: 4 beats at 120 bpm end each pass at 2 s and go on from 0.5 s, so
# 4.9 s restart at 2 s and 3.5 s; the player's switch turns looping on or off
# over the stream's loop.
run 0 --loop --loop-offset 0.5 --bpm 120 --beats 4 --seconds 4.9 "$samples/sample.flac" "$work/beats.wav"
has_line "$out" "  rendering 4.900 s from 0.000 s, looping every 4 beat(s) at 120.00 bpm from 0.500 s at 44100 Hz as 32-bit float"
has_line "$out" "  wrote $work/beats.wav: 216090 frames (4.900 s), 2 loop(s)"
wav_is "$work/beats.wav" 216090 44100 32 "Floating Point"

run 0 --looping on --bpm 120 --beats 4 --seconds 4.9 "$samples/sample.opus" "$work/switch.wav"
has_line "$out" "  rendering 4.900 s from 0.000 s, looping every 4 beat(s) at 120.00 bpm from 0.000 s at 44100 Hz as 32-bit float"
has_line "$out" "  wrote $work/switch.wav: 216090 frames (4.900 s), 2 loop(s)"

# A loop end: 4.9 s from 0.5 s to 2 s restart at 2 s and 3.5 s; beside a beat
# loop the earlier point holds (1.5 s before the 2 s of 4 beats at 120 bpm).
run 0 --loop --loop-offset 0.5 --loop-end 2 --seconds 4.9 "$samples/sample.opus" "$work/end.wav"
has_line "$out" "  rendering 4.900 s from 0.000 s, looping from 0.500 s to 2.000 s at 44100 Hz as 32-bit float"
has_line "$out" "  wrote $work/end.wav: 216090 frames (4.900 s), 2 loop(s)"

run 0 --loop --loop-offset 0.5 --loop-end 1.5 --bpm 120 --beats 4 --seconds 4.9 "$samples/sample.flac" "$work/end-beats.wav"
has_line "$out" "  rendering 4.900 s from 0.000 s, looping every 4 beat(s) at 120.00 bpm (or at 1.500 s if earlier) from 0.500 s at 44100 Hz as 32-bit float"
has_line "$out" "  wrote $work/end-beats.wav: 216090 frames (4.900 s), 4 loop(s)"

# Files whose tags loop them from 1 s to 3 s: they loop without --loop, so a
# render needs --seconds (6 s restart at 3 s and 5 s), or --looping off to play
# them once; the options override the tags.
run 2 "$samples/sample-loop.opus" "$work/x.wav"
last_line_is "$err" "corvane_render: $samples/sample-loop.opus loops as its tags say: it needs --seconds, or --looping off"
[ -z "$out" ] || fail "a refused tagged render printed on stdout: $out"

run 0 --seconds 6 "$samples/sample-loop.flac" "$work/tagged.wav"
has_line "$out" "  tagged loop:     1.000 s to 3.000 s"
has_line "$out" "  rendering 6.000 s from 0.000 s, looping from 1.000 s to 3.000 s at 44100 Hz as 32-bit float"
has_line "$out" "  wrote $work/tagged.wav: 264600 frames (6.000 s), 2 loop(s)"

run 0 --looping off "$samples/sample-loop.opus" "$work/tagged-once.wav"
has_line "$out" "  tagged loop:     1.000 s to 3.000 s"
has_line "$out" "  rendering to the end from 0.000 s at 44100 Hz as 32-bit float"
wav_is "$work/tagged-once.wav" 176268-176532 44100 32 "Floating Point"

run 0 --loop --loop-offset 0.5 --loop-end 0 --seconds 6 "$samples/sample-loop.opus" "$work/tagged-over.wav"
has_line "$out" "  rendering 6.000 s from 0.000 s, looping from 0.500 s at 44100 Hz as 32-bit float"
has_line "$out" "  wrote $work/tagged-over.wav: 264600 frames (6.000 s), 1 loop(s)"

run 0 --loop --looping off --seconds 10 "$samples/sample.opus" "$work/off.wav"
has_line "$out" "  rendering 10.000 s from 0.000 s at 44100 Hz as 32-bit float"
wav_is "$work/off.wav" 176268-176532 44100 32 "Floating Point"

if [ "$failures" -ne 0 ]; then
	echo "$failures check(s) failed"
	exit 1
fi
echo "corvane_render: all checks passed"
