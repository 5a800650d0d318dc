/*
 * Three reference-count calls share one path: each keeps its own method bind and passes it with
 * the owner to call_bool, which decodes the engine's answer.
 */
#include <godot_cpp/classes/ref_counted.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>

#include <cstdint>

namespace godot {

static bool call_bool(GDExtensionMethodBindPtr p_method_bind, GodotObject *p_owner) {
	// The engine writes a boolean return as one byte, hence no bool here. Starting at 0 gives
	// false if nothing is written.
	uint8_t result = 0;
	internal::call_method_bind(p_method_bind, p_owner, nullptr, &result);
	return result != 0;
}

bool RefCounted::init_ref() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("RefCounted", "init_ref", 2240911060);
	return call_bool(method_bind, _owner);
}

bool RefCounted::reference() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("RefCounted", "reference", 2240911060);
	return call_bool(method_bind, _owner);
}

bool RefCounted::unreference() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("RefCounted", "unreference", 2240911060);
	return call_bool(method_bind, _owner);
}

} // namespace godot
