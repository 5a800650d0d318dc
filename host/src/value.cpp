// The tests' Value: an engine Variant they hold, built and read with the stand-in's Variant (variant.cpp); a
// native pointer besides, as the engine passes one to a ptrcall. Its engine counterpart is core/variant/variant.h.
#include "internal.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace corvane_host {

using namespace internal;

// Wraps an owned Variant so that tests can build, copy and inspect engine values with C++ types.
// Constructors and factories set the type tag and construct the matching payload in storage; the
// as_ functions check the tag and convert the payload back, and the destructor releases it. A
// native pointer sits beside the storage, marked by is_pointer, and is not owned. Moves copy the
// raw bytes and leave a nil Variant behind, so a payload keeps exactly one owner. Reading with the
// wrong type records an engine error and returns an empty value instead of stopping.
static VariantStorage &vs(unsigned char *p) {
	return *reinterpret_cast<VariantStorage *>(p);
}

Value::Value() {
	variant_new_nil(storage);
}

Value::Value(bool p_value) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_BOOL;
	v->b = p_value;
}

Value::Value(int p_value) :
		Value(int64_t(p_value)) {
}

Value::Value(unsigned int p_value) :
		Value(int64_t(p_value)) {
}

// Variants hold signed 64-bit integers, so values from 2^63 upward read back as negative: 2^64 - 1
// becomes -1.
Value::Value(uint64_t p_value) :
		Value(int64_t(p_value)) {
}

Value::Value(int64_t p_value) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_INT;
	v->i = p_value;
}

Value::Value(double p_value) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_FLOAT;
	v->f = p_value;
}

Value::Value(const char *p_utf8) :
		Value(std::string(p_utf8 ? p_utf8 : "")) {
}

Value::Value(const std::string &p_utf8) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_STRING;
	string_construct_utf8(v->mem, p_utf8);
}

// A null Object still gives a Variant of type OBJECT, not nil. For a reference-counted object,
// variant_from_object takes a reference that the destructor gives back.
Value::Value(const Object &p_object) {
	variant_from_object(storage, reinterpret_cast<HostObject *>(p_object.ptr()));
}

Value::Value(const std::vector<uint8_t> &p_bytes) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY;
	byte_array_construct(v->mem, p_bytes);
}

Value::Value(const std::vector<std::string> &p_strings) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY;
	string_array_construct(v->mem, p_strings);
}

// The nil Value made first owns no payload, so the dictionary can be constructed straight into its
// memory with nothing to release.
Value Value::dictionary(const std::vector<std::pair<Value, Value>> &p_entries) {
	Value value;
	VariantStorage &v = vs(value.storage);
	v.type = GDEXTENSION_VARIANT_TYPE_DICTIONARY;
	dictionary_construct(v.mem, p_entries);
	return value;
}

Value Value::array(const std::vector<Value> &p_items) {
	Value value;
	VariantStorage &v = vs(value.storage);
	v.type = GDEXTENSION_VARIANT_TYPE_ARRAY;
	array_construct(v.mem, p_items);
	return value;
}

Value Value::string_name(const std::string &p_utf8) {
	Value value;
	VariantStorage &v = vs(value.storage);
	v.type = GDEXTENSION_VARIANT_TYPE_STRING_NAME;
	string_name_construct_utf8(v.mem, p_utf8);
	return value;
}

// The storage stays nil, so type() reports POINTER while variant_type() reports NIL.
Value Value::pointer(void *p_pointer) {
	Value value;
	value.is_pointer = true;
	value.native_pointer = p_pointer;
	return value;
}

// Takes over the payload without touching its counts. The caller's Variant must be constructed
// already.
Value Value::from_variant(GDExtensionVariantPtr p_variant) {
	Value value;
	memcpy(value.storage, p_variant, sizeof(value.storage));
	// The source becomes nil, so a later destroy of it does not release the payload that now
	// belongs to this Value.
	new (p_variant) VariantStorage();
	return value;
}

Value::Value(const Value &p_other) :
		native_pointer(p_other.native_pointer), is_pointer(p_other.is_pointer) {
	// Goes through variant_new_copy so that counted payloads gain a holder; a plain byte copy
	// would lead to one release too many.
	variant_new_copy(storage, p_other.storage);
}

Value::Value(Value &&p_other) noexcept :
		native_pointer(p_other.native_pointer), is_pointer(p_other.is_pointer) {
	memcpy(storage, p_other.storage, sizeof(storage));
	new (p_other.storage) VariantStorage();
}

Value &Value::operator=(const Value &p_other) {
	if (this != &p_other) {
		VariantStorage copy;
		// The copy is made before the old payload is destroyed, because p_other may live inside
		// that payload. The local is not destroyed afterwards, as its reference has moved into
		// storage.
		variant_new_copy(&copy, p_other.storage);
		variant_destroy(storage);
		memcpy(storage, &copy, sizeof(storage));
		native_pointer = p_other.native_pointer;
		is_pointer = p_other.is_pointer;
	}
	return *this;
}

Value &Value::operator=(Value &&p_other) noexcept {
	// Without this test a self-move would destroy the payload and then copy the emptied bytes.
	if (this != &p_other) {
		variant_destroy(storage);
		memcpy(storage, p_other.storage, sizeof(storage));
		new (p_other.storage) VariantStorage();
		native_pointer = p_other.native_pointer;
		is_pointer = p_other.is_pointer;
	}
	return *this;
}

Value::~Value() {
	variant_destroy(storage);
}

