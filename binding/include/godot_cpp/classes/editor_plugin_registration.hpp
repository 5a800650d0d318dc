#pragma once

#include <gdextension/interface.h>

#include <string>
#include <vector>

namespace godot {

// The library's editor plugins: the editor creates each class's instance itself, adds it to its
// tree and frees it when it quits.
class EditorPlugins {
	static std::vector<std::string> &plugin_classes();

public:
	static void add_plugin_class(const char *p_class_name);
	static void remove_plugin_class(const char *p_class_name);
	// Leaving the editor level removes the plugins still added.
	static void deinitialize(GDExtensionInitializationLevel p_level);

	template <typename T>
	static void add_by_type() {
		add_plugin_class(T::_gde_class_name());
	}
	template <typename T>
	static void remove_by_type() {
		remove_plugin_class(T::_gde_class_name());
	}
};

} // namespace godot
