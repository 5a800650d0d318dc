// Models the editor's side of an extension's editor plugins: editor_add_plugin / editor_remove_plugin, the class names
// kept until the EditorNode exists, which then creates each plugin and adds it to its tree (_enter_tree), and frees
// them when the main loop goes, before the editor level is left: core/extension/gdextension.cpp
// (GDExtensionEditorPlugins), editor/editor_node.cpp, scene/main/node.cpp, editor/plugins/editor_plugin.cpp.
#include "internal.h"

#include "corvane_host/editor.h"

#include <algorithm>

namespace corvane_host {
namespace internal {

// GDExtensionEditorPlugins::extension_classes: what was added before the EditorNode was there.
static std::vector<std::string> extension_classes;
// The EditorNode: its hooks are set while it exists; its plugins in the order added.
static bool editor_node = false;
static bool exiting = false;
static std::vector<std::pair<std::string, HostObject *>> plugins;

static bool is_parent_class(const ClassInfo *p_class, const std::string &p_parent) {
	for (const ClassInfo *c = p_class; c; c = c->parent) {
		if (c->record.name == p_parent) {
			return true;
		}
	}
	return false;
}

// EditorNode::add_extension_editor_plugin, then add_editor_plugin: the plugin becomes the EditorNode's child.
static void add_extension_editor_plugin(const std::string &p_class) {
	const ClassInfo *c = find_class_info(p_class);
	if (!c) {
		engine_error("No such editor plugin registered: " + p_class);
		return;
	}
	if (!is_parent_class(c, "EditorPlugin")) {
		engine_error("Class is not an editor plugin: " + p_class);
		return;
	}
	for (const auto &p : plugins) {
		if (p.first == p_class) {
			engine_error("Editor plugin already added for class: " + p_class);
			return;
		}
	}
	HostObject *plugin = instantiate(p_class, true);
	if (!plugin) {
		return;
	}
	plugins.push_back({ p_class, plugin });
	call_virtual(plugin, "_enter_tree", {});
}

// Node::_propagate_exit_tree, then memdelete.
static void free_plugin(HostObject *p_plugin) {
	call_virtual(p_plugin, "_exit_tree", {});
	object_delete(p_plugin);
}

static void gde_editor_add_plugin(GDExtensionConstStringNamePtr p_class_name) {
	const std::string name = string_name_utf8_ptr(p_class_name);
	if (editor_node) {
		add_extension_editor_plugin(name);
	} else {
		extension_classes.push_back(name);
	}
}

// EditorNode::remove_extension_editor_plugin does nothing once the editor is exiting.
static void gde_editor_remove_plugin(GDExtensionConstStringNamePtr p_class_name) {
	const std::string name = string_name_utf8_ptr(p_class_name);
	if (!editor_node) {
		auto it = std::find(extension_classes.begin(), extension_classes.end(), name);
		if (it != extension_classes.end()) {
			extension_classes.erase(it);
		}
		return;
	}
	if (exiting) {
		return;
	}
	for (auto it = plugins.begin(); it != plugins.end(); ++it) {
		if (it->first == name) {
			HostObject *plugin = it->second;
			plugins.erase(it);
			free_plugin(plugin);
			return;
		}
	}
	engine_error("No editor plugin added for class: " + name);
}

void register_editor_interface(InterfaceTable &r_table) {
	add_function(r_table, "editor_add_plugin", &gde_editor_add_plugin);
	add_function(r_table, "editor_remove_plugin", &gde_editor_remove_plugin);
}

void editor_node_start() {
	editor_node = true;
	exiting = false;
	const std::vector<std::string> names = extension_classes;
	for (const std::string &name : names) {
		add_extension_editor_plugin(name);
	}
}

// The tree's children leave it last first.
void editor_node_finish() {
	if (!editor_node) {
		return;
	}
	exiting = true;
	while (!plugins.empty()) {
		HostObject *plugin = plugins.back().second;
		plugins.pop_back();
		free_plugin(plugin);
	}
	editor_node = false;
	exiting = false;
}

void editor_reset() {
	extension_classes.clear();
	plugins.clear();
	editor_node = false;
	exiting = false;
}

static HostObject *arg_object(const void *p_arg) {
	return p_arg ? *reinterpret_cast<HostObject *const *>(p_arg) : nullptr;
}

static HostObject *editor_interface_object = nullptr;

HostObject *editor_interface_singleton() {
	return editor_interface_object;
}

void declare_editor_classes() {
	using Args = std::vector<Value>;
	ClassInfo &node = declare_engine_class("Node", "Object", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(node, "_enter_tree", 3218959716u, false, false, GDEXTENSION_VARIANT_TYPE_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(node, "_exit_tree", 3218959716u, false, false, GDEXTENSION_VARIANT_TYPE_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	// Frames are not modelled: processing is never on, so _process is never called.
	declare_engine_virtual(node, "_process", 373806689u, false, false, GDEXTENSION_VARIANT_TYPE_NIL, false, { GDEXTENSION_VARIANT_TYPE_FLOAT }, [](HostObject *, const Args &) { return Value(); });
	declare_engine_method(node, "set_process", 2586408642u, {}, GDEXTENSION_VARIANT_TYPE_NIL, { { "enable", GDEXTENSION_VARIANT_TYPE_BOOL } }, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *, void *) {});

	// EditorInterface, from the editor level on; its file system, made with the EditorNode, is not
	// modelled: the stand-in's editor is always one whose first scan has not begun.
	ClassInfo &editor_interface = declare_engine_class("EditorInterface", "Object", nullptr);
	declare_engine_method(editor_interface, "get_resource_filesystem", 780151678u, {}, GDEXTENSION_VARIANT_TYPE_OBJECT, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *, void *r_ret) { *reinterpret_cast<HostObject **>(r_ret) = nullptr; });
	editor_interface_object = new HostObject(find_class_info("EditorInterface"));
	mark_persistent(editor_interface_object);

	ClassInfo &plugin = declare_engine_class("EditorPlugin", "Node", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_method(plugin, "add_import_plugin", 3113975762u, {}, GDEXTENSION_VARIANT_TYPE_NIL,
			{ { "importer", GDEXTENSION_VARIANT_TYPE_OBJECT }, { "first_priority", GDEXTENSION_VARIANT_TYPE_BOOL } }, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *) {
				add_importer(arg_object(p_args[0]), *reinterpret_cast<const uint8_t *>(p_args[1]) != 0);
			});
	declare_engine_method(plugin, "remove_import_plugin", 2312482773u, {}, GDEXTENSION_VARIANT_TYPE_NIL,
			{ { "importer", GDEXTENSION_VARIANT_TYPE_OBJECT } }, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *) { remove_importer(arg_object(p_args[0])); });
}

} // namespace internal

namespace editor {

bool is_running() {
	return internal::editor_node;
}

std::vector<Object> plugins() {
	std::vector<Object> out;
	for (const auto &p : internal::plugins) {
		out.emplace_back(p.second);
	}
	return out;
}

std::vector<Object> importers() {
	std::vector<Object> out;
	for (internal::HostObject *importer : internal::importer_list()) {
		out.emplace_back(importer);
	}
	return out;
}

std::string import_base_path(const std::string &p_path) {
	return internal::import_base_path(p_path);
}

} // namespace editor

} // namespace corvane_host
