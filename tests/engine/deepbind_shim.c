// Preloaded ahead of the ASan runtime for the engine runs of the sanitizer build: the engine opens
// extensions with RTLD_DEEPBIND, which the runtime refuses, so the flag is dropped on the way.
#define _GNU_SOURCE
#include <dlfcn.h>

void *dlopen(const char *p_file, int p_mode) {
	static void *(*next)(const char *, int);
	if (!next) {
		next = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
	}
	return next(p_file, p_mode & ~RTLD_DEEPBIND);
}
