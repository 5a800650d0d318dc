#pragma once

#include <godot_cpp/classes/editor_file_system_directory.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

namespace godot {

class EditorFileSystem : public Node {
	GDEXTENSION_CLASS(EditorFileSystem, Node)

public:
	// Null before the editor's first scan has built it.
	EditorFileSystemDirectory *get_filesystem();
	// True from the editor's start until its first scan and import are done, and during any scan.
	bool is_scanning() const;
	void reimport_files(const PackedStringArray &p_files);
};

} // namespace godot
