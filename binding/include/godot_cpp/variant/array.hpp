#pragma once

#include <gdextension/interface.h>

#include <cstdint>

namespace godot {

class Variant;

// The engine's Array: copies share the elements, as in the engine.
class Array {
	alignas(8) uint8_t opaque[8] = {};

public:
	Array();
	Array(const Array &p_other);
	~Array();
	Array &operator=(const Array &p_other);

	int64_t size() const;
	void push_back(const Variant &p_value);
	Variant &operator[](int64_t p_index);

	GDExtensionTypePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }

protected:
	// Makes this empty array typed, as the engine's TypedArray<T> is.
	void set_typed(GDExtensionVariantType p_type);
};

} // namespace godot
