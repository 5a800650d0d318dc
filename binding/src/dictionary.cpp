/*
 * Forwards a Dictionary's life cycle, size, key test and indexing to the engine, which owns the
 * real data behind _native_ptr(). Each function looks its engine pointer up once, on first use,
 * and keeps it in a function static, so the interface pointers must be loaded before the first
 * Dictionary is made. Copying, assigning and destroying share two helpers.
 */
#include <godot_cpp/variant/dictionary.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Expects p_dest to hold no live value: nothing is released here, so an assignment must destroy
// the old value first.
static void construct_copy(GDExtensionTypePtr p_dest, GDExtensionConstTypePtr p_source) {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_DICTIONARY, 1);
	const GDExtensionConstTypePtr args[] = { p_source };
	constructor(p_dest, args);
}

static void destroy(GDExtensionTypePtr p_self) {
	static const GDExtensionPtrDestructor destructor = internal::gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_DICTIONARY);
	destructor(p_self);
}

Dictionary::Dictionary() {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_DICTIONARY, 0);
	constructor(_native_ptr(), nullptr);
}

Dictionary::Dictionary(const Dictionary &p_other) {
	construct_copy(_native_ptr(), p_other._native_ptr());
}

Dictionary::~Dictionary() {
	destroy(_native_ptr());
}

Dictionary &Dictionary::operator=(const Dictionary &p_other) {
	// Self-assignment would otherwise destroy the value it is about to copy from.
	if (this != &p_other) {
		destroy(_native_ptr());
		construct_copy(_native_ptr(), p_other._native_ptr());
	}
	return *this;
}

int64_t Dictionary::size() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_DICTIONARY, "size", 3173160232);
	// Zero stays the answer when the method was not found.
	int64_t result = 0;
	if (method) {
		method(_native_ptr(), nullptr, &result, 0);
	}
	return result;
}

bool Dictionary::has(const Variant &p_key) const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_DICTIONARY, "has", 3680194679);
	const GDExtensionConstTypePtr args[] = { p_key._native_ptr() };
	// The engine writes a bool as one byte, so it is received in a uint8_t and then compared with
	// zero.
	uint8_t result = 0;
	if (method) {
		method(_native_ptr(), args, &result, 1);
	}
	return result != 0;
}

Variant &Dictionary::operator[](const Variant &p_key) {
	// The reference leads to the engine's own Variant, not to a copy, so writing through it needs
	// no further call.
	return *static_cast<Variant *>(internal::gdextension_interface_dictionary_operator_index(_native_ptr(), p_key._native_ptr()));
}

} // namespace godot
