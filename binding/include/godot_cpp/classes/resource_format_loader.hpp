/*
 * Base for loaders written in this library and called by the engine. A subclass overrides some of
 * the virtuals, and registering it with ClassDB runs register_virtuals, which offers just those
 * overrides to the engine. The bodies here are C++ fallbacks that are not offered themselves.
 */
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <type_traits>

namespace godot {

class ResourceFormatLoader : public RefCounted {
	GDEXTENSION_CLASS(ResourceFormatLoader, RefCounted)

public:
	enum CacheMode {
		CACHE_MODE_IGNORE = 0,
		CACHE_MODE_REUSE = 1,
		CACHE_MODE_REPLACE = 2,
		CACHE_MODE_IGNORE_DEEP = 3,
		CACHE_MODE_REPLACE_DEEP = 4,
	};

	virtual PackedStringArray _get_recognized_extensions() const { return PackedStringArray(); }
	virtual bool _handles_type(const StringName &) const { return false; }
	virtual bool _recognize_path(const String &, const StringName &) const { return false; }
	virtual String _get_resource_type(const String &) const { return String(); }
	virtual bool _exists(const String &) const { return false; }
	// Returns the loaded resource, or an Error code on failure; the int32_t carries a CacheMode
	// value.
	virtual Variant _load(const String &, const String &, bool, int32_t) const { return Variant(); }

	// The type of &T::_load names the class that declares the method, so it differs from &B::_load
	// just when T declares its own. The overrides must be public in T, because their addresses are
	// taken from here.
	template <typename T, typename B>
	static void register_virtuals() {
		RefCounted::register_virtuals<T, B>();
		if constexpr (!std::is_same_v<decltype(&B::_get_recognized_extensions), decltype(&T::_get_recognized_extensions)>) {
			BIND_VIRTUAL_METHOD(T, _get_recognized_extensions, 1139954409);
		}
		if constexpr (!std::is_same_v<decltype(&B::_handles_type), decltype(&T::_handles_type)>) {
			BIND_VIRTUAL_METHOD(T, _handles_type, 2619796661);
		}
		if constexpr (!std::is_same_v<decltype(&B::_recognize_path), decltype(&T::_recognize_path)>) {
			BIND_VIRTUAL_METHOD(T, _recognize_path, 2594487047);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_resource_type), decltype(&T::_get_resource_type)>) {
			BIND_VIRTUAL_METHOD(T, _get_resource_type, 3135753539);
		}
		if constexpr (!std::is_same_v<decltype(&B::_exists), decltype(&T::_exists)>) {
			BIND_VIRTUAL_METHOD(T, _exists, 3927539163);
		}
		if constexpr (!std::is_same_v<decltype(&B::_load), decltype(&T::_load)>) {
			BIND_VIRTUAL_METHOD(T, _load, 2885906527);
		}
	}
};

} // namespace godot
