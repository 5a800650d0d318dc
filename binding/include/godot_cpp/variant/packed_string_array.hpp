/*
 * Wraps an engine string array as 16 opaque bytes, created, copied and destroyed by its own
 * members.
 */
#pragma once

#include <godot_cpp/variant/string.hpp>

#include <gdextension/interface.h>

#include <cstdint>

namespace godot {

// The engine's copy-on-write array of strings.
class PackedStringArray {
	alignas(8) uint8_t opaque[16] = {};

public:
	PackedStringArray();
	PackedStringArray(const PackedStringArray &p_other);
	~PackedStringArray();
	PackedStringArray &operator=(const PackedStringArray &p_other);

	int64_t size() const;
	bool is_empty() const { return size() == 0; }
	bool push_back(const String &p_value);

	// Casts const away so that a const array can also yield the pointer type used here.
	GDExtensionTypePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
