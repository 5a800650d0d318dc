#pragma once

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <gdextension/interface.h>

#include <cstdint>

namespace godot {

class Object;
template <typename T>
class Ref;

// The engine's Variant, held in its opaque storage.
class Variant {
	alignas(8) uint8_t opaque[24] = {};

public:
	// The engine's numbering; only the types this library passes around are named.
	enum Type {
		NIL = GDEXTENSION_VARIANT_TYPE_NIL,
		BOOL = GDEXTENSION_VARIANT_TYPE_BOOL,
		INT = GDEXTENSION_VARIANT_TYPE_INT,
		FLOAT = GDEXTENSION_VARIANT_TYPE_FLOAT,
		STRING = GDEXTENSION_VARIANT_TYPE_STRING,
		STRING_NAME = GDEXTENSION_VARIANT_TYPE_STRING_NAME,
		OBJECT = GDEXTENSION_VARIANT_TYPE_OBJECT,
		DICTIONARY = GDEXTENSION_VARIANT_TYPE_DICTIONARY,
		ARRAY = GDEXTENSION_VARIANT_TYPE_ARRAY,
		PACKED_BYTE_ARRAY = GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY,
		PACKED_STRING_ARRAY = GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY,
		VARIANT_MAX = GDEXTENSION_VARIANT_TYPE_VARIANT_MAX,
	};

	Variant();
	Variant(const Variant &p_other);
	~Variant();
	Variant &operator=(const Variant &p_other);

	Variant(bool p_value);
	Variant(int32_t p_value);
	Variant(int64_t p_value);
	Variant(uint32_t p_value);
	Variant(uint64_t p_value);
	Variant(float p_value);
	Variant(double p_value);
	Variant(const char *p_utf8);
	Variant(const String &p_value);
	Variant(const StringName &p_value);
	Variant(const PackedByteArray &p_value);
	Variant(const PackedStringArray &p_value);
	Variant(const Dictionary &p_value);
	Variant(const Array &p_value);
	// An object Variant; a reference-counted object is referenced by it.
	Variant(const Object *p_object);
	template <typename T>
	Variant(const Ref<T> &p_ref) :
			Variant(static_cast<const Object *>(p_ref.ptr())) {}

	Type get_type() const;
	// Whether the engine converts a value of type p_from to p_to when it calls a method.
	static bool can_convert_strict(Type p_from, Type p_to);

	operator bool() const;
	operator int32_t() const;
	operator int64_t() const;
	operator uint32_t() const;
	operator uint64_t() const;
	operator float() const;
	operator double() const;
	operator String() const;
	operator StringName() const;
	operator PackedByteArray() const;
	operator PackedStringArray() const;
	operator Dictionary() const;
	operator Array() const;
	// The library's wrapper of the object held (its own instance for one of its classes); null
	// for anything else.
	operator Object *() const;

	GDExtensionVariantPtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
