#pragma once

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

template <typename T>
class TypedArray;

// The engine's TypedArray<Dictionary>: an Array whose elements must be dictionaries.
template <>
class TypedArray<Dictionary> : public Array {
public:
	TypedArray() { set_typed(GDEXTENSION_VARIANT_TYPE_DICTIONARY); }
};

// The engine's TypedArray<String>.
template <>
class TypedArray<String> : public Array {
public:
	TypedArray() { set_typed(GDEXTENSION_VARIANT_TYPE_STRING); }
};

} // namespace godot
