/*
 * Reaches the engine's resource loader singleton and adds or removes format loaders on it. Callers
 * get the wrapper from get_singleton() and then pass loaders by reference, which object_argument()
 * turns into the form a ptrcall expects.
 */
#include <godot_cpp/classes/resource_loader.hpp>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <cstdint>

namespace godot {

// Looks the singleton up afresh on each call and returns null if the engine has none by that name;
// otherwise the object is registered with ClassDB before its wrapper is fetched.
ResourceLoader *ResourceLoader::get_singleton() {
	const StringName name("ResourceLoader");
	GodotObject *object = internal::gdextension_interface_global_get_singleton(name._native_ptr());
	if (!object) {
		return nullptr;
	}
	ClassDB::_register_engine_singleton(object);
	return internal::get_object_instance_binding<ResourceLoader>(object);
}

// An object argument travels as a pointer to the engine object's pointer.
static GodotObject *const *object_argument(const Ref<ResourceFormatLoader> &p_loader) {
	// The address points into the loader's wrapper, so the reference must stay alive during the
	// call. An empty reference becomes a null argument.
	return p_loader.is_valid() ? &p_loader->_owner : nullptr;
}

void ResourceLoader::add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("ResourceLoader", "add_resource_format_loader", 2896595483);
	const uint8_t at_front = p_at_front ? 1 : 0;
	const GDExtensionConstTypePtr args[] = { object_argument(p_format_loader), &at_front };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

void ResourceLoader::remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("ResourceLoader", "remove_resource_format_loader", 405397102);
	const GDExtensionConstTypePtr args[] = { object_argument(p_format_loader) };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

} // namespace godot
