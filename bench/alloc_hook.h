#pragma once

// Counts every heap allocation of the process, the dlopened library's and its
// codecs' included: the benchmark executable interposes malloc and friends.

#include <cstddef>
#include <cstdint>

struct HeapCounters {
	uint64_t allocations = 0; // malloc, calloc, realloc, aligned and operator new calls
	int64_t live_bytes = 0; // usable bytes handed out and not yet freed
};

HeapCounters heap_counters();

// Bytes in use as glibc itself accounts them (mallinfo2), independent of the
// hook: lets the benchmark check that the hook sees what the library allocates.
int64_t malloc_bytes_in_use();
