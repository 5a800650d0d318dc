#!/usr/bin/env bash
# Builds the codecs linked into libcorvane (libogg, opus, opusfile, libFLAC)
# from Debian's source packages as static, position-independent archives.
#
#   tools/build-codecs.sh --key        print the cache key for the current sources
#   tools/build-codecs.sh --fetch DIR  download the source packages into DIR, unless done
#   tools/build-codecs.sh PREFIX       build and install into PREFIX, unless done
#
# The target:
#   CC             its C compiler, a command that may carry flags such as
#                  --target=TRIPLE (default cc)
#   TOOLCHAIN      a CMake toolchain file for the CMake-built codecs (libogg,
#                  libFLAC): makes it a cross build, cached apart
#   TOOLCHAIN_ARGS more -D arguments for those, for a toolchain file that
#                  takes its own (the NDK's -DANDROID_ABI=...), or in place of one
#   HOST           the target's triple (default what CC -dumpmachine prints),
#                  configure's --host in a cross build
#   TARGET_CFLAGS  flags every codec is compiled with besides its own (-pthread
#                  for the web with threads)
#   AR, RANLIB     as configure takes them; NM and OBJCOPY rename the x86-64-v3
#                  copy's symbols (default the target's binutils)
# OPUSENC=1 builds libopusenc too, for a cross tree whose tests make fixtures
# and whose target has no package of it. JOBS is the parallelism (default 2).
# CODEC_SOURCES=DIR takes the source packages from DIR (as --fetch left them)
# instead of apt: for a build root whose own apt knows other versions.
# Otherwise needs deb-src entries in apt's sources; tools/install-deps.sh adds
# them.
# For x86-64 Linux and Windows libopus and opusfile are built a second time
# for x86-64-v3 CPUs (see below), into libopus_v3.a and libopusfile_v3.a.
set -euo pipefail

packages=(libogg opus opusfile flac)
cc=${CC:-cc}
# shellcheck disable=SC2206 # a command with its flags
cc_command=($cc)
jobs=${JOBS:-2}
toolchain=${TOOLCHAIN:-}
# shellcheck disable=SC2206 # -D arguments, one a word
toolchain_args=(${TOOLCHAIN_ARGS:-})
target_cflags=${TARGET_CFLAGS:-}
sources=${CODEC_SOURCES:-}
triple=${HOST:-$("${cc_command[@]}" -dumpmachine)}
host_args=()
if [ -n "$toolchain" ] || [ -n "${TOOLCHAIN_ARGS:-}" ]; then
	# The codecs' config.sub files (2017 and 2018) know Apple's arm64 only as
	# aarch64, and no emscripten.
	case $triple in
	arm64-apple-*) host_args=(--host=aarch64-apple-darwin) ;;
	*-emscripten) host_args=(--host=wasm32-unknown-none) ;;
	*) host_args=(--host="$triple") ;;
	esac
fi
build_opusenc=false
if [ "${OPUSENC:-}" = 1 ]; then
	packages+=(libopusenc)
	build_opusenc=true
fi

# Measured bit-exact against Debian's own libopus build, and faster.
opus_cflags=${target_cflags:+$target_cflags }-O3
opusfile_cflags=${target_cflags:+$target_cflags }-O2

# x86-64-v3 (AVX, AVX2, FMA and the rest of that level) spelled out flag by
# flag, as gcc 10 takes them; the library checks the same features at run time.
# Not for macOS's Intel slice: it is never run here, so a second copy there
# would be code no test decodes through.
v3_flags="-mcx16 -msahf -mpopcnt -msse3 -mssse3 -msse4.1 -msse4.2 -mavx -mavx2 -mbmi -mbmi2 -mf16c -mfma -mlzcnt -mmovbe -mxsave"
v3_prefix=corvane_v3_
build_v3=false
case $triple in
x86_64-w64-mingw32)
	build_v3=true
	# Windows keeps the stack 16-byte aligned only, and gcc cannot align
	# 32-byte AVX spills there: the assembler makes those moves unaligned.
	v3_flags+=" -Wa,-muse-unaligned-vector-move"
	;;
