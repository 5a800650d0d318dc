/*
 * Keeps the list of editor plugin classes this library has handed to the editor, so that those
 * still there can be withdrawn when the editor level shuts down. Adding and removing change the
 * list and the engine together, and a repeated add or unknown remove changes neither.
 */
#include <godot_cpp/classes/editor_plugin_registration.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <algorithm>

namespace godot {

std::vector<std::string> &EditorPlugins::plugin_classes() {
	// Built on first use, and holds its own copies of the names, so callers' strings need not
	// outlive the call.
	static std::vector<std::string> classes;
	return classes;
}

void EditorPlugins::add_plugin_class(const char *p_class_name) {
	std::vector<std::string> &classes = plugin_classes();
	if (std::find(classes.begin(), classes.end(), p_class_name) != classes.end()) {
		const std::string message = std::string("Editor plugin already registered: ") + p_class_name;
		ERR_PRINT(message.c_str());
		return;
	}
	classes.push_back(p_class_name);
	const StringName name(p_class_name);
	internal::gdextension_interface_editor_add_plugin(name._native_ptr());
}

void EditorPlugins::remove_plugin_class(const char *p_class_name) {
	std::vector<std::string> &classes = plugin_classes();
	const auto it = std::find(classes.begin(), classes.end(), p_class_name);
	if (it == classes.end()) {
		const std::string message = std::string("Editor plugin is not registered: ") + p_class_name;
		ERR_PRINT(message.c_str());
		return;
	}
	classes.erase(it);
	const StringName name(p_class_name);
	internal::gdextension_interface_editor_remove_plugin(name._native_ptr());
}

void EditorPlugins::deinitialize(GDExtensionInitializationLevel p_level) {
	if (p_level != GDEXTENSION_INITIALIZATION_EDITOR) {
		return;
	}
	// Withdraws what was not removed by name before; the list is cleared afterwards so a second
	// pass finds nothing to remove.
	for (const std::string &class_name : plugin_classes()) {
		const StringName name(class_name.c_str());
		internal::gdextension_interface_editor_remove_plugin(name._native_ptr());
	}
	plugin_classes().clear();
}

} // namespace godot
