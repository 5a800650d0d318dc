/*
 * Builds the preview's inspector plugin from GDScript text compiled at run time, and returns null
 * when a step on the way fails.
 */
#include "stream_preview.h"

#include <godot_cpp/classes/gd_script.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Null before any constructor runs, so a static StreamPreviewSource elsewhere may set it in any
// order. Only the pointer is kept: the text must outlive it.
static const char *preview_source = nullptr;

StreamPreviewSource::StreamPreviewSource(const char *p_source) {
	preview_source = p_source;
}

Ref<EditorInspectorPlugin> make_stream_preview() {
	const StringName gdscript("GDScript");
	if (!preview_source || !internal::gdextension_interface_classdb_get_class_tag(gdscript._native_ptr())) {
		return Ref<EditorInspectorPlugin>();
	}
	Ref<GDScript> script;
	script.instantiate();
	script->set_source_code(String(preview_source));
	if (script->reload() != OK) {
		return Ref<EditorInspectorPlugin>();
	}
	Ref<EditorInspectorPlugin> plugin;
	plugin.instantiate();
	plugin->set_script(Variant(script));
	return plugin;
}

} // namespace godot
