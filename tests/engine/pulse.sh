#!/usr/bin/env bash
# tests/engine/pulse.sh COMMAND...: runs COMMAND (an engine run) with a PulseAudio daemon of its own,
# a null sink at 48000 Hz in a private XDG_RUNTIME_DIR, as a player's desktop has one; the daemon is
# ended by its PID afterwards. Exits as COMMAND does. Needs Debian's pulseaudio package.
set -uo pipefail

if ! command -v pulseaudio >/dev/null 2>&1; then
	echo "pulse.sh: pulseaudio is not installed (tools/install-deps.sh installs it)" >&2
	exit 1
fi
runtime=$(mktemp -d "${TMPDIR:-/tmp}/corvane-pulse.XXXXXX")
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
unset PULSE_SERVER PULSE_SINK

stop_daemon() {
	local pid
	pid=$(cat "$runtime/pulse/pid" 2>/dev/null)
	if [ -n "$pid" ]; then
		kill "$pid" 2>/dev/null
		for _ in $(seq 50); do
			kill -0 "$pid" 2>/dev/null || break
			sleep 0.1
		done
	fi
	rm -rf "$runtime"
}
trap stop_daemon EXIT

# --daemonize returns once the daemon listens. Its cookie and state stay in the runtime folder.
if ! HOME=$runtime XDG_CONFIG_HOME=$runtime/config pulseaudio -n --daemonize=yes --exit-idle-time=-1 \
	-L "module-null-sink sink_name=null rate=48000" -L module-native-protocol-unix >"$runtime/daemon.log" 2>&1; then
	echo "pulse.sh: the PulseAudio daemon did not start:" >&2
	cat "$runtime/daemon.log" >&2
	exit 1
fi
"$@"
