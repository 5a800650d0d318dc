/*
 * Gives access to the engine singleton through one static wrapper, whose _owner is looked up
 * afresh on each get_singleton call. Callers get null when the engine has no such object, so the
 * result needs a check before is_editor_hint is called on it.
 */
#include <godot_cpp/classes/engine.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <cstdint>

namespace godot {

Engine *Engine::get_singleton() {
	static Engine engine(static_cast<GodotObject *>(nullptr));
	const StringName name("Engine");
	engine._owner = internal::gdextension_interface_global_get_singleton(name._native_ptr());
	return engine._owner ? &engine : nullptr;
}

bool Engine::is_editor_hint() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("Engine", "is_editor_hint", 36873697);
	uint8_t result = 0;
	internal::call_method_bind(method_bind, _owner, nullptr, &result);
	return result != 0;
}

} // namespace godot
