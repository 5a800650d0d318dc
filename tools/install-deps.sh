#!/usr/bin/env bash
# Installs everything corvane's build, tests and tools need, on Debian 12 or
# Ubuntu. Run it as root or as a user who may use sudo; safe to run again.
set -euo pipefail

# One package a line; append what your part needs.
packages=(
	build-essential
	cmake
	pkg-config
	make
	dpkg-dev
	xz-utils
	clang-14
	libclang-rt-14-dev
	googletest
	libgtest-dev
	libbenchmark-dev
	libogg-dev
	libopus-dev
	libopusfile-dev
	libopusenc-dev
	libflac-dev
	# The benchmark's Ogg Vorbis peer (libvorbisenc, libvorbisfile), also the
	# engine tests' Ogg Vorbis fixtures.
	libvorbis-dev
	flac
	opus-tools
	sox
	valgrind
	binutils
	file
	# Windows x86-64: the cross toolchain, and wine to run its tests and the
	# engine tests' Windows export template (tests/engine/run.sh).
	g++-mingw-w64-x86-64-posix
	wine64
	# The README unpacks the ready-made addon with it.
	unzip
	# Linux libraries that ship are built in a Debian 11 root (tools/linux-root.sh).
	debootstrap
	# Linux ARM64: the cross toolchain is the root's; qemu runs its tests here,
	# and the engine tests' ARM64 export template, with Debian 12's ARM64 C and
	# C++ runtimes in /usr/aarch64-linux-gnu.
	qemu-user
	libc6-arm64-cross
	libstdc++6-arm64-cross
	binutils-aarch64-linux-gnu
	# A real audio driver for the editor build's game runs: a PulseAudio daemon
	# with a null sink (tests/engine/pulse.sh).
	pulseaudio
	# The real editor's first open with a display (tests/engine/editor/run.sh).
	xvfb
	libgl1-mesa-dri
	# Which thread the real editor's imports print from (tests/engine/editor/run.sh).
	strace
	# macOS: ld64.lld links the slices, LLVM's lipo merges them and its
	# objdump and nm check them (Zig's clang compiles: tools/macos-toolchain.sh
	# takes it from npm).
	lld-14
	llvm-14
)
# A Node.js from elsewhere (NodeSource's) brings its own npm and conflicts with
# Debian's package.
if ! command -v npm >/dev/null 2>&1; then
	packages+=(npm)
fi

# Installing packages takes root: a user runs the script again through sudo,
# where there is one.
if [ "$(id -u)" -ne 0 ]; then
	if command -v sudo >/dev/null 2>&1; then
		echo "install-deps.sh: not root, running again through sudo" >&2
		exec sudo -- bash "$(readlink -f "$0")" "$@"
	fi
	echo "install-deps.sh: installing the packages needs root, and sudo is not installed" >&2
	echo "install-deps.sh: run it as root instead: su -c '$0'" >&2
	exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# Several setups may share a machine; apt takes one at a time.
apt_locked() {
	flock /tmp/corvane-apt.lock apt-get "$@"
}

have_deb_src() {
	grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
		/etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}

# tools/build-codecs.sh fetches the codecs with `apt-get source`, which needs
# source entries matching the distribution's own binary ones.
add_deb_src() {
	local out=/etc/apt/sources.list.d/corvane-deb-src
	local f
	for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/ubuntu.sources; do
		if [ -f "$f" ]; then
			# Same stanzas, source type only.
			sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$out.sources"
			return
		fi
	done
	if [ -f /etc/apt/sources.list ]; then
		grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list |
			grep -Ei 'debian|ubuntu' |
			sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >"$out.list" || true
		if [ -s "$out.list" ]; then
			return
		fi
		rm -f "$out.list"
	fi
	echo "install-deps.sh: found no Debian or Ubuntu apt source to add deb-src for" >&2
	exit 1
}

apt_locked update
if ! have_deb_src; then
	add_deb_src
	apt_locked update
fi
apt_locked install -y --no-install-recommends "${packages[@]}"