Value::Type Value::type() const {
	// Tested first because a pointer Value has nil storage and would otherwise report NIL.
	if (is_pointer) {
		return Type::POINTER;
	}
	switch (internal::variant_type(storage)) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return Type::BOOL;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return Type::INT;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return Type::FLOAT;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return Type::STRING;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return Type::STRING_NAME;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return Type::OBJECT;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return Type::PACKED_BYTE_ARRAY;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return Type::PACKED_STRING_ARRAY;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return Type::DICTIONARY;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return Type::ARRAY;
		default:
			return Type::NIL;
	}
}

GDExtensionVariantType Value::variant_type() const {
	// The qualifier is needed, since the member's own name hides the free function.
	return internal::variant_type(storage);
}

// The mismatch lands in the engine error list, where output::engine_errors shows it together with
// the actual type and text.
static void wrong_type(const Value &p_value, const char *p_wanted) {
	engine_error(std::string("stand-in: Value read as ") + p_wanted + " but holds " + variant_type_name(p_value.variant_type()) + " (" + p_value.stringify() + ")");
}

bool Value::as_bool() const {
	if (type() != Type::BOOL) {
		wrong_type(*this, "bool");
		return false;
	}
	return vs(const_cast<unsigned char *>(storage)).b != 0;
}

// No conversion takes place: a FLOAT or BOOL is a mismatch here, whereas as_float does accept an
// INT.
int64_t Value::as_int() const {
	if (type() != Type::INT) {
		wrong_type(*this, "int");
		return 0;
	}
	return vs(const_cast<unsigned char *>(storage)).i;
}

double Value::as_float() const {
	const VariantStorage &v = vs(const_cast<unsigned char *>(storage));
	if (type() == Type::INT) {
		return double(v.i);
	}
	if (type() != Type::FLOAT) {
		wrong_type(*this, "float");
		return 0.0;
	}
	return v.f;
}

std::string Value::as_string() const {
	const VariantStorage &v = vs(const_cast<unsigned char *>(storage));
	if (type() == Type::STRING) {
		return string_utf8(v.mem);
	}
	if (type() == Type::STRING_NAME) {
		return string_name_utf8(v.mem);
	}
	wrong_type(*this, "String");
	return std::string();
}

Object Value::as_object() const {
	// Nil reads as an empty Object without an error; other non-object types record one.
	if (type() == Type::NIL) {
		return Object();
	}
	if (type() != Type::OBJECT) {
		wrong_type(*this, "Object");
		return Object();
	}
	return Object(variant_object(storage));
}

std::vector<uint8_t> Value::as_bytes() const {
	if (type() != Type::PACKED_BYTE_ARRAY) {
		wrong_type(*this, "PackedByteArray");
		return {};
	}
	return byte_array_bytes(vs(const_cast<unsigned char *>(storage)).mem);
}

std::vector<std::string> Value::as_strings() const {
	if (type() != Type::PACKED_STRING_ARRAY) {
		wrong_type(*this, "PackedStringArray");
		return {};
	}
	return string_array_strings(vs(const_cast<unsigned char *>(storage)).mem);
}

std::vector<std::pair<Value, Value>> Value::as_dictionary() const {
	if (type() != Type::DICTIONARY) {
		wrong_type(*this, "Dictionary");
		return {};
	}
	return dictionary_entries(vs(const_cast<unsigned char *>(storage)).mem);
}

// A missing key gives nil without an error, just like a key stored with nil. On a Value that is
// not a dictionary, as_dictionary records the error and the loop has nothing to visit.
Value Value::get(const std::string &p_key) const {
	for (const std::pair<Value, Value> &entry : as_dictionary()) {
		// The type test comes first, as as_string would record an error for a key that is no
		// string.
		if ((entry.first.type() == Type::STRING || entry.first.type() == Type::STRING_NAME) && entry.first.as_string() == p_key) {
			return entry.second;
		}
	}
	return Value();
}

std::vector<Value> Value::as_array() const {
	if (type() != Type::ARRAY) {
		wrong_type(*this, "Array");
		return {};
	}
	return array_items(vs(const_cast<unsigned char *>(storage)).mem);
}

GDExtensionVariantType Value::array_element_type() const {
	if (type() != Type::ARRAY) {
		wrong_type(*this, "Array");
		return GDEXTENSION_VARIANT_TYPE_NIL;
	}
	return internal::array_element_type(vs(const_cast<unsigned char *>(storage)).mem);
}

// Unlike the other readers, this returns null without recording an error when no pointer is held.
void *Value::as_pointer() const {
	return is_pointer ? native_pointer : nullptr;
}

bool Value::shares_storage_with(const Value &p_other) const {
	if (type() != Type::PACKED_BYTE_ARRAY || p_other.type() != Type::PACKED_BYTE_ARRAY) {
		return false;
	}
	const void *a = byte_array_block(vs(const_cast<unsigned char *>(storage)).mem);
	const void *b = byte_array_block(vs(const_cast<unsigned char *>(p_other.storage)).mem);
	// Two null blocks do not count as shared, since there is no storage in common.
	return a != nullptr && a == b;
}

std::string Value::stringify() const {
	if (is_pointer) {
		char buf[32];
		// Room for "0x" and the 16 digits of a 64-bit address.
		snprintf(buf, sizeof(buf), "%p", native_pointer);
		return buf;
	}
	return variant_stringify(storage);
}

// Has the signature GoogleTest looks up by argument type to print a value, so it must stay in
// Value's namespace.
void PrintTo(const Value &p_value, std::ostream *p_os) {
	*p_os << variant_type_name(p_value.variant_type()) << "(" << p_value.stringify() << ")";
}

} // namespace corvane_host
