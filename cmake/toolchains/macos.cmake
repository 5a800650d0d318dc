# macOS 11.0 and later, one architecture a tree (macos-arm64.cmake,
# macos-x86_64.cmake set CORVANE_MACOS_ARCH first): Zig's clang compiles, with
# its bundled macOS headers and libc++ (tools/macos-toolchain.sh unpacks it
# into the user's cache beside the codecs), and ld64.lld links the library
# (src/CMakeLists.txt). Nothing here runs the result.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20)
set(CMAKE_SYSTEM_PROCESSOR ${CORVANE_MACOS_ARCH})
# No SDK and no -arch: Zig's target names both.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
	set(CORVANE_ZIG_DIR "$ENV{XDG_CACHE_HOME}/corvane/zig/0.11.0")
else()
	set(CORVANE_ZIG_DIR "$ENV{HOME}/.cache/corvane/zig/0.11.0")
endif()
execute_process(COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../../tools/macos-toolchain.sh" "${CORVANE_ZIG_DIR}"
	RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "tools/macos-toolchain.sh could not set up Zig; run tools/install-deps.sh")
endif()

if(CORVANE_MACOS_ARCH STREQUAL "arm64")
	set(triple aarch64-apple-darwin)
else()
	set(triple x86_64-apple-darwin)
endif()
set(CMAKE_C_COMPILER "${CORVANE_ZIG_DIR}/bin/${triple}-cc")
set(CMAKE_CXX_COMPILER "${CORVANE_ZIG_DIR}/bin/${triple}-c++")
set(CMAKE_LINKER ld64.lld-14)
set(CMAKE_AR llvm-ar-14 CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB llvm-ranlib-14 CACHE FILEPATH "" FORCE)
set(CMAKE_NM llvm-nm-14 CACHE FILEPATH "" FORCE)
set(CMAKE_OBJCOPY llvm-objcopy-14 CACHE FILEPATH "" FORCE)
# Zig's stub of the system library, which the library links against.
set(CORVANE_MACOS_LIBSYSTEM "${CORVANE_ZIG_DIR}/package/lib/libc/darwin/libSystem.11.tbd")
set(CORVANE_MACOS_MIN 11.0)

set(CMAKE_FIND_ROOT_PATH "${CORVANE_ZIG_DIR}/package/lib/libc")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
