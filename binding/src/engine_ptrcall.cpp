/*
 * Finds engine methods by name and hash and performs pointer calls on class methods. A failed
 * lookup is reported once by the lookup itself and returned as null; callers that keep it in a
 * static then skip the call quietly each time.
 */
#include <godot_cpp/core/engine_ptrcall.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {
namespace internal {

GDExtensionMethodBindPtr get_method_bind(const char *p_class, const char *p_method, GDExtensionInt p_hash) {
	const StringName class_name(p_class);
	const StringName method_name(p_method);
	GDExtensionMethodBindPtr method_bind = gdextension_interface_classdb_get_method_bind(class_name._native_ptr(), method_name._native_ptr(), p_hash);
	if (!method_bind) {
		ERR_PRINT("Method bind was not found. Likely the engine method changed to an incompatible version.");
	}
	return method_bind;
}

GDExtensionPtrBuiltInMethod get_builtin_method(GDExtensionVariantType p_type, const char *p_method, GDExtensionInt p_hash) {
	const StringName method_name(p_method);
	GDExtensionPtrBuiltInMethod method = gdextension_interface_variant_get_ptr_builtin_method(p_type, method_name._native_ptr(), p_hash);
	if (!method) {
		ERR_PRINT("Method bind was not found. Likely the engine method changed to an incompatible version.");
	}
	// Built-in methods do not go through call_method_bind, so callers must test this pointer for
	// null themselves.
	return method;
}

void call_method_bind(GDExtensionMethodBindPtr p_method_bind, GodotObject *p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) {
	// With a null bind r_ret is left as it was, so callers preset it to the value they want to
	// return. p_instance is null for static methods.
	if (p_method_bind) {
		gdextension_interface_object_method_bind_ptrcall(p_method_bind, p_instance, p_args, r_ret);
	}
}

} // namespace internal
} // namespace godot
