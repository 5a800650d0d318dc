/*
 * Runs a packed byte array on native storage that the engine's own constructors, destructor and
 * built-in methods fill, release and read in place. Function pointers are fetched on first use and
 * kept in statics, so the interface must be loaded before the first array is made. The pointer
 * accessors ask size() first and only then index into the engine's data.
 */
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>

namespace godot {

// Constructor 1 is the copy constructor. p_dest must be raw storage, as any value still in it
// would be overwritten without being released.
static void construct_copy(GDExtensionTypePtr p_dest, GDExtensionConstTypePtr p_source) {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY, 1);
	const GDExtensionConstTypePtr args[] = { p_source };
	constructor(p_dest, args);
}

static void destroy(GDExtensionTypePtr p_self) {
	static const GDExtensionPtrDestructor destructor = internal::gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY);
	destructor(p_self);
}

PackedByteArray::PackedByteArray() {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY, 0);
	constructor(_native_ptr(), nullptr);
}

// The engine's copy shares the bytes.
PackedByteArray::PackedByteArray(const PackedByteArray &p_other) {
	construct_copy(_native_ptr(), p_other._native_ptr());
}

PackedByteArray::~PackedByteArray() {
	destroy(_native_ptr());
}

PackedByteArray &PackedByteArray::operator=(const PackedByteArray &p_other) {
	// Without this test, a self-assignment would destroy the array and then copy from the
	// destroyed storage.
	if (this != &p_other) {
		destroy(_native_ptr());
		construct_copy(_native_ptr(), p_other._native_ptr());
	}
	return *this;
}

int64_t PackedByteArray::size() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY, "size", 3173160232);
	// Stays 0 when the method was not found, and ptr() and ptrw() then return null.
	int64_t result = 0;
	if (method) {
		method(_native_ptr(), nullptr, &result, 0);
	}
	return result;
}

int64_t PackedByteArray::resize(int64_t p_size) {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY, "resize", 848867239);
	const GDExtensionConstTypePtr args[] = { &p_size };
	int64_t result = 0;
	if (method) {
		method(_native_ptr(), args, &result, 1);
	}
	return result;
}

// The engine reports an out-of-bounds index even for element 0 of an empty array, so that case
// never reaches it.
const uint8_t *PackedByteArray::ptr() const {
	if (size() == 0) {
		return nullptr;
	}
	return internal::gdextension_interface_packed_byte_array_operator_index_const(_native_ptr(), 0);
}

// The mutable accessor makes the engine detach bytes shared with other copies before it returns
// the address. Fetch the pointer again after a resize or an assignment, which can move the bytes.
uint8_t *PackedByteArray::ptrw() {
	if (size() == 0) {
		return nullptr;
	}
	return internal::gdextension_interface_packed_byte_array_operator_index(_native_ptr(), 0);
}

} // namespace godot
