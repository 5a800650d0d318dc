/*
 * Runs a packed string array on native storage that the engine constructs, copies and destroys in
 * place. Engine function pointers are fetched on first use and kept in statics, so the interface
 * must be loaded before then. The built-in methods write their answer into a local that already
 * holds the fallback for a method that was not found.
 */
#include <godot_cpp/variant/packed_string_array.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>

namespace godot {

// Copy-constructs with constructor 1 into raw storage; a live array at p_dest has to be destroyed
// first, as operator= does.
static void construct_copy(GDExtensionTypePtr p_dest, GDExtensionConstTypePtr p_source) {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, 1);
	const GDExtensionConstTypePtr args[] = { p_source };
	constructor(p_dest, args);
}

static void destroy(GDExtensionTypePtr p_self) {
	static const GDExtensionPtrDestructor destructor = internal::gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY);
	destructor(p_self);
}

PackedStringArray::PackedStringArray() {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, 0);
	constructor(_native_ptr(), nullptr);
}

PackedStringArray::PackedStringArray(const PackedStringArray &p_other) {
	construct_copy(_native_ptr(), p_other._native_ptr());
}

PackedStringArray::~PackedStringArray() {
	destroy(_native_ptr());
}

PackedStringArray &PackedStringArray::operator=(const PackedStringArray &p_other) {
	// The old value is destroyed before the copy, so assigning an array to itself must skip both
	// steps.
	if (this != &p_other) {
		destroy(_native_ptr());
		construct_copy(_native_ptr(), p_other._native_ptr());
	}
	return *this;
}

int64_t PackedStringArray::size() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, "size", 3173160232);
	int64_t result = 0;
	if (method) {
		method(_native_ptr(), nullptr, &result, 0);
	}
	return result;
}

bool PackedStringArray::push_back(const String &p_value) {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, "push_back", 816187996);
	const GDExtensionConstTypePtr args[] = { p_value._native_ptr() };
	// One byte receives the engine's boolean; 0 makes a missing method read as a failed append.
	uint8_t result = 0;
	if (method) {
		method(_native_ptr(), args, &result, 1);
	}
	return result != 0;
}

} // namespace godot
