/*
 * Runs Array operations through engine function pointers, working on the opaque storage of the
 * object. Constructors, the destructor and named methods are looked up on first use and kept in
 * function-local statics, while indexing and typing go straight through interface functions.
 * Copying and assignment share the two helpers at the top.
 */
#include <godot_cpp/variant/array.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Constructor 1 takes another array as its single argument; the destination must hold no live
// array, since its old content is not released here.
static void construct_copy(GDExtensionTypePtr p_dest, GDExtensionConstTypePtr p_source) {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_ARRAY, 1);
	const GDExtensionConstTypePtr args[] = { p_source };
	constructor(p_dest, args);
}

static void destroy(GDExtensionTypePtr p_self) {
	static const GDExtensionPtrDestructor destructor = internal::gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_ARRAY);
	destructor(p_self);
}

Array::Array() {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_ARRAY, 0);
	constructor(_native_ptr(), nullptr);
}

Array::Array(const Array &p_other) {
	construct_copy(_native_ptr(), p_other._native_ptr());
}

Array::~Array() {
	destroy(_native_ptr());
}

Array &Array::operator=(const Array &p_other) {
	// Self-assignment must be skipped: destroying first would leave nothing to copy from.
	if (this != &p_other) {
		destroy(_native_ptr());
		construct_copy(_native_ptr(), p_other._native_ptr());
	}
	return *this;
}

int64_t Array::size() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_ARRAY, "size", 3173160232);
	int64_t result = 0;
	// Without the engine method the array reports size 0.
	if (method) {
		method(_native_ptr(), nullptr, &result, 0);
	}
	return result;
}

void Array::push_back(const Variant &p_value) {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_ARRAY, "push_back", 3316032543);
	const GDExtensionConstTypePtr args[] = { p_value._native_ptr() };
	if (method) {
		method(_native_ptr(), args, nullptr, 1);
	}
}

// The reference points at the element inside the engine's array, not at a copy.
Variant &Array::operator[](int64_t p_index) {
	return *static_cast<Variant *>(internal::gdextension_interface_array_operator_index(_native_ptr(), p_index));
}

void Array::set_typed(GDExtensionVariantType p_type) {
	const StringName class_name;
	const Variant script;
	internal::gdextension_interface_array_set_typed(_native_ptr(), p_type, class_name._native_ptr(), script._native_ptr());
}

} // namespace godot
