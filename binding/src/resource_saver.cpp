/*
 * Reaches the engine's resource saver singleton and saves resources through it, turning the
 * engine's integer answer back into an Error.
 */
#include <godot_cpp/classes/resource_saver.hpp>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

ResourceSaver *ResourceSaver::get_singleton() {
	const StringName name("ResourceSaver");
	GodotObject *object = internal::gdextension_interface_global_get_singleton(name._native_ptr());
	if (!object) {
		return nullptr;
	}
	ClassDB::_register_engine_singleton(object);
	return internal::get_object_instance_binding<ResourceSaver>(object);
}

Error ResourceSaver::save(const Ref<Resource> &p_resource, const String &p_path, uint32_t p_flags) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("ResourceSaver", "save", 2983274697);
	// Points at the wrapper's own _owner field; an empty reference is passed as null.
	GodotObject *const *resource = p_resource.is_valid() ? &p_resource->_owner : nullptr;
	// A ptrcall reads integers as 64 bits, so the 32-bit flags are widened before their address is
	// taken.
	const int64_t flags = p_flags;
	const GDExtensionConstTypePtr args[] = { resource, p_path._native_ptr(), &flags };
	// Reports failure if the call writes no result.
	int64_t result = FAILED;
	internal::call_method_bind(method_bind, _owner, args, &result);
	return static_cast<Error>(result);
}

} // namespace godot
