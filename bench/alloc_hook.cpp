/*
 * Replaces the C allocation functions and the executable's operator new and delete with wrappers
 * that forward to glibc and keep process-wide atomic counters. An allocating entry point first
 * compares its return address with the watched code range, then passes the new block through
 * note_alloc; blocks being released go through note_free. The counters are relaxed atomics, so
 * each is exact by itself, but a snapshot taken while other threads allocate may mix moments.
 */
#include "alloc_hook.h"

#include <malloc.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

// glibc's own entry points; defining malloc here makes every caller in the
// process, the library dlopened later included, come through this file (the
// executable is linked with exported symbols, so it is first in the lookup).
extern "C" {
void *__libc_malloc(size_t p_size);
void *__libc_calloc(size_t p_count, size_t p_size);
void *__libc_realloc(void *p_ptr, size_t p_size);
void *__libc_memalign(size_t p_alignment, size_t p_size);
void __libc_free(void *p_ptr);
}

namespace {

std::atomic<uint64_t> allocations{ 0 };
std::atomic<uint64_t> watched_allocations{ 0 };
std::atomic<int64_t> live_bytes{ 0 };
std::atomic<int64_t> peak_live_bytes{ 0 };
std::atomic<uintptr_t> watch_begin{ 0 };
std::atomic<uintptr_t> watch_end{ 0 };

// The range is half-open, and it starts as 0 to 0, so nothing matches until heap_watch_code sets
// it.
void note_caller(const void *p_caller) {
	const uintptr_t caller = uintptr_t(p_caller);
	if (caller >= watch_begin.load(std::memory_order_relaxed) && caller < watch_end.load(std::memory_order_relaxed)) {
		watched_allocations.fetch_add(1, std::memory_order_relaxed);
	}
}

void note_live(int64_t p_now) {
	int64_t peak = peak_live_bytes.load(std::memory_order_relaxed);
	// A failed exchange reloads peak, so the loop ends once this thread's value is stored or
	// another thread has stored one at least as high.
	while (p_now > peak && !peak_live_bytes.compare_exchange_weak(peak, p_now, std::memory_order_relaxed)) {
	}
}

void *note_alloc(void *p_ptr) {
	if (p_ptr) {
		allocations.fetch_add(1, std::memory_order_relaxed);
		// The usable size can exceed the request. note_free reads the same measure, so a block
		// adds and subtracts equal amounts.
		const int64_t size = int64_t(malloc_usable_size(p_ptr));
		note_live(live_bytes.fetch_add(size, std::memory_order_relaxed) + size);
	}
	return p_ptr;
}

void note_free(void *p_ptr) {
	if (p_ptr) {
		live_bytes.fetch_sub(int64_t(malloc_usable_size(p_ptr)), std::memory_order_relaxed);
	}
}

} // namespace

extern "C" {

void *malloc(size_t p_size) {
	// The return address has to be taken in the entry point itself; inside a shared helper it
	// could name this file instead of the caller.
	note_caller(__builtin_return_address(0));
	return note_alloc(__libc_malloc(p_size));
}

void *calloc(size_t p_count, size_t p_size) {
	note_caller(__builtin_return_address(0));
	return note_alloc(__libc_calloc(p_count, p_size));
}

void *realloc(void *p_ptr, size_t p_size) {
	note_caller(__builtin_return_address(0));
	// The size must be read before glibc may release the block. Growing 24 usable bytes to 40
	// subtracts 24, then adds 40, and counts one allocation.
	note_free(p_ptr);
	void *result = __libc_realloc(p_ptr, p_size);
	if (!result && p_size != 0 && p_ptr) {
		// The old block is still there.
		live_bytes.fetch_add(int64_t(malloc_usable_size(p_ptr)), std::memory_order_relaxed);
		return nullptr;
	}
	return note_alloc(result);
}

void free(void *p_ptr) {
	note_free(p_ptr);
	__libc_free(p_ptr);
}

void *memalign(size_t p_alignment, size_t p_size) {
	note_caller(__builtin_return_address(0));
	return note_alloc(__libc_memalign(p_alignment, p_size));
}

void *aligned_alloc(size_t p_alignment, size_t p_size) {
	note_caller(__builtin_return_address(0));
	return note_alloc(__libc_memalign(p_alignment, p_size));
}

int posix_memalign(void **r_ptr, size_t p_alignment, size_t p_size) {
	note_caller(__builtin_return_address(0));
	// A power of two shares no bit with its predecessor: 16 & 15 is 0, while 24 & 23 is 16 and
	// gives EINVAL. *r_ptr is written only on success.
	if (p_alignment < sizeof(void *) || (p_alignment & (p_alignment - 1)) != 0) {
		return EINVAL;
	}
	void *ptr = note_alloc(__libc_memalign(p_alignment, p_size));
	if (!ptr) {
		return ENOMEM;
	}
	*r_ptr = ptr;
	return 0;
}

} // extern "C"

// The executable's own operator new; the library's statically linked one
// already ends in malloc.
void *operator new(size_t p_size) {
	// Zero bytes become one, so a null result can only mean failure.
	void *ptr = malloc(p_size ? p_size : 1);
	if (!ptr) {
		throw std::bad_alloc();
	}
	return ptr;
}

void *operator new[](size_t p_size) {
	return operator new(p_size);
}

void *operator new(size_t p_size, const std::nothrow_t &) noexcept {
	return malloc(p_size ? p_size : 1);
}

void *operator new[](size_t p_size, const std::nothrow_t &) noexcept {
	return malloc(p_size ? p_size : 1);
}

void operator delete(void *p_ptr) noexcept {
	free(p_ptr);
}

void operator delete[](void *p_ptr) noexcept {
	free(p_ptr);
}

void operator delete(void *p_ptr, size_t) noexcept {
	free(p_ptr);
}

void operator delete[](void *p_ptr, size_t) noexcept {
	free(p_ptr);
}

HeapCounters heap_counters() {
	HeapCounters counters;
	counters.allocations = allocations.load(std::memory_order_relaxed);
	counters.watched_allocations = watched_allocations.load(std::memory_order_relaxed);
	counters.live_bytes = live_bytes.load(std::memory_order_relaxed);
	counters.peak_live_bytes = peak_live_bytes.load(std::memory_order_relaxed);
	return counters;
}

void heap_reset_peak() {
	// Restarts from the current live bytes, not zero, so peak minus an earlier live reading gives
	// the growth since then.
	peak_live_bytes.store(live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void heap_watch_code(const void *p_begin, const void *p_end) {
	watch_begin.store(uintptr_t(p_begin), std::memory_order_relaxed);
	watch_end.store(uintptr_t(p_end), std::memory_order_relaxed);
}

int64_t malloc_bytes_in_use() {
	struct mallinfo2 info = mallinfo2();
	// glibc reports blocks it mapped directly in hblkhd, apart from uordblks, so large buffers
	// would be missed without the sum.
	return int64_t(info.uordblks + info.hblkhd);
}
