// Value: a C++ holder of one engine Variant, as scripts and the engine pass values around.
// Objects inside a Value are held the way a Variant holds them (a RefCounted is referenced).
#pragma once

#include <gdextension/interface.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane_host {

class Object;

class Value {
public:
	// NIL .. ARRAY are the engine's Variant types; POINTER is a native pointer
	// argument of a virtual (AudioFrame *), which is no Variant.
	enum class Type {
		NIL,
		BOOL,
		INT,
		FLOAT,
		STRING,
		STRING_NAME,
		OBJECT,
		PACKED_BYTE_ARRAY,
		PACKED_STRING_ARRAY,
		DICTIONARY,
		ARRAY,
		POINTER,
	};

	Value();
	Value(bool p_value);
	Value(int p_value);
	Value(int64_t p_value);
	Value(unsigned int p_value);
	Value(uint64_t p_value);
	Value(double p_value);
	Value(const char *p_utf8);
	Value(const std::string &p_utf8);
	Value(const Object &p_object);
	Value(const std::vector<uint8_t> &p_bytes);
	Value(const std::vector<std::string> &p_strings);
	static Value string_name(const std::string &p_utf8);
	// A new Dictionary (entries in this order) and a new untyped Array.
	static Value dictionary(const std::vector<std::pair<Value, Value>> &p_entries);
	static Value array(const std::vector<Value> &p_items);
	static Value pointer(void *p_pointer);

	Value(const Value &p_other);
	Value(Value &&p_other) noexcept;
	Value &operator=(const Value &p_other);
	Value &operator=(Value &&p_other) noexcept;
	~Value();

	Type type() const;
	bool is_nil() const { return type() == Type::NIL; }
	// The engine's Variant type number (the pointer kind reports NIL).
	GDExtensionVariantType variant_type() const;

	// Readers; each fails loudly (an engine error record and a default) on the wrong type,
	// except that as_float accepts INT and as_string accepts STRING_NAME.
	bool as_bool() const;
	int64_t as_int() const;
	double as_float() const;
	std::string as_string() const;
	Object as_object() const;
	std::vector<uint8_t> as_bytes() const;
	std::vector<std::string> as_strings() const;
	// A Dictionary's entries in its order; an Array's elements and its element type (NIL untyped).
	std::vector<std::pair<Value, Value>> as_dictionary() const;
	std::vector<Value> as_array() const;
	GDExtensionVariantType array_element_type() const;
	// A Dictionary's value for a String or StringName key; nil when there is none.
	Value get(const std::string &p_key) const;
	void *as_pointer() const;

	// True when both are byte arrays whose engine storage is the same block (copy-on-write
	// copies share it until one side is written).
	bool shares_storage_with(const Value &p_other) const;

	// The engine's Variant::stringify of the value ("<null>", "1.5", "2.0", ...).
	std::string stringify() const;

	// The engine Variant inside (24 bytes), for passing to interface calls.
	GDExtensionVariantPtr variant_ptr() { return storage; }
	GDExtensionConstVariantPtr variant_ptr() const { return storage; }
	// Takes over an initialised engine Variant (the source is left nil).
	static Value from_variant(GDExtensionVariantPtr p_variant);

private:
	alignas(8) unsigned char storage[24];
	void *native_pointer = nullptr;
	bool is_pointer = false;
};

// For gtest's printing of values in failed assertions.
void PrintTo(const Value &p_value, std::ostream *p_os);

} // namespace corvane_host
