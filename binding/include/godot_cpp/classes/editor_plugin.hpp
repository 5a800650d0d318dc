/*
 * Lets a plugin node hand importers and inspector plugins to the editor and take them back; each
 * remove must get the same object that was added, so the plugin keeps its Ref.
 */
#pragma once

#include <godot_cpp/classes/editor_import_plugin.hpp>
#include <godot_cpp/classes/editor_inspector_plugin.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

class EditorPlugin : public Node {
	GDEXTENSION_CLASS(EditorPlugin, Node)

public:
	void add_import_plugin(const Ref<EditorImportPlugin> &p_importer, bool p_first_priority = false);
	void remove_import_plugin(const Ref<EditorImportPlugin> &p_importer);
	void add_inspector_plugin(const Ref<EditorInspectorPlugin> &p_plugin);
	void remove_inspector_plugin(const Ref<EditorInspectorPlugin> &p_plugin);
};

} // namespace godot
