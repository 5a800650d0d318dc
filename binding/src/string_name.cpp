/*
 * Wraps the engine's interned names on native storage, with construction, copying, destruction and
 * comparison done by the engine. Function pointers are fetched on first use and kept in statics,
 * so the interface must be loaded before the first name is made. Comparisons with plain text first
 * turn the text into a temporary name.
 */
#include <godot_cpp/variant/string_name.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>

namespace godot {

// Constructor 1 copies into raw storage; operator= therefore destroys the old name first.
static void construct_copy(GDExtensionTypePtr p_dest, GDExtensionConstTypePtr p_source) {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING_NAME, 1);
	const GDExtensionConstTypePtr args[] = { p_source };
	constructor(p_dest, args);
}

static void destroy(GDExtensionTypePtr p_self) {
	static const GDExtensionPtrDestructor destructor = internal::gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_STRING_NAME);
	destructor(p_self);
}

StringName::StringName() {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING_NAME, 0);
	constructor(_native_ptr(), nullptr);
}

// The characters are read as Latin-1, not UTF-8. Pass p_static as true only for text that lives as
// long as the process, such as a literal, because the engine may then keep the pointer itself.
StringName::StringName(const char *p_name, bool p_static) {
	internal::gdextension_interface_string_name_new_with_latin1_chars(_native_ptr(), p_name, p_static);
}

StringName::StringName(const StringName &p_other) {
	construct_copy(_native_ptr(), p_other._native_ptr());
}

StringName::~StringName() {
	destroy(_native_ptr());
}

StringName &StringName::operator=(const StringName &p_other) {
	// Self-assignment would otherwise destroy the name that the copy is about to read.
	if (this != &p_other) {
		destroy(_native_ptr());
		construct_copy(_native_ptr(), p_other._native_ptr());
	}
	return *this;
}

bool StringName::operator==(const StringName &p_other) const {
	static const GDExtensionPtrOperatorEvaluator equal = internal::gdextension_interface_variant_get_ptr_operator_evaluator(GDEXTENSION_VARIANT_OP_EQUAL, GDEXTENSION_VARIANT_TYPE_STRING_NAME, GDEXTENSION_VARIANT_TYPE_STRING_NAME);
	uint8_t result = 0;
	equal(_native_ptr(), p_other._native_ptr(), &result);
	return result != 0;
}

bool StringName::operator!=(const StringName &p_other) const {
	return !(*this == p_other);
}

// Each call creates and destroys a name, so keep a StringName at hand for repeated comparisons.
bool StringName::operator==(const char *p_name) const {
	return *this == StringName(p_name);
}

bool StringName::operator!=(const char *p_name) const {
	return !(*this == StringName(p_name));
}

bool StringName::is_empty() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_STRING_NAME, "is_empty", 3918633141);
	// Starts at 1, which makes a name count as empty if the method was not found.
	uint8_t result = 1;
	if (method) {
		method(_native_ptr(), nullptr, &result, 0);
	}
	return result != 0;
}

} // namespace godot
