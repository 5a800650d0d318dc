# Sourced by the engine runs' scripts. engine_binary FILE BUILD_DIR prints the Godot binary to run:
# FILE itself, or for an .xz archive (the builds of ../shared/engine) its content, unpacked once
# per build tree and checksum into BUILD_DIR/engine/unpacked/, whichever run asks first.
engine_binary() {
	local source=$1 build=$2
	if [[ "$source" != *.xz ]]; then
		readlink -f "$source"
		return
	fi
	local sum name unpacked
	sum=$(sha256sum "$source" | cut -c1-16) || return 1
	name=$(basename "$source" .xz)
	unpacked="$build/engine/unpacked/$sum/$name"
	mkdir -p "$(dirname "$unpacked")" || return 1
	(
		flock 9
		if [ ! -x "$unpacked" ]; then
			xz -dc "$source" >"$unpacked.part" && chmod +x "$unpacked.part" && mv "$unpacked.part" "$unpacked"
		fi
	) 9>"$(dirname "$unpacked")/.lock" || return 1
	echo "$unpacked"
}
