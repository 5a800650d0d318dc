# The addon for the other platforms: each one a cross build tree of this
# project (library, stand-in, tests), configured and built by this tree's
# build into the same addon folder, and its suite run by this tree's CTest.

set(CORVANE_PLATFORMS host CACHE STRING
	"Platforms built besides the host: all, host (the host's only), or a list such as windows.x86_64")

# name, toolchain file, compiler the toolchain needs.
set(corvane_cross_platforms
	"windows.x86_64|${PROJECT_SOURCE_DIR}/cmake/toolchains/windows-x86_64.cmake|x86_64-w64-mingw32-g++-posix")

set(corvane_known)
foreach(entry ${corvane_cross_platforms})
	string(REPLACE "|" ";" entry "${entry}")
	list(GET entry 0 name)
	list(APPEND corvane_known ${name})
endforeach()
if(NOT CORVANE_SANITIZE STREQUAL "")
	# Sanitizers are the host's; such a tree tests the host only.
	set(corvane_wanted)
elseif(CORVANE_PLATFORMS STREQUAL "all")
	set(corvane_wanted ${corvane_known})
elseif(CORVANE_PLATFORMS STREQUAL "host")
	set(corvane_wanted)
else()
	set(corvane_wanted ${CORVANE_PLATFORMS})
	foreach(name ${corvane_wanted})
		if(NOT name IN_LIST corvane_known)
			message(FATAL_ERROR "CORVANE_PLATFORMS: unknown platform '${name}'; known: all, host, ${corvane_known}")
		endif()
	endforeach()
endif()

include(ExternalProject)
set(CORVANE_BUILT_PLATFORMS)
foreach(entry ${corvane_cross_platforms})
	string(REPLACE "|" ";" entry "${entry}")
	list(GET entry 0 name)
	list(GET entry 1 toolchain)
	list(GET entry 2 compiler)
	if(NOT name IN_LIST corvane_wanted)
		continue()
	endif()
	find_program(compiler_path ${compiler} NO_CACHE)
	if(NOT compiler_path)
		message(FATAL_ERROR "${name} needs ${compiler}: run tools/install-deps.sh, or configure with -DCORVANE_PLATFORMS=host")
	endif()
	set(dir "${CMAKE_BINARY_DIR}/platforms/${name}")
	ExternalProject_Add(platform.${name}
		SOURCE_DIR "${PROJECT_SOURCE_DIR}"
		BINARY_DIR "${dir}"
		CMAKE_ARGS
			"-DCMAKE_TOOLCHAIN_FILE=${toolchain}"
			"-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
			"-DCORVANE_CODEC_CACHE=${CORVANE_CODEC_CACHE}"
			"-DCORVANE_ADDON_DIR=${CMAKE_BINARY_DIR}/addons/corvane"
			"-DBUILD_TESTING=${BUILD_TESTING}"
			"-DCORVANE_HOST_BUILD_DIR=${CMAKE_BINARY_DIR}"
		INSTALL_COMMAND ""
		# Our own sources: the tree decides for itself what is out of date.
		BUILD_ALWAYS ON)
	list(APPEND CORVANE_BUILT_PLATFORMS ${name})
	if(BUILD_TESTING)
		# The platform's whole suite, run where it was built.
		add_test(NAME ${name}
			COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${dir}" --output-on-failure --no-tests=error -j2)
		set_tests_properties(${name} PROPERTIES PROCESSORS 2)
	endif()
endforeach()
