#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>

namespace godot {

// One folder of the editor's file system; the editor owns it and frees it on its next scan.
class EditorFileSystemDirectory : public Object {
	GDEXTENSION_CLASS(EditorFileSystemDirectory, Object)

public:
	int32_t get_subdir_count() const;
	EditorFileSystemDirectory *get_subdir(int32_t p_idx);
	int32_t get_file_count() const;
	String get_file_path(int32_t p_idx) const;
};

} // namespace godot
