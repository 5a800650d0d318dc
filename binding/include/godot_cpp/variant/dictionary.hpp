#pragma once

#include <gdextension/interface.h>

#include <cstdint>

namespace godot {

class Variant;

// The engine's Dictionary: ordered by insertion, and shared by copies (like the engine's, a copy
// is the same dictionary, not a snapshot).
class Dictionary {
	alignas(8) uint8_t opaque[8] = {};

public:
	Dictionary();
	Dictionary(const Dictionary &p_other);
	~Dictionary();
	Dictionary &operator=(const Dictionary &p_other);

	int64_t size() const;
	bool is_empty() const { return size() == 0; }
	bool has(const Variant &p_key) const;
	// Adds a nil entry for a key that is not there yet.
	Variant &operator[](const Variant &p_key);

	GDExtensionTypePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
