/*
 * Wraps the engine's string: construction, copying, comparison and the built-in methods run in the
 * engine on native storage. Concatenation and the prefix test instead go through UTF-8, using
 * utf8() to get the text out and the character constructor to bring it back. Function pointers are
 * fetched on first use and kept in statics, so the interface must be loaded first.
 */
#include <godot_cpp/variant/string.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>

#include <string>

namespace godot {

// Constructor 1 copies. p_dest must hold no live string, since its old value would not be
// released.
static void construct_copy(GDExtensionTypePtr p_dest, GDExtensionConstTypePtr p_source) {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING, 1);
	const GDExtensionConstTypePtr args[] = { p_source };
	constructor(p_dest, args);
}

static void destroy(GDExtensionTypePtr p_self) {
	static const GDExtensionPtrDestructor destructor = internal::gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_STRING);
	destructor(p_self);
}

String::String() {
	static const GDExtensionPtrConstructor constructor = internal::gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING, 0);
	constructor(_native_ptr(), nullptr);
}

String::String(const char *p_utf8) {
	internal::gdextension_interface_string_new_with_utf8_chars(_native_ptr(), p_utf8);
}

String::String(const String &p_other) {
	construct_copy(_native_ptr(), p_other._native_ptr());
}

String::~String() {
	destroy(_native_ptr());
}

String &String::operator=(const String &p_other) {
	// The copy reads p_other after this string is destroyed, so the two must be different objects.
	if (this != &p_other) {
		destroy(_native_ptr());
		construct_copy(_native_ptr(), p_other._native_ptr());
	}
	return *this;
}

bool String::operator==(const String &p_other) const {
	static const GDExtensionPtrOperatorEvaluator equal = internal::gdextension_interface_variant_get_ptr_operator_evaluator(GDEXTENSION_VARIANT_OP_EQUAL, GDEXTENSION_VARIANT_TYPE_STRING, GDEXTENSION_VARIANT_TYPE_STRING);
	uint8_t result = 0;
	equal(_native_ptr(), p_other._native_ptr(), &result);
	return result != 0;
}

bool String::operator!=(const String &p_other) const {
	return !(*this == p_other);
}

// Builds a temporary engine string, so the text is decoded as UTF-8 before the comparison.
bool String::operator==(const char *p_utf8) const {
	return *this == String(p_utf8);
}

bool String::operator!=(const char *p_utf8) const {
	return !(*this == String(p_utf8));
}

// Works in two passes: a null buffer makes the engine return only the byte count, then the text is
// written into a buffer of that size. The count is in bytes, not characters: "é" needs 2. The
// engine adds no terminator; std::string supplies it.
CharString String::utf8() const {
	const GDExtensionInt length = internal::gdextension_interface_string_to_utf8_chars(_native_ptr(), nullptr, 0);
	std::string text(static_cast<size_t>(length), '\0');
	if (length > 0) {
		internal::gdextension_interface_string_to_utf8_chars(_native_ptr(), text.data(), length);
	}
	return CharString(std::move(text));
}

String String::operator+(const String &p_other) const {
	return *this + p_other.utf8().get_data();
}

// Both sides are read as C strings, so each ends at its first zero byte.
String String::operator+(const char *p_utf8) const {
	const std::string joined = std::string(utf8().get_data()) + p_utf8;
	return String(joined.c_str());
}

bool String::begins_with(const char *p_utf8) const {
	return std::string(utf8().get_data()).rfind(p_utf8, 0) == 0;
}

bool String::is_empty() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_STRING, "is_empty", 3918633141);
	// The fallback is 1, so a string counts as empty when the method was not found.
	uint8_t result = 1;
	if (method) {
		method(_native_ptr(), nullptr, &result, 0);
	}
	return result != 0;
}

String String::get_extension() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_STRING, "get_extension", 3942272618);
	// Must be a constructed string before the call, because the engine assigns its return value
	// over it. It stays empty if the method is missing.
	String result;
	if (method) {
		method(_native_ptr(), nullptr, result._native_ptr(), 0);
	}
	return result;
}

String String::to_lower() const {
	static const GDExtensionPtrBuiltInMethod method = internal::get_builtin_method(GDEXTENSION_VARIANT_TYPE_STRING, "to_lower", 3942272618);
	String result;
	if (method) {
		method(_native_ptr(), nullptr, result._native_ptr(), 0);
	}
	return result;
}

} // namespace godot
