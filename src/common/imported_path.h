#pragma once

#include "read_file.h"

#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <string>

namespace godot {

// Whether the engine's ResourceFormatImporter answers for p_path: a res:// file whose .import
// file names an imported resource and its type in [remap] ("Keep File" and a failed import name
// no resource). Read as the engine reads it: key=value lines, the first other section ends [remap].
inline bool is_imported(const String &p_path) {
	PackedByteArray bytes;
	if (!p_path.begins_with("res://") || !read_file(p_path + String(".import"), bytes) || bytes.is_empty()) {
		return false;
	}
	const std::string text(reinterpret_cast<const char *>(bytes.ptr()), static_cast<size_t>(bytes.size()));
	bool in_remap = false;
	bool has_path = false;
	bool has_type = false;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos) {
			end = text.size();
		}
		const std::string line = text.substr(start, end - start);
		start = end + 1;
		const size_t first = line.find_first_not_of(" \t\r");
		if (first == std::string::npos) {
			continue;
		}
		if (line[first] == '[') {
			if (in_remap) {
				break;
			}
			in_remap = line.compare(first, 7, "[remap]") == 0;
			continue;
		}
		const size_t equals = line.find('=', first);
		if (!in_remap || equals == std::string::npos) {
			continue;
		}
		const size_t last = line.find_last_not_of(" \t", equals - 1);
		const std::string key = last == std::string::npos || last < first ? std::string() : line.substr(first, last + 1 - first);
		has_path = has_path || key == "path" || key.rfind("path.", 0) == 0;
		has_type = has_type || key == "type";
	}
	return has_path && has_type;
}

} // namespace godot
