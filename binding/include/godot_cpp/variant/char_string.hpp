#pragma once

#include <cstdint>
#include <string>

namespace godot {

// A String's text as UTF-8, as godot-cpp's String::utf8() hands it out.
class CharString {
	std::string text;

public:
	CharString() = default;
	explicit CharString(std::string p_text) :
			text(static_cast<std::string &&>(p_text)) {}

	const char *get_data() const { return text.c_str(); }
	int64_t length() const { return static_cast<int64_t>(text.size()); }
};

} // namespace godot