x86_64-*linux-gnu) build_v3=true ;;
esac

# The .dsc names apt would fetch, e.g. "opus_1.3.1-3", one a line in the
# order of the packages: one apt call for all, as each takes seconds.
source_versions() {
	local listing p dsc
	if [ -n "$sources" ]; then
		listing=$(cd "$sources" && ls -- *.dsc 2>/dev/null)
	else
		listing=$(apt-get source --print-uris "$@" 2>/dev/null | awk '$2 ~ /\.dsc$/ { print $2 }')
	fi
	for p in "$@"; do
		dsc=$(grep -m1 "^${p}_.*\.dsc\$" <<<"$listing" || true)
		if [ -z "$dsc" ]; then
			echo "build-codecs.sh: no source package '$p' in apt's sources; run tools/install-deps.sh" >&2
			return 1
		fi
		echo "${dsc%.dsc}"
	done
}

cache_key() {
	local versions
	mapfile -t versions < <(source_versions "${packages[@]}")
	if [ "${#versions[@]}" -ne "${#packages[@]}" ]; then
		return 1
	fi
	local hash
	hash=$( {
		cat "$0"
		# The compiler by what it says it is (cc and /usr/bin/cc alike), and its flags.
		"${cc_command[@]}" --version | head -n1
		printf '%s\n' "${cc_command[@]:1}" "${toolchain_args[@]}" "$target_cflags" "${versions[@]}"
		if [ -n "$toolchain" ]; then
			cat "$toolchain"
		fi
	} | sha256sum | cut -c1-12)
	local IFS=_
	echo "${triple}_${versions[*]}_$hash"
}

# Takes lock 9 on DIR.lock, then fails when DIR is already complete. Configures
# of several build trees may land here at once: one builds, the others wait
# and then find the stamp.
claim() {
	exec 9>"$1.lock"
	if ! flock -n 9; then
		echo "build-codecs.sh: waiting for another build of $1" >&2
		flock 9
	fi
	[ ! -f "$1/.complete" ]
}

# Every package a build may take, cross builds' included.
fetch_sources() {
	local dir
	dir=$(realpath -m "$1")
	mkdir -p "$(dirname "$dir")"
	claim "$dir" || return 0
	rm -rf "$dir"
	mkdir -p "$dir"
	chmod 755 "$dir"
	if ! (cd "$dir" && apt-get source --download-only libogg opus opusfile flac libopusenc) >"$dir.log" 2>&1; then
		tail -n 20 "$dir.log" >&2
		echo "build-codecs.sh: could not fetch the sources; run tools/install-deps.sh" >&2
		exit 1
	fi
	touch "$dir/.complete"
}

case "$#:${1:-}" in
1:--key)
	cache_key
	exit 0
	;;
2:--fetch)
	fetch_sources "$2"
	exit 0
	;;
1:-* | 1:)
	echo "usage: $0 --key | --fetch DIR | PREFIX" >&2
	exit 2
	;;
1:*) ;;
*)
	echo "usage: $0 --key | --fetch DIR | PREFIX" >&2
	exit 2
	;;
esac

prefix=$(realpath -m "$1")
mkdir -p "$(dirname "$prefix")"
claim "$prefix" || exit 0

rm -rf "$prefix"
mkdir -p "$prefix"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$prefix.log"
: >"$log"

# Each step's time goes to times.txt beside build-flags.txt: where a cold
# build's minutes go.
step_name=
step_start=$SECONDS
step() {
	if [ -n "$step_name" ]; then
		echo "$((SECONDS - step_start)) s $step_name" >>"$prefix/times.txt"
	fi
	step_name=$1
	step_start=$SECONDS
	echo "build-codecs.sh: $1" >&2
	echo "build-codecs.sh: $1" >>"$log"
}

