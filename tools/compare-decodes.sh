#!/usr/bin/env bash
# Decodes the host's sample files with the host's corvane_render and with
# another platform's, at each file's own rate (so the resampler passes the
# decoded frames through): FLAC must come out identical, Ogg Opus within float
# rounding (2e-5) of the host's decode.
#
#   compare-decodes.sh HOST_RENDER SAMPLES_DIR WORK_DIR OTHER_RENDER...
set -euo pipefail

host_render=$1
samples=$2
work=$3
shift 3
mkdir -p "$work"
fail=0

for sample in sample.flac:44100 sample.opus:48000; do
	file=${sample%:*}
	rate=${sample#*:}
	"$host_render" --mix-rate "$rate" "$samples/$file" "$work/$file.host.wav" >/dev/null
	"$@" --mix-rate "$rate" "$samples/$file" "$work/$file.other.wav" >/dev/null
	case "$file" in
	*.flac)
		if ! cmp -s "$work/$file.host.wav" "$work/$file.other.wav"; then
			echo "FAIL: $file decodes differ from the host's"
			fail=1
		fi
		;;
	*)
		# The largest difference, from sox's statistics of host minus other.
		difference=$(sox -m -v 1 "$work/$file.host.wav" -v -1 "$work/$file.other.wav" -n stat 2>&1 |
			awk '/^Maximum amplitude/ { max = $3 } /^Minimum amplitude/ { min = -$3 }
				END { print (max > min ? max : min) }')
		frames_host=$(soxi -s "$work/$file.host.wav")
		frames_other=$(soxi -s "$work/$file.other.wav")
		if [ "$frames_host" != "$frames_other" ]; then
			echo "FAIL: $file gives $frames_other frames, the host $frames_host"
			fail=1
		elif awk -v d="$difference" 'BEGIN { exit !(d > 2e-5) }'; then
			echo "FAIL: $file differs from the host's decode by up to $difference"
			fail=1
		fi
		echo "$file: $frames_host frames, largest difference $difference"
		;;
	esac
done
exit $fail
