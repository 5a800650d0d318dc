#pragma once

// Counts every heap allocation of the process, the dlopened library's and its
// codecs' included: the benchmark executable interposes malloc and friends.

#include <cstddef>
#include <cstdint>

struct HeapCounters {
	uint64_t allocations = 0; // malloc, calloc, realloc, aligned and operator new calls
	uint64_t watched_allocations = 0; // those of them called from the watched code
	int64_t live_bytes = 0; // usable bytes handed out and not yet freed
	int64_t peak_live_bytes = 0; // the most live_bytes has been since heap_reset_peak
};

HeapCounters heap_counters();
void heap_reset_peak();

// Counts apart the allocations called from code in [p_begin, p_end): the
// library's text, its codecs and its static C++ runtime included.
void heap_watch_code(const void *p_begin, const void *p_end);

// Bytes in use as glibc itself accounts them (mallinfo2), independent of the
// hook: lets the benchmark check that the hook sees what the library allocates.
int64_t malloc_bytes_in_use();