run() {
	if ! "$@" >>"$log" 2>&1; then
		echo "build-codecs.sh: failed: $*" >&2
		tail -n 40 "$log" >&2
		echo "build-codecs.sh: full log in $log" >&2
		exit 1
	fi
}

chmod 755 "$work"
cd "$work"
if [ -n "$sources" ]; then
	step "taking ${packages[*]} from $sources"
	for p in "${packages[@]}"; do
		run cp -t "$work" "$sources/$p"_*
	done
else
	step "fetching ${packages[*]} from Debian's sources"
	run apt-get source --download-only "${packages[@]}"
fi
for dsc in *.dsc; do
	run dpkg-source -x "$dsc"
done
src_dir() {
	find "$work" -maxdepth 1 -type d -name "$1-*" | head -n1
}

# CC through the environment, where CMake takes a compiler with flags.
cmake_common=(
	-DCMAKE_BUILD_TYPE=Release
	-DCMAKE_INSTALL_PREFIX="$prefix"
	-DCMAKE_INSTALL_LIBDIR=lib
	-DBUILD_SHARED_LIBS=OFF
	-DCMAKE_POSITION_INDEPENDENT_CODE=ON
	-DBUILD_TESTING=OFF
)
if [ -n "$toolchain" ]; then
	cmake_common+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
fi
cmake_common+=("${toolchain_args[@]}")
if [ -n "$target_cflags" ]; then
	cmake_common+=(-DCMAKE_C_FLAGS="$target_cflags")
fi

# One configure cache for the autotools packages (opus, opusfile, libopusenc
# and the x86-64-v3 copies): the compiler's, libtool's and the headers'
# checks run once a target instead of once a configure, as each costs a
# process or several. The precious variables (CFLAGS, PKG_CONFIG_LIBDIR) and
# pkg-config's answers are each package's own and are dropped before every
# run; what opus checks of the intrinsics under its CFLAGS is never cached.
configure_cache=$work/config.cache
configure() {
	if [ -f "$configure_cache" ]; then
		grep -v -e '^ac_cv_env_' -e '^pkg_cv_' "$configure_cache" >"$configure_cache.kept" || true
		mv "$configure_cache.kept" "$configure_cache"
	fi
	run ./configure --cache-file="$configure_cache" "$@"
}

ogg_args=("${cmake_common[@]}" -DINSTALL_DOCS=OFF -DINSTALL_CMAKE_PACKAGE_MODULE=OFF)
step "building libogg"
run env CC="$cc" cmake -S "$(src_dir libogg)" -B "$work/build-ogg" "${ogg_args[@]}"
run cmake --build "$work/build-ogg" -j "$jobs"
run cmake --install "$work/build-ogg"

opus_args=(--prefix="$prefix" --with-pic --disable-shared --enable-static
	--disable-doc --disable-extra-programs "${host_args[@]}")
step "building opus"
cd "$(src_dir opus)"
configure CC="$cc" CFLAGS="$opus_cflags" "${opus_args[@]}"
run make -j "$jobs"
run make install

opusfile_args=(--prefix="$prefix" --with-pic --disable-shared --enable-static
	--disable-http --disable-examples --disable-doc "${host_args[@]}")
step "building opusfile"
cd "$(src_dir opusfile)"
configure CC="$cc" CFLAGS="$opusfile_cflags" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" "${opusfile_args[@]}"
run make -j "$jobs"
run make install

