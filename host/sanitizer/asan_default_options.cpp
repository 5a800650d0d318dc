// Compiled into every executable that links the stand-in in an AddressSanitizer build.
//
// GCC 12's sanitizer runtime (and LLVM's up to 16) takes a dynamic TLS block that malloc places
// 16 bytes into a page for one with a pre-2.25 glibc header, and records the two words before it
// as the block's range. The library's thread-locals live in such a block, wherever the process's
// earlier allocations leave it, so the leak check at exit can scan a bogus range and crash
// ("Tracer caught signal 11"). Without the interceptor the leak check still sees those blocks:
// they are heap chunks that glibc's thread vector points to.
extern "C" const char *__asan_default_options() {
	return "intercept_tls_get_addr=0";
}
