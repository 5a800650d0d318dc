#pragma once

#include <godot_cpp/classes/wrapped.hpp>

#include <gdextension/interface.h>

namespace godot {
namespace internal {

// Engine methods are looked up once, by the caller keeping the result in a static; a method the
// engine lacks is reported then and comes back null.
GDExtensionMethodBindPtr get_method_bind(const char *p_class, const char *p_method, GDExtensionInt p_hash);
GDExtensionPtrBuiltInMethod get_builtin_method(GDExtensionVariantType p_type, const char *p_method, GDExtensionInt p_hash);

// ptrcall of an engine method; does nothing for a method the engine lacks.
void call_method_bind(GDExtensionMethodBindPtr p_method_bind, GodotObject *p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret);

} // namespace internal
} // namespace godot
