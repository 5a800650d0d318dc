# The addon for every platform: each other platform a cross build tree of
# this project (library, stand-in, tests), configured and built by this
# tree's build into the same addon folder, and its suite run by this tree's
# CTest. Linux libraries are built in a Debian 11 root (tools/linux-root.sh)
# so that they need at most its glibc 2.31: the x86-64 ones there too, for
# this tree's suite, tools and benchmarks to take.

set(CORVANE_PLATFORMS all CACHE STRING
	"Platforms built: all, host (the host's compiler only), or a list such as linux.x86_64;windows.x86_64")
# The root sits beside the codecs in the user's cache (cmake/Codecs.cmake).
set(CORVANE_ROOT_CACHE "${user_cache}/corvane/roots" CACHE PATH
	"Directory holding the Debian 11 build roots, one subdirectory per cache key")

# name, toolchain file, compiler the toolchain needs, where it builds (host or
# the Debian 11 root).
set(corvane_cross_platforms
	"windows.x86_64|${PROJECT_SOURCE_DIR}/cmake/toolchains/windows-x86_64.cmake|x86_64-w64-mingw32-g++-posix|host"
	"linux.arm64|${PROJECT_SOURCE_DIR}/cmake/toolchains/linux-arm64.cmake|aarch64-linux-gnu-g++|root")

set(corvane_known linux.x86_64)
foreach(entry ${corvane_cross_platforms})
	string(REPLACE "|" ";" entry "${entry}")
	list(GET entry 0 name)
	list(APPEND corvane_known ${name})
endforeach()
list(APPEND corvane_known macos.universal)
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
set(addon_dir "${CMAKE_BINARY_DIR}/addons/corvane")

