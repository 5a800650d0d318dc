// The library carries its own copy of the C++ runtime (-static-libstdc++). That copy reserves an
// emergency pool for exceptions when the library is mapped and never gives it back, so every
// load and unload of the library would leak it; release it as the library is unloaded.
// libc++abi (macOS) keeps its emergency buffer in static storage: nothing to release there.

#include <cstddef>

#if defined(__GLIBCXX__)

namespace __gnu_cxx {
void __freeres();
} // namespace __gnu_cxx

__attribute__((destructor)) static void release_static_runtime() {
	__gnu_cxx::__freeres();
}

#endif
