# macOS on Intel: the x86_64 slice of the universal library.
set(CORVANE_MACOS_ARCH x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/macos.cmake")