# The Debian 11 root, made once per key, when a Linux platform is wanted.
set(in_root)
foreach(name ${corvane_wanted})
	if(name MATCHES "^linux\\." AND NOT in_root)
		set(linux_root "${PROJECT_SOURCE_DIR}/tools/linux-root.sh")
		set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${linux_root}")
		execute_process(COMMAND bash "${linux_root}" --key
			OUTPUT_VARIABLE root_key OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
		set(root "${CORVANE_ROOT_CACHE}/${root_key}")
		if(result EQUAL 0)
			execute_process(COMMAND bash "${linux_root}" make "${root}" RESULT_VARIABLE result)
		endif()
		if(NOT result EQUAL 0)
			message(FATAL_ERROR "tools/linux-root.sh could not make the Debian 11 root; run tools/install-deps.sh, or configure with -DCORVANE_PLATFORMS=host")
		endif()
		message(STATUS "Linux build root: ${root}")
		# Its apt knows Debian 11's versions: it takes the host's sources.
		set(codec_sources "${CORVANE_CODEC_CACHE}/sources/${codec_key}")
		execute_process(COMMAND bash "${build_codecs}" --fetch "${codec_sources}" RESULT_VARIABLE result)
		if(NOT result EQUAL 0)
			message(FATAL_ERROR "tools/build-codecs.sh could not fetch the codec sources")
		endif()
		file(MAKE_DIRECTORY "${addon_dir}")
		set(in_root bash "${linux_root}" run "${root}"
			"${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}" "${addon_dir}" "${CORVANE_CODEC_CACHE}" --)
		set(root_args
			"-DCORVANE_CODEC_CACHE=${CORVANE_CODEC_CACHE}"
			"-DCORVANE_CODEC_SOURCES=${codec_sources}"
			"-DCORVANE_ADDON_DIR=${addon_dir}"
			# The root's own glibc, checked by the linkage tests.
			-DCORVANE_MAX_GLIBC=2.31)
	endif()
endforeach()

# x86-64 Linux: the two templates built in the root; this tree's suite,
# tools and benchmarks take them as they ship.
if("linux.x86_64" IN_LIST corvane_wanted)
	set(dir "${CMAKE_BINARY_DIR}/platforms/linux.x86_64")
	ExternalProject_Add(platform.linux.x86_64
		SOURCE_DIR "${PROJECT_SOURCE_DIR}"
		BINARY_DIR "${dir}"
		CONFIGURE_COMMAND ${in_root} cmake -S "${PROJECT_SOURCE_DIR}" -B "${dir}"
			-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DCORVANE_LIBRARY_ONLY=ON -DBUILD_TESTING=OFF ${root_args}
		BUILD_COMMAND ${in_root} cmake --build "${dir}" -j 2
		INSTALL_COMMAND ""
		BUILD_ALWAYS ON
		BUILD_BYPRODUCTS
			"${addon_dir}/bin/libcorvane.linux.template_debug.x86_64.so"
			"${addon_dir}/bin/libcorvane.linux.template_release.x86_64.so")
	set(CORVANE_TEMPLATES_FROM platform.linux.x86_64)
	set(CORVANE_MAX_GLIBC 2.31)
	list(APPEND CORVANE_BUILT_PLATFORMS linux.x86_64)
endif()

foreach(entry ${corvane_cross_platforms})
	string(REPLACE "|" ";" entry "${entry}")
	list(GET entry 0 name)
	list(GET entry 1 toolchain)
	list(GET entry 2 compiler)
	list(GET entry 3 where)
	if(NOT name IN_LIST corvane_wanted)
		continue()
	endif()
	set(dir "${CMAKE_BINARY_DIR}/platforms/${name}")
	set(args
		"-DCMAKE_TOOLCHAIN_FILE=${toolchain}"
		"-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
		"-DCORVANE_CODEC_CACHE=${CORVANE_CODEC_CACHE}"
		"-DCORVANE_ADDON_DIR=${addon_dir}"
		"-DBUILD_TESTING=${BUILD_TESTING}"
		"-DCORVANE_HOST_BUILD_DIR=${CMAKE_BINARY_DIR}")
	if(where STREQUAL "root")
		# The root has the compiler; the suite runs here, where the emulator is.
		ExternalProject_Add(platform.${name}
			SOURCE_DIR "${PROJECT_SOURCE_DIR}"
			BINARY_DIR "${dir}"
			CONFIGURE_COMMAND ${in_root} cmake -S "${PROJECT_SOURCE_DIR}" -B "${dir}" ${args} ${root_args}
			BUILD_COMMAND ${in_root} cmake --build "${dir}" -j 2
			INSTALL_COMMAND ""
			BUILD_ALWAYS ON)
	else()
		find_program(compiler_path ${compiler} NO_CACHE)
		if(NOT compiler_path)
			message(FATAL_ERROR "${name} needs ${compiler}: run tools/install-deps.sh, or configure with -DCORVANE_PLATFORMS=host")
		endif()
		ExternalProject_Add(platform.${name}
			SOURCE_DIR "${PROJECT_SOURCE_DIR}"
			BINARY_DIR "${dir}"
			CMAKE_ARGS ${args}
			INSTALL_COMMAND ""
			# Our own sources: the tree decides for itself what is out of date.
			BUILD_ALWAYS ON)
	endif()
	list(APPEND CORVANE_BUILT_PLATFORMS ${name})
	if(BUILD_TESTING)
		# The platform's whole suite, run where it was built (ARM64 under qemu).
		add_test(NAME ${name}
			COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${dir}" --output-on-failure --no-tests=error -j2)
		set_tests_properties(${name} PROPERTIES PROCESSORS 2)
	endif()
endforeach()

# macOS: one tree per architecture with Zig's clang (cmake/toolchains/macos.cmake),
# each linking its slice under the universal file's name; llvm-lipo merges the
# two slices into the addon. Nothing here can load a Mach-O file: those trees
# build the library only, and this tree's CTest checks what they made
# (cmake/check-macos.sh).
if("macos.universal" IN_LIST corvane_wanted)
	foreach(tool ld64.lld-14 llvm-lipo-14 llvm-objdump-14 llvm-nm-14 npm)
		find_program(tool_path ${tool} NO_CACHE)
		if(NOT tool_path)
			message(FATAL_ERROR "macos.universal needs ${tool}: run tools/install-deps.sh, or configure with -DCORVANE_PLATFORMS=host")
		endif()
	endforeach()
	set(slice_trees)
	foreach(arch arm64 x86_64)
		set(dir "${CMAKE_BINARY_DIR}/platforms/macos.${arch}")
		ExternalProject_Add(platform.macos.${arch}
			SOURCE_DIR "${PROJECT_SOURCE_DIR}"
			BINARY_DIR "${dir}"
			CMAKE_ARGS
				"-DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/macos-${arch}.cmake"
				"-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
				"-DCORVANE_CODEC_CACHE=${CORVANE_CODEC_CACHE}"
				-DCORVANE_LIBRARY_ONLY=ON
				-DBUILD_TESTING=OFF
			INSTALL_COMMAND ""
			BUILD_ALWAYS ON)
		list(APPEND slice_trees "${dir}")
	endforeach()
	set(lipo_commands)
	set(universal_files)
	foreach(template debug release)
		set(file_name libcorvane.macos.template_${template}.universal.dylib)
		set(slices)
		foreach(dir ${slice_trees})
			list(APPEND slices "${dir}/slice/${file_name}")
		endforeach()
		list(APPEND lipo_commands COMMAND llvm-lipo-14 -create ${slices} -output "${addon_dir}/bin/${file_name}")
		list(APPEND universal_files "${addon_dir}/bin/${file_name}")
	endforeach()
	add_custom_target(platform.macos.universal ALL
		COMMAND "${CMAKE_COMMAND}" -E make_directory "${addon_dir}/bin"
		${lipo_commands}
		BYPRODUCTS ${universal_files}
		COMMENT "Merging the macOS slices into universal libraries"
		VERBATIM)
	add_dependencies(platform.macos.universal platform.macos.arm64 platform.macos.x86_64)
	list(APPEND CORVANE_BUILT_PLATFORMS macos.universal)
	if(BUILD_TESTING)
		# The stub the slices were linked against (cmake/toolchains/macos.cmake's folder).
		set(libsystem "${user_cache}/corvane/zig/0.11.0/package/lib/libc/darwin/libSystem.11.tbd")
		foreach(file ${universal_files})
			string(REGEX MATCH "template_[a-z]+" template "${file}")
			add_test(NAME macos.${template}
				COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/check-macos.sh"
					"$<TARGET_FILE:corvane_macho_signature>" "${libsystem}" 11.0 "${file}")
		endforeach()
		# The same checks on copies of the release library broken on purpose.
		add_test(NAME macos.checks_fail
			COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/check-macos-fails.sh"
				"$<TARGET_FILE:corvane_macho_signature>" "${libsystem}" 11.0
				"${addon_dir}/bin/libcorvane.macos.template_release.universal.dylib")
	endif()
endif()
