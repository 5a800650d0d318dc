/*
 * Adds importers and inspector plugins to an editor plugin and takes them off again, by pointer
 * calls on the engine object in _owner. The methods share object_argument, which turns a Ref into
 * the form the engine expects for an object argument. None of them has a result, so a null result
 * slot is passed.
 */
#include <godot_cpp/classes/editor_plugin.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>

#include <cstdint>

namespace godot {

// An object argument travels as a pointer to the engine object's pointer.
template <typename T>
static GodotObject *const *object_argument(const Ref<T> &p_object) {
	// An empty Ref gives a null argument instead of being dereferenced. Otherwise the address lies
	// inside the wrapper, which the caller's Ref keeps alive for the length of the call.
	return p_object.is_valid() ? &p_object->_owner : nullptr;
}

void EditorPlugin::add_import_plugin(const Ref<EditorImportPlugin> &p_importer, bool p_first_priority) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorPlugin", "add_import_plugin", 3113975762);
	// The engine reads a bool argument as one byte, so the flag is stored as an exact 0 or 1 whose
	// address can be passed.
	const uint8_t first_priority = p_first_priority ? 1 : 0;
	const GDExtensionConstTypePtr args[] = { object_argument(p_importer), &first_priority };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

void EditorPlugin::remove_import_plugin(const Ref<EditorImportPlugin> &p_importer) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorPlugin", "remove_import_plugin", 2312482773);
	const GDExtensionConstTypePtr args[] = { object_argument(p_importer) };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

void EditorPlugin::add_inspector_plugin(const Ref<EditorInspectorPlugin> &p_plugin) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorPlugin", "add_inspector_plugin", 546395733);
	const GDExtensionConstTypePtr args[] = { object_argument(p_plugin) };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

void EditorPlugin::remove_inspector_plugin(const Ref<EditorInspectorPlugin> &p_plugin) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorPlugin", "remove_inspector_plugin", 546395733);
	const GDExtensionConstTypePtr args[] = { object_argument(p_plugin) };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

} // namespace godot
