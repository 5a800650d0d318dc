#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <gdextension/interface.h>

#include <cstdint>
#include <type_traits>

namespace godot {

// What the engine is told about a method's argument or result type: its Variant type and how
// wide the value is inside the engine.
template <typename T, typename = void>
struct GetTypeInfo;

template <GDExtensionVariantType t_type, GDExtensionClassMethodArgumentMetadata t_metadata = GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE>
struct TypeInfoOf {
	static constexpr GDExtensionVariantType VARIANT_TYPE = t_type;
	static constexpr GDExtensionClassMethodArgumentMetadata METADATA = t_metadata;
	static const char *class_name() { return ""; }
};

template <>
struct GetTypeInfo<void> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_NIL> {};
template <>
struct GetTypeInfo<bool> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_BOOL> {};
template <>
struct GetTypeInfo<int32_t> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_INT, GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT32> {};
template <>
struct GetTypeInfo<int64_t> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_INT, GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT64> {};
template <>
struct GetTypeInfo<uint32_t> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_INT, GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_UINT32> {};
template <>
struct GetTypeInfo<uint64_t> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_INT, GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_UINT64> {};
template <>
struct GetTypeInfo<float> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_FLOAT, GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_FLOAT> {};
template <>
struct GetTypeInfo<double> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_FLOAT, GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE> {};
template <>
struct GetTypeInfo<String> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_STRING> {};
template <>
struct GetTypeInfo<StringName> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_STRING_NAME> {};
template <>
struct GetTypeInfo<PackedByteArray> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY> {};
template <>
struct GetTypeInfo<PackedStringArray> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY> {};
template <>
struct GetTypeInfo<Dictionary> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_DICTIONARY> {};
template <>
struct GetTypeInfo<Array> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_ARRAY> {};
template <>
struct GetTypeInfo<TypedArray<Dictionary>> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_ARRAY> {};
template <>
struct GetTypeInfo<TypedArray<String>> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_ARRAY> {};
// An object result names its class, as the engine's method info does.
template <typename T>
struct GetTypeInfo<Ref<T>> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_OBJECT> {
	static const char *class_name() { return T::_gde_class_name(); }
};
// A Variant argument or result is of any type; the engine calls that NIL (with NIL_IS_VARIANT usage).
template <>
struct GetTypeInfo<Variant> : TypeInfoOf<GDEXTENSION_VARIANT_TYPE_NIL> {};

} // namespace godot
