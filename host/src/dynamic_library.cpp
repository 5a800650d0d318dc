// Models the engine's OS::open_dynamic_library, get_dynamic_library_symbol_handle and close_dynamic_library:
// dlopen with RTLD_NOW on Unix (drivers/unix/os_unix.cpp), LoadLibrary on Windows (platform/windows/os_windows.cpp).
#include "internal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace corvane_host {
namespace internal {

#ifdef _WIN32

// FormatMessage's text for the error, without its trailing line break.
static std::string system_error_text(DWORD p_code) {
	// Starts as null so that LocalFree has nothing to free if FormatMessage fails.
	char *buffer = nullptr;
	// With ALLOCATE_BUFFER the function allocates the text itself and stores its address in
	// buffer, hence the cast of &buffer. IGNORE_INSERTS leaves placeholders such as %1 alone, as
	// no arguments are passed.
	const DWORD size = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
			nullptr, p_code, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
	// Without a system text the number stands in, as in "error 126".
	std::string text = size ? std::string(buffer, size) : "error " + std::to_string(p_code);
	LocalFree(buffer);
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
		text.pop_back();
	}
	return text;
}

void *open_dynamic_library(const std::string &p_path) {
	HMODULE module = LoadLibraryA(p_path.c_str());
	if (!module) {
		engine_error("Can't open dynamic library: " + p_path + ", error: " + system_error_text(GetLastError()) + ".");
	}
	return reinterpret_cast<void *>(module);
}

// A missing symbol gives null with no error reported here.
void *dynamic_library_symbol(void *p_handle, const std::string &p_name) {
	return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(p_handle), p_name.c_str()));
}

void close_dynamic_library(void *p_handle) {
	FreeLibrary(reinterpret_cast<HMODULE>(p_handle));
}

#else

void *open_dynamic_library(const std::string &p_path) {
	// RTLD_NOW resolves undefined symbols during the load, so a missing function fails here and
	// not at its first call. RTLD_LOCAL keeps the library's symbols from resolving those of
	// libraries loaded later.
	void *handle = dlopen(p_path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle) {
		// dlerror clears the message it returns, so it is called once and the result kept.
		const char *why = dlerror();
		engine_error("Can't open dynamic library: " + p_path + ". Error: " + (why ? why : "") + ".");
	}
	return handle;
}

void *dynamic_library_symbol(void *p_handle, const std::string &p_name) {
	return dlsym(p_handle, p_name.c_str());
}

void close_dynamic_library(void *p_handle) {
	dlclose(p_handle);
}

#endif

} // namespace internal
} // namespace corvane_host
