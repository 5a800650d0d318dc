#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <gdextension/interface.h>

#include <cstdint>
#include <type_traits>

namespace godot {

// How a value travels in a ptrcall, the engine's conventions: every integer as 64 bits, every
// float as a double, a bool as one byte, builtin types as their opaque storage, a Ref as the
// engine's Ref slot and a native struct pointer (AudioFrame *) as a pointer to that pointer.
// Result slots arrive constructed, so builtin results are assigned, not constructed.
template <typename T, typename = void>
struct PtrToArg;

template <>
struct PtrToArg<bool> {
	static bool convert(const void *p_ptr) { return *static_cast<const uint8_t *>(p_ptr) != 0; }
	static void encode(bool p_value, void *p_ptr) { *static_cast<uint8_t *>(p_ptr) = p_value ? 1 : 0; }
};

template <typename T>
struct PtrToArg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
	static T convert(const void *p_ptr) { return static_cast<T>(*static_cast<const int64_t *>(p_ptr)); }
	static void encode(T p_value, void *p_ptr) { *static_cast<int64_t *>(p_ptr) = static_cast<int64_t>(p_value); }
};

// An engine enum (Error) travels as its integer.
template <typename T>
struct PtrToArg<T, std::enable_if_t<std::is_enum_v<T>>> {
	static T convert(const void *p_ptr) { return static_cast<T>(*static_cast<const int64_t *>(p_ptr)); }
	static void encode(T p_value, void *p_ptr) { *static_cast<int64_t *>(p_ptr) = static_cast<int64_t>(p_value); }
};

template <typename T>
struct PtrToArg<T, std::enable_if_t<std::is_floating_point_v<T>>> {
	static T convert(const void *p_ptr) { return static_cast<T>(*static_cast<const double *>(p_ptr)); }
	static void encode(T p_value, void *p_ptr) { *static_cast<double *>(p_ptr) = static_cast<double>(p_value); }
};

template <typename T>
struct PtrToArg<T, std::enable_if_t<std::is_same_v<T, String> || std::is_same_v<T, StringName> || std::is_same_v<T, PackedByteArray> || std::is_same_v<T, PackedStringArray> || std::is_same_v<T, Dictionary> || std::is_same_v<T, Array> || std::is_same_v<T, TypedArray<Dictionary>> || std::is_same_v<T, TypedArray<String>> || std::is_same_v<T, Variant>>> {
	static T convert(const void *p_ptr) { return *static_cast<const T *>(p_ptr); }
	static void encode(const T &p_value, void *p_ptr) { *static_cast<T *>(p_ptr) = p_value; }
};

template <typename T>
struct PtrToArg<Ref<T>> {
	static Ref<T> convert(const void *p_ptr) {
		GodotObject *object = internal::gdextension_interface_ref_get_object(p_ptr);
		return Ref<T>(internal::get_object_instance_binding<T>(object));
	}
	// The engine's slot holds no object yet; it takes its own reference.
	static void encode(const Ref<T> &p_value, void *p_ptr) {
		if (p_value.is_valid()) {
			internal::gdextension_interface_ref_set_object(p_ptr, p_value->_owner);
		}
	}
};

template <typename T>
struct PtrToArg<T *, std::enable_if_t<!std::is_base_of_v<Wrapped, T>>> {
	static T *convert(const void *p_ptr) { return *static_cast<T *const *>(p_ptr); }
};

} // namespace godot
