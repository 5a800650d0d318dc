/*
 * Ties a C++ wrapper to its engine object. Constructing by class name creates the engine object
 * and attaches the wrapper to it, guided by two thread-local values set just before; constructing
 * from a pointer only stores it.
 */
#include <godot_cpp/classes/wrapped.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

thread_local const char *Wrapped::constructing_extension_class_name = nullptr;
thread_local const GDExtensionInstanceBindingCallbacks *Wrapped::constructing_binding_callbacks = nullptr;

Wrapped::Wrapped(const char *p_godot_class) {
	// Both values are taken and cleared before the engine is called, so that a wrapper constructed
	// on this thread meanwhile cannot pick them up.
	const char *extension_class = constructing_extension_class_name;
	const GDExtensionInstanceBindingCallbacks *callbacks = constructing_binding_callbacks;
	constructing_extension_class_name = nullptr;
	constructing_binding_callbacks = nullptr;

	const StringName godot_class(p_godot_class);
	_owner = internal::gdextension_interface_classdb_construct_object2(godot_class._native_ptr());
	// _owner stays null and nothing is attached.
	if (!_owner) {
		ERR_PRINT("The engine could not construct the object.");
		return;
	}
	if (extension_class) {
		const StringName name(extension_class);
		internal::gdextension_interface_object_set_instance(_owner, name._native_ptr(), this);
	}
	if (callbacks) {
		internal::gdextension_interface_object_set_instance_binding(_owner, internal::token, this, callbacks);
	}
}

Wrapped::Wrapped(GodotObject *p_godot_object) :
		_owner(p_godot_object) {}

GDExtensionBool Wrapped::_gde_binding_reference_callback(void *, void *, GDExtensionBool) {
	// True lets the engine free the object once its count reaches zero.
	return true;
}

void *Wrapped::_gde_extension_binding_create_callback(void *, void *) {
	return nullptr;
}

void Wrapped::_gde_extension_binding_free_callback(void *, void *, void *) {
}

} // namespace godot
