/*
 * Asks the engine object to announce its change, through a method bind looked up once and kept.
 */
#include <godot_cpp/classes/resource.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>

namespace godot {

void Resource::emit_changed() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("Resource", "emit_changed", 3218959716);
	internal::call_method_bind(method_bind, _owner, nullptr, nullptr);
}

} // namespace godot
