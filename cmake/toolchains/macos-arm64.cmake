# macOS on Apple silicon: the arm64 slice of the universal library.
set(CORVANE_MACOS_ARCH arm64)
include("${CMAKE_CURRENT_LIST_DIR}/macos.cmake")
