#pragma once

#include <godot_cpp/classes/editor_file_system.hpp>
#include <godot_cpp/classes/object.hpp>

namespace godot {

class EditorInterface : public Object {
	GDEXTENSION_CLASS(EditorInterface, Object)

public:
	// The editor's singleton; null outside the editor. It exists from the editor level on, before
	// the editor itself is made.
	static EditorInterface *get_singleton();

	// Null until the editor has made its file system.
	EditorFileSystem *get_resource_filesystem();
};

} // namespace godot
