#pragma once

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>

#include <string>

namespace godot {

// OpusTags and VORBIS_COMMENT entries are "FIELD=value"; the engine's streams key them by the
// lower-cased field and warn about an entry without '='.
inline void add_comment_tag(Dictionary &r_tags, const std::string &p_comment, const char *p_format) {
	const size_t equals = p_comment.find('=');
	if (equals == std::string::npos) {
		const std::string message = std::string("Invalid comment in ") + p_format + " data, should contain '=': \"" + p_comment + "\".";
		WARN_PRINT(message.c_str());
		return;
	}
	r_tags[String(p_comment.substr(0, equals).c_str()).to_lower()] = String(p_comment.substr(equals + 1).c_str());
}

} // namespace godot
