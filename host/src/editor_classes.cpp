// Models the editor's classes as an extension meets them at the editor level: Node's and EditorPlugin's virtuals,
// EditorInterface before the editor has made its file system, editor_add_plugin / editor_remove_plugin keeping
// the plugin classes for an EditorNode to create, and Engine::is_editor_hint, true only with the editor open (an
// editor build running the game enters the editor level too, where EditorInterface is not to be had):
// core/extension/gdextension.cpp (GDExtensionEditorPlugins), editor/editor_interface.cpp, scene/main/node.cpp,
// core/config/engine.cpp, main/main.cpp. The EditorNode, its plugins and what they do are the real
// editor's to test (tests/engine/editor).
#include "internal.h"

#include "corvane_host/editor.h"

#include <algorithm>

namespace corvane_host {
namespace internal {

// GDExtensionEditorPlugins::extension_classes: the plugins asked for before an EditorNode exists.
static std::vector<std::string> extension_classes;
static HostObject *editor_interface_object = nullptr;
static HostObject *engine_object = nullptr;

static void gde_editor_add_plugin(GDExtensionConstStringNamePtr p_class_name) {
	extension_classes.push_back(string_name_utf8_ptr(p_class_name));
}

static void gde_editor_remove_plugin(GDExtensionConstStringNamePtr p_class_name) {
	auto it = std::find(extension_classes.begin(), extension_classes.end(), string_name_utf8_ptr(p_class_name));
	if (it != extension_classes.end()) {
		extension_classes.erase(it);
	}
}

void register_editor_interface(InterfaceTable &r_table) {
	add_function(r_table, "editor_add_plugin", &gde_editor_add_plugin);
	add_function(r_table, "editor_remove_plugin", &gde_editor_remove_plugin);
}

void editor_reset() {
	extension_classes.clear();
}

HostObject *editor_interface_singleton() {
	return Engine::current()->options().run == Run::EDITOR ? editor_interface_object : nullptr;
}

HostObject *engine_singleton() {
	return engine_object;
}

void declare_editor_classes() {
	using Args = std::vector<Value>;
	ClassInfo &node = declare_engine_class("Node", "Object", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(node, "_enter_tree", 3218959716u, false, false, GDEXTENSION_VARIANT_TYPE_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(node, "_exit_tree", 3218959716u, false, false, GDEXTENSION_VARIANT_TYPE_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(node, "_process", 373806689u, false, false, GDEXTENSION_VARIANT_TYPE_NIL, false, { GDEXTENSION_VARIANT_TYPE_FLOAT }, [](HostObject *, const Args &) { return Value(); });
	declare_engine_class("EditorPlugin", "Node", [](const ClassInfo *c) { return new HostObject(c); });

	// From the editor level on; its file system comes with the EditorNode, which is not modelled.
	ClassInfo &editor_interface = declare_engine_class("EditorInterface", "Object", nullptr);
	declare_engine_method(editor_interface, "get_resource_filesystem", 780151678u, {}, GDEXTENSION_VARIANT_TYPE_OBJECT, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *, void *r_ret) { *reinterpret_cast<HostObject **>(r_ret) = nullptr; });
	editor_interface_object = new HostObject(find_class_info("EditorInterface"));
	mark_persistent(editor_interface_object);

	ClassInfo &engine = declare_engine_class("Engine", "Object", nullptr);
	declare_engine_method(engine, "is_editor_hint", 36873697u, {}, GDEXTENSION_VARIANT_TYPE_BOOL, {}, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *, const void *const *, void *r_ret) { *reinterpret_cast<uint8_t *>(r_ret) = Engine::current()->options().run == Run::EDITOR; });
	engine_object = new HostObject(find_class_info("Engine"));
	mark_persistent(engine_object);
}

} // namespace internal

namespace editor {

std::vector<std::string> plugin_classes() {
	return internal::extension_classes;
}

} // namespace editor

} // namespace corvane_host
