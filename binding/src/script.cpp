/*
 * Sets a script's source text and has the engine reload it; both calls go through method binds
 * kept after their first lookup.
 */
#include <godot_cpp/classes/script.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>

#include <cstdint>

namespace godot {

void Script::set_source_code(const String &p_source) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("Script", "set_source_code", 83702148);
	const GDExtensionConstTypePtr args[] = { p_source._native_ptr() };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

Error Script::reload(bool p_keep_state) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("Script", "reload", 1633102583);
	const uint8_t keep_state = p_keep_state ? 1 : 0;
	const GDExtensionConstTypePtr args[] = { &keep_state };
	// Enum results come back as 64-bit integers. Starting from FAILED means a call that writes
	// nothing is not reported as success.
	int64_t result = FAILED;
	internal::call_method_bind(method_bind, _owner, args, &result);
	return static_cast<Error>(result);
}

} // namespace godot
