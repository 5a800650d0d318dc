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

# The script gets the target as this tree knows it: the compiler with the
# target and sysroot flags CMake gives it, the toolchain file and what that
# file takes (the NDK's ABI and API level), or CMake's own description of a
# target without one (iOS). The fuzzers' clang tree takes the host's own
# build: the codecs are not instrumented either way.
set(codec_cc "${CMAKE_C_COMPILER}")
if(CORVANE_FUZZ AND NOT CMAKE_CROSSCOMPILING)
	set(codec_cc cc)
endif()
if(CMAKE_C_COMPILER_TARGET)
	string(APPEND codec_cc " --target=${CMAKE_C_COMPILER_TARGET}")
endif()
if(CMAKE_SYSROOT)
	string(APPEND codec_cc " --sysroot=${CMAKE_SYSROOT}")
endif()
if(APPLE)
	foreach(arch ${CMAKE_OSX_ARCHITECTURES})
		string(APPEND codec_cc " -arch ${arch}")
	endforeach()
	if(CMAKE_OSX_SYSROOT)
		string(APPEND codec_cc " -isysroot ${CMAKE_OSX_SYSROOT}")
	endif()
	if(CMAKE_OSX_DEPLOYMENT_TARGET)
		string(APPEND codec_cc " ${CMAKE_C_OSX_DEPLOYMENT_TARGET_FLAG}${CMAKE_OSX_DEPLOYMENT_TARGET}")
	endif()
endif()
set(codec_env "CC=${codec_cc}" "CODEC_SOURCES=${CORVANE_CODEC_SOURCES}")
if(CMAKE_CROSSCOMPILING)
	set(toolchain_args)
	if(CMAKE_TOOLCHAIN_FILE)
		list(APPEND codec_env "TOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}")
		set(forwarded ANDROID_ABI ANDROID_PLATFORM)
	else()
		set(forwarded CMAKE_SYSTEM_NAME CMAKE_SYSTEM_PROCESSOR CMAKE_OSX_ARCHITECTURES CMAKE_OSX_SYSROOT CMAKE_OSX_DEPLOYMENT_TARGET)
	endif()
	foreach(var ${forwarded})
		if(NOT "${${var}}" STREQUAL "")
			list(APPEND toolchain_args "-D${var}=${${var}}")
		endif()
	endforeach()
	if(toolchain_args)
		list(JOIN toolchain_args " " toolchain_args)
		list(APPEND codec_env "TOOLCHAIN_ARGS=${toolchain_args}")
	endif()
	# The cross trees that run the suite make its fixtures with libopusenc.
	if(BUILD_TESTING AND NOT CORVANE_LIBRARY_ONLY AND NOT CORVANE_GODOT_CPP)
		list(APPEND codec_env OPUSENC=1)
	endif()
endif()
if(EMSCRIPTEN AND (GODOTCPP_THREADS OR NOT DEFINED GODOTCPP_THREADS))
	# Every object of a threaded web build needs atomics and bulk memory
	# (godot-cpp's GODOTCPP_THREADS, on unless turned off).
	list(APPEND codec_env "TARGET_CFLAGS=-pthread")
endif()
if(CMAKE_CROSSCOMPILING)
	# The target's archiver and symbol tools as CMake found them: configure
	# falls back to the build machine's where there is no TRIPLE-ar, and
	# Mach-O, the NDK and emscripten have LLVM's or their own.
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

if(EXISTS "${codec_lib}/libopusenc.a")
	add_library(codec::opusenc STATIC IMPORTED GLOBAL)
	set_target_properties(codec::opusenc PROPERTIES
		IMPORTED_LOCATION "${codec_lib}/libopusenc.a"
		INTERFACE_INCLUDE_DIRECTORIES "${codec_include}/opus"
		INTERFACE_LINK_LIBRARIES codec::opus)
endif()
