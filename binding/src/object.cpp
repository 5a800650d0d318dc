/*
 * Hands a Variant holding the script to the engine object behind this wrapper, by address, through
 * a method bind looked up once and kept.
 */
#include <godot_cpp/classes/object.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

void Object::set_script(const Variant &p_script) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("Object", "set_script", 1114965689);
	const GDExtensionConstTypePtr args[] = { p_script._native_ptr() };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

} // namespace godot
