#pragma once

#include "read_file.h"

#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <string>

namespace godot {

// Whether the engine's ResourceFormatImporter answers for p_path: a res:// file whose .import
// file names an imported resource in its [remap] section ("Keep File" and a failed import name
// none). Read as the engine reads it: key=value lines, the first other section ends [remap].
inline bool is_imported(const String &p_path) {
	PackedByteArray bytes;
	if (!p_path.begins_with("res://") || !read_file(p_path + ".import", bytes) || bytes.is_empty()) {
		return false;
	}
	const std::string text(reinterpret_cast<const char *>(bytes.ptr()), static_cast<size_t>(bytes.size()));
	bool in_remap = false;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos) {
			end = text.size();
		}
		std::string line = text.substr(start, end - start);
		start = end + 1;
		const size_t first = line.find_first_not_of(" \t\r");
		if (first == std::string::npos) {
			continue;
		}
		line = line.substr(first);
		if (line[0] == '[') {
			if (in_remap) {
				return false;
			}
			in_remap = line.rfind("[remap]", 0) == 0;
			continue;
		}
		const size_t equals = line.find('=');
		if (!in_remap || equals == std::string::npos) {
			continue;
		}
		const std::string key = line.substr(0, line.find_last_not_of(" \t", equals - 1) + 1);
		if (key == "path" || key.rfind("path.", 0) == 0) {
			return true;
		}
	}
	return false;
}

} // namespace godot
