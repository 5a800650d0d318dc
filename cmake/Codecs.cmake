# The codecs linked into libcorvane, built once per source versions and flags
# by tools/build-codecs.sh and shared by every build tree through the cache.

# The builds are the machine's, like the Debian 11 root and the wine prefix:
# every clone and build tree of the user shares them.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
	set(user_cache "$ENV{XDG_CACHE_HOME}")
else()
	set(user_cache "$ENV{HOME}/.cache")
endif()
set(CORVANE_CODEC_CACHE "${user_cache}/corvane/codecs" CACHE PATH
	"Directory holding the built codecs, one subdirectory per cache key")

# A build root gives the host's Debian source packages (tools/linux-root.sh).
set(CORVANE_CODEC_SOURCES "" CACHE PATH
	"Directory with the codecs' Debian source packages (empty: fetch them with apt)")
mark_as_advanced(CORVANE_CODEC_SOURCES)

set(build_codecs "${PROJECT_SOURCE_DIR}/tools/build-codecs.sh")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${build_codecs}")

# A cross build hands the script its toolchain file, and gets the target's own
# build of the codecs (and of libopusenc for the tests' fixtures).
set(codec_env "CC=${CMAKE_C_COMPILER}" "CODEC_SOURCES=${CORVANE_CODEC_SOURCES}")
if(CMAKE_CROSSCOMPILING)
	list(APPEND codec_env "TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}")
endif()
if(APPLE)
	# No binutils for Mach-O: LLVM's tools archive and rename.
	list(APPEND codec_env "AR=${CMAKE_AR}" "RANLIB=${CMAKE_RANLIB}" "NM=${CMAKE_NM}" "OBJCOPY=${CMAKE_OBJCOPY}")
endif()

execute_process(
	COMMAND "${CMAKE_COMMAND}" -E env ${codec_env} bash "${build_codecs}" --key
	OUTPUT_VARIABLE codec_key
	OUTPUT_STRIP_TRAILING_WHITESPACE
	RESULT_VARIABLE codec_result)
if(NOT codec_result EQUAL 0 OR codec_key STREQUAL "")
	message(FATAL_ERROR "tools/build-codecs.sh --key failed; is tools/install-deps.sh run?")
endif()

set(CORVANE_CODEC_PREFIX "${CORVANE_CODEC_CACHE}/${codec_key}")
if(NOT EXISTS "${CORVANE_CODEC_PREFIX}/.complete")
	message(STATUS "Building codecs into ${CORVANE_CODEC_PREFIX} (once for this key)")
endif()
execute_process(
	COMMAND "${CMAKE_COMMAND}" -E env ${codec_env} bash "${build_codecs}" "${CORVANE_CODEC_PREFIX}"
	RESULT_VARIABLE codec_result)
if(NOT codec_result EQUAL 0)
	message(FATAL_ERROR "tools/build-codecs.sh failed")
endif()
message(STATUS "Codecs: ${CORVANE_CODEC_PREFIX}")

set(codec_lib "${CORVANE_CODEC_PREFIX}/lib")
# The codecs' builds keep the stack protector and _FORTIFY_SOURCE; with mingw
# their checks come from libssp (static in what ships).
set(codec_runtime m)
if(APPLE)
	# libSystem carries libm.
	set(codec_runtime)
elseif(WIN32)
	list(APPEND codec_runtime ssp)
endif()
set(codec_include "${CORVANE_CODEC_PREFIX}/include")

add_library(codec::ogg STATIC IMPORTED GLOBAL)
set_target_properties(codec::ogg PROPERTIES
	IMPORTED_LOCATION "${codec_lib}/libogg.a"
	INTERFACE_INCLUDE_DIRECTORIES "${codec_include}")

# opus.h is included as <opus.h> by opusfile.h, and as <opus/opus.h> by us.
add_library(codec::opus STATIC IMPORTED GLOBAL)
set_target_properties(codec::opus PROPERTIES
	IMPORTED_LOCATION "${codec_lib}/libopus.a"
	INTERFACE_INCLUDE_DIRECTORIES "${codec_include};${codec_include}/opus"
	INTERFACE_LINK_LIBRARIES "${codec_runtime}")

add_library(codec::opusfile STATIC IMPORTED GLOBAL)
set_target_properties(codec::opusfile PROPERTIES
	IMPORTED_LOCATION "${codec_lib}/libopusfile.a"
	INTERFACE_INCLUDE_DIRECTORIES "${codec_include};${codec_include}/opus"
	INTERFACE_LINK_LIBRARIES "codec::opus;codec::ogg")

# The x86-64-v3 copy (tools/build-codecs.sh), every symbol it defines prefixed;
# its opusfile calls its own libopus and the one libogg. opus_codec.cpp picks
# one copy at load time.
if(EXISTS "${codec_lib}/libopusfile_v3.a")
	add_library(codec::opus_v3 STATIC IMPORTED GLOBAL)
	set_target_properties(codec::opus_v3 PROPERTIES
		IMPORTED_LOCATION "${codec_lib}/libopus_v3.a"
		INTERFACE_LINK_LIBRARIES "${codec_runtime}")
	add_library(codec::opusfile_v3 STATIC IMPORTED GLOBAL)
	set_target_properties(codec::opusfile_v3 PROPERTIES
		IMPORTED_LOCATION "${codec_lib}/libopusfile_v3.a"
		INTERFACE_LINK_LIBRARIES "codec::opus_v3;codec::ogg")
endif()

# Built without Ogg FLAC, so it needs no libogg.
add_library(codec::flac STATIC IMPORTED GLOBAL)
set_target_properties(codec::flac PROPERTIES
	IMPORTED_LOCATION "${codec_lib}/libFLAC.a"
	INTERFACE_INCLUDE_DIRECTORIES "${codec_include}"
	INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL
	INTERFACE_LINK_LIBRARIES "${codec_runtime}")

if(CMAKE_CROSSCOMPILING AND NOT APPLE)
	add_library(codec::opusenc STATIC IMPORTED GLOBAL)
	set_target_properties(codec::opusenc PROPERTIES
		IMPORTED_LOCATION "${codec_lib}/libopusenc.a"
		INTERFACE_INCLUDE_DIRECTORIES "${codec_include}/opus"
		INTERFACE_LINK_LIBRARIES codec::opus)
endif()
