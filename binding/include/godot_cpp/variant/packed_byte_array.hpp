#pragma once

#include <gdextension/interface.h>

#include <cstdint>

namespace godot {

// The engine's copy-on-write byte array: copies share the bytes until one of them is written.
class PackedByteArray {
	alignas(8) uint8_t opaque[16] = {};

public:
	PackedByteArray();
	PackedByteArray(const PackedByteArray &p_other);
	~PackedByteArray();
	PackedByteArray &operator=(const PackedByteArray &p_other);

	int64_t size() const;
	bool is_empty() const { return size() == 0; }
	int64_t resize(int64_t p_size);

	// Null for an empty array. ptrw() gives this array its own bytes first if they are shared.
	const uint8_t *ptr() const;
	uint8_t *ptrw();

	GDExtensionTypePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
