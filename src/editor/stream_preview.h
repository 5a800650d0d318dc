#pragma once

#include <godot_cpp/classes/editor_inspector_plugin.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

// The inspector's preview of both streams is GDScript (stream_preview.gd), as the engine's own
// inspector UI reads best in it. Its source is built into the library the editor loads, not
// shipped as a file, so that no exported game carries it; the build registers it through this.
struct StreamPreviewSource {
	explicit StreamPreviewSource(const char *p_source);
};

// The preview's inspector plugin; null where the library holds no source (the release template)
// or the engine has no GDScript.
Ref<EditorInspectorPlugin> make_stream_preview();

} // namespace godot
