/*
 * Moves values between C++ types and the engine's Variant. Constructors pass the address of a
 * value in the engine's own encoding to a per-type converter, and the cast operators use the
 * reverse converter, through to_value() for plain numbers and to_builtin() for engine types.
 * Narrower numbers go through int64_t or double, the widths the engine stores. Copying and
 * destruction are left to the engine, which must be running before a Variant is made.
 */
#include <godot_cpp/variant/variant.hpp>

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/godot.hpp>

namespace godot {

// Returns the engine function that builds a Variant of this type in raw storage from a pointer to
// the typed value.
static GDExtensionVariantFromTypeConstructorFunc from_type(GDExtensionVariantType p_type) {
	return internal::gdextension_interface_get_variant_from_type_constructor(p_type);
}

static GDExtensionTypeFromVariantConstructorFunc to_type(GDExtensionVariantType p_type) {
	return internal::gdextension_interface_get_variant_to_type_constructor(p_type);
}

// The engine converts a Variant of another type the way its own methods do (an int to a float...).
template <typename T>
static T to_value(const Variant &p_variant, GDExtensionVariantType p_type) {
	// T must have the engine's width for the type: uint8_t for a boolean, int64_t for an integer,
	// double for a float. A narrower T would let the engine write past it.
	T value{};
	to_type(p_type)(&value, p_variant._native_ptr());
	return value;
}

// Builtin types: the engine constructs the value into the storage of the one returned.
template <typename T>
static T to_builtin(const Variant &p_variant, GDExtensionVariantType p_type) {
	T value;
	// The converter constructs into raw storage, so the default value is destroyed first;
	// otherwise whatever it owned would leak. The object is live again once the converter has run,
	// and its destructor then releases the converted value.
	value.~T();
	to_type(p_type)(value._native_ptr(), p_variant._native_ptr());
	return value;
}

Variant::Variant() {
	internal::gdextension_interface_variant_new_nil(_native_ptr());
}

Variant::Variant(const Variant &p_other) {
	internal::gdextension_interface_variant_new_copy(_native_ptr(), p_other._native_ptr());
}

Variant::~Variant() {
	internal::gdextension_interface_variant_destroy(_native_ptr());
}

Variant &Variant::operator=(const Variant &p_other) {
	// Skips self-assignment, which would copy from a Variant already destroyed.
	if (this != &p_other) {
		internal::gdextension_interface_variant_destroy(_native_ptr());
		internal::gdextension_interface_variant_new_copy(_native_ptr(), p_other._native_ptr());
	}
	return *this;
}

Variant::Variant(bool p_value) {
	// The engine reads a boolean as one byte, so the value is encoded as exactly 0 or 1.
	uint8_t encoded = p_value ? 1 : 0;
	from_type(GDEXTENSION_VARIANT_TYPE_BOOL)(_native_ptr(), &encoded);
}

Variant::Variant(int64_t p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_INT)(_native_ptr(), &p_value);
}

Variant::Variant(int32_t p_value) :
		Variant(static_cast<int64_t>(p_value)) {}

Variant::Variant(uint32_t p_value) :
		Variant(static_cast<int64_t>(p_value)) {}

// Values above the signed 64-bit maximum are stored as negative numbers: the largest uint64_t
// becomes -1. The uint64_t cast operator turns it back into the same value, but script code sees
// -1.
Variant::Variant(uint64_t p_value) :
		Variant(static_cast<int64_t>(p_value)) {}

Variant::Variant(double p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_FLOAT)(_native_ptr(), &p_value);
}

Variant::Variant(float p_value) :
		Variant(static_cast<double>(p_value)) {}

// Goes through a temporary String, so text literals become STRING Variants, not STRING_NAME ones.
Variant::Variant(const char *p_utf8) :
		Variant(String(p_utf8)) {}

Variant::Variant(const String &p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_STRING)(_native_ptr(), p_value._native_ptr());
}

Variant::Variant(const StringName &p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_STRING_NAME)(_native_ptr(), p_value._native_ptr());
}

Variant::Variant(const PackedByteArray &p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY)(_native_ptr(), p_value._native_ptr());
}

Variant::Variant(const PackedStringArray &p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY)(_native_ptr(), p_value._native_ptr());
}

Variant::Variant(const Dictionary &p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_DICTIONARY)(_native_ptr(), p_value._native_ptr());
}

Variant::Variant(const Array &p_value) {
	from_type(GDEXTENSION_VARIANT_TYPE_ARRAY)(_native_ptr(), p_value._native_ptr());
}

Variant::Variant(const Object *p_object) {
	// The engine wants the address of its own object pointer, not of the wrapper. A null p_object
	// is stored as a null object.
	GodotObject *object = p_object ? p_object->_owner : nullptr;
	from_type(GDEXTENSION_VARIANT_TYPE_OBJECT)(_native_ptr(), &object);
}

Variant::Type Variant::get_type() const {
	return static_cast<Type>(internal::gdextension_interface_variant_get_type(_native_ptr()));
}

// Asks about types alone, with no value involved, so it can be called before a cast to find out
// whether the engine accepts the conversion.
bool Variant::can_convert_strict(Type p_from, Type p_to) {
	return internal::gdextension_interface_variant_can_convert_strict(static_cast<GDExtensionVariantType>(p_from), static_cast<GDExtensionVariantType>(p_to));
}

Variant::operator bool() const {
	return to_value<uint8_t>(*this, GDEXTENSION_VARIANT_TYPE_BOOL) != 0;
}

Variant::operator int64_t() const {
	return to_value<int64_t>(*this, GDEXTENSION_VARIANT_TYPE_INT);
}

// Keeps only the low 32 bits: 4294967297 comes back as 1. Check the range on the int64_t value
// where that matters.
Variant::operator int32_t() const {
	return static_cast<int32_t>(operator int64_t());
}

Variant::operator uint32_t() const {
	return static_cast<uint32_t>(operator int64_t());
}

// Reverses the constructor's cast, so a stored -1 reads as the largest uint64_t.
Variant::operator uint64_t() const {
	return static_cast<uint64_t>(operator int64_t());
}

Variant::operator double() const {
	return to_value<double>(*this, GDEXTENSION_VARIANT_TYPE_FLOAT);
}

// Rounds to float precision, so a double put in may not come back equal.
Variant::operator float() const {
	return static_cast<float>(operator double());
}

Variant::operator String() const {
	return to_builtin<String>(*this, GDEXTENSION_VARIANT_TYPE_STRING);
}

Variant::operator StringName() const {
	return to_builtin<StringName>(*this, GDEXTENSION_VARIANT_TYPE_STRING_NAME);
}

Variant::operator PackedByteArray() const {
	return to_builtin<PackedByteArray>(*this, GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY);
}

Variant::operator PackedStringArray() const {
	return to_builtin<PackedStringArray>(*this, GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY);
}

Variant::operator Dictionary() const {
	return to_builtin<Dictionary>(*this, GDEXTENSION_VARIANT_TYPE_DICTIONARY);
}

Variant::operator Array() const {
	return to_builtin<Array>(*this, GDEXTENSION_VARIANT_TYPE_ARRAY);
}

Variant::operator Object *() const {
	// Other types give null here without asking the engine to convert them.
	if (get_type() != OBJECT) {
		return nullptr;
	}
	GodotObject *object = nullptr;
	// The converter yields the engine's object pointer; the wrapper that C++ code works with is
	// then looked up from it.
	to_type(GDEXTENSION_VARIANT_TYPE_OBJECT)(&object, _native_ptr());
	return internal::get_object_instance_binding<Object>(object);
}

} // namespace godot