# The x86-64-v3 copy of libopus and opusfile, over the same libogg. Every global
# the two archives define gets the prefix, their references to each other too,
# so that neither copy sees the other inside the one library.
if $build_v3; then
	v3=$work/v3
	step "building opus and opusfile for x86-64-v3"
	cd "$(src_dir opus)"
	run make distclean
	configure CC="$cc" CFLAGS="$opus_cflags $v3_flags" "${opus_args[@]/#--prefix=*/--prefix=$v3}"
	run make -j "$jobs"
	run make install
	cd "$(src_dir opusfile)"
	run make distclean
	configure CC="$cc" CFLAGS="$opusfile_cflags $v3_flags" PKG_CONFIG_LIBDIR="$v3/lib/pkgconfig:$prefix/lib/pkgconfig" \
		"${opusfile_args[@]/#--prefix=*/--prefix=$v3}"
	run make -j "$jobs"
	run make install
	binutils=
	if [ ${#host_args[@]} -gt 0 ]; then
		binutils=$triple-
	fi
	# Mach-O names carry C's leading underscore: the prefix goes after it.
	underscore=
	case $triple in
	*-apple-*) underscore=_ ;;
	esac
	"${NM:-${binutils}nm}" -g --defined-only "$v3/lib/libopus.a" "$v3/lib/libopusfile.a" |
		awk -v p="$v3_prefix" -v u="$underscore" 'NF == 3 {
			name = $3
			if (u != "" && substr(name, 1, 1) == u) {
				name = substr(name, 2)
			}
			print $3, u p name
		}' | sort -u >"$work/v3.syms"
	for lib in opus opusfile; do
		run "${OBJCOPY:-${binutils}objcopy}" --redefine-syms="$work/v3.syms" "$v3/lib/lib$lib.a" "$prefix/lib/lib${lib}_v3.a"
	done
fi

# Native FLAC only: no Ogg FLAC, no C++ API, no programs.
flac_args=("${cmake_common[@]}" -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF
	-DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF
	-DINSTALL_CMAKE_CONFIG_MODULE=OFF)
step "building libFLAC"
run env CC="$cc" cmake -S "$(src_dir flac)" -B "$work/build-flac" "${flac_args[@]}"
run cmake --build "$work/build-flac" -j "$jobs"
run cmake --install "$work/build-flac"

libs=(libogg.a libopus.a libopusfile.a libFLAC.a)
if $build_v3; then
	libs+=(libopus_v3.a libopusfile_v3.a)
fi
if $build_opusenc; then
	opusenc_args=(--prefix="$prefix" --disable-shared --enable-static
		--disable-examples --disable-doc "${host_args[@]}")
	step "building libopusenc"
	cd "$(src_dir libopusenc)"
	opusenc_env=(CC="$cc" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig")
	if [ -n "$target_cflags" ]; then
		opusenc_env+=(CFLAGS="$target_cflags")
	fi
	configure "${opusenc_env[@]}" "${opusenc_args[@]}"
	run make -j "$jobs"
	run make install
	libs+=(libopusenc.a)
fi

rm -f "$prefix"/lib/*.la
for lib in "${libs[@]}"; do
	if [ ! -f "$prefix/lib/$lib" ]; then
		echo "build-codecs.sh: $lib was not installed" >&2
		exit 1
	fi
done

# The notices their licences ask binaries to carry, for the addon.
mkdir -p "$prefix/licenses"
cp "$(src_dir libogg)/COPYING" "$prefix/licenses/libogg.txt"
cp "$(src_dir opus)/COPYING" "$prefix/licenses/libopus.txt"
cp "$(src_dir opusfile)/COPYING" "$prefix/licenses/opusfile.txt"
cp "$(src_dir flac)/COPYING.Xiph" "$prefix/licenses/libFLAC.txt"

{
	echo "compiler: $cc: $("${cc_command[@]}" --version | head -n1)"
	for dsc in "$work"/*.dsc; do
		echo "source: $(basename "$dsc" .dsc)"
	done
	echo "libogg: cmake ${ogg_args[*]}"
	echo "opus: CFLAGS=$opus_cflags ./configure ${opus_args[*]}"
	echo "opusfile: CFLAGS=$opusfile_cflags ./configure ${opusfile_args[*]}"
	if $build_v3; then
		echo "opus and opusfile for x86-64-v3 (symbols prefixed $v3_prefix): the same, CFLAGS +$v3_flags"
	fi
	echo "flac: cmake ${flac_args[*]}"
	if $build_opusenc; then
		echo "libopusenc: ./configure ${opusenc_args[*]}"
	fi
} >"$prefix/build-flags.txt"
touch "$prefix/.complete"
step "codecs installed in $prefix"
