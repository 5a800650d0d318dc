#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

// Made here only to carry the preview's script, which answers the engine's virtuals.
class EditorInspectorPlugin : public RefCounted {
	GDEXTENSION_CLASS(EditorInspectorPlugin, RefCounted)
};

} // namespace godot
