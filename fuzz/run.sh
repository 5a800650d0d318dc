#!/usr/bin/env bash
# Builds the libFuzzer targets in their own clang tree and runs each for SECONDS seconds
# (default 60), from generated seeds, the saved regressions and the corpus of earlier runs.
#
#   fuzz/run.sh [SECONDS]
#
# FUZZ_BUILD names the build tree (default build-fuzz). A crash, hang or sanitizer report stops
# that target and leaves its input in $FUZZ_BUILD/fuzz/artifacts/TARGET/; the script then exits
# non-zero. Executions and coverage of each target are summed up in $FUZZ_BUILD/fuzz/summary.txt.
# The targets that decode Ogg Opus run a second time on the library's baseline build of libopus
# (CORVANE_OPUS_BASELINE=1), the first run having had the build the CPU picks.
set -euo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
targets=(ogg_opus_stream flac_stream loader)
# target, or target:baseline for a run with CORVANE_OPUS_BASELINE=1
passes=(ogg_opus_stream flac_stream loader ogg_opus_stream:baseline loader:baseline)

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCORVANE_SANITIZE=address -DCORVANE_FUZZ=ON -DBUILD_TESTING=OFF >"$build.configure.log" 2>&1 ||
	{ cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j2 --target corvane_fuzz_seeds "${targets[@]/%/_fuzzer}"

out=$build/fuzz
rm -rf "$out/seeds"
"$out/corvane_fuzz_seeds" "$out/seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}

status=0
: >"$out/summary.txt"
for run in "${passes[@]}"; do
	target=${run%:baseline}
	baseline=
	if [ "$run" != "$target" ]; then
		baseline=1
	fi
	corpus=$out/corpus/$target
	artifacts=$out/artifacts/$target
	mkdir -p "$corpus" "$artifacts"
	inputs=("$corpus" "$out/seeds/$target")
	if [ -d "$root/tests/regressions/$target" ]; then
		inputs+=("$root/tests/regressions/$target")
	fi
	echo "fuzz: $run for ${seconds}s"
	log=$out/${run/:/.}.log
	if ! env ${baseline:+CORVANE_OPUS_BASELINE=1} "$out/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
		-print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1; then
		status=1
		echo "fuzz: $run failed; input in $artifacts/" >&2
		tail -n 60 "$log" >&2
	fi
	# The last status line carries cov: and ft:; the final stats the executions.
	cov=$(grep -E '^#[0-9]+' "$log" | tail -n1 | grep -oE 'cov: [0-9]+ ft: [0-9]+' || true)
	runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)
	echo "$run: executions ${runs:-?}, ${cov:-cov: ? ft: ?}, corpus $(ls "$corpus" | wc -l)" | tee -a "$out/summary.txt"
done
exit $status
