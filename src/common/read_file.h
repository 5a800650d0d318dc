#pragma once

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>

namespace godot {

// The whole file at p_path, read in one request; false, with r_bytes left alone, when it does not
// open.
inline bool read_file(const String &p_path, PackedByteArray &r_bytes) {
	const Ref<FileAccess> file = FileAccess::open(p_path, FileAccess::READ);
	if (file.is_null()) {
		return false;
	}
	r_bytes = file->get_buffer(static_cast<int64_t>(file->get_length()));
	return true;
}

} // namespace godot
