#pragma once

#include <godot_cpp/variant/char_string.hpp>

#include <gdextension/interface.h>

#include <cstdint>
#include <string>

namespace godot {

// The engine's string, held in its opaque storage; copies share the characters.
class String {
	alignas(8) uint8_t opaque[8] = {};

public:
	String();
	String(const char *p_utf8);
	String(const String &p_other);
	~String();
	String &operator=(const String &p_other);

	bool operator==(const String &p_other) const;
	bool operator!=(const String &p_other) const;
	bool operator==(const char *p_utf8) const;
	bool operator!=(const char *p_utf8) const;

	String operator+(const String &p_other) const;
	String operator+(const char *p_utf8) const;

	bool is_empty() const;
	bool begins_with(const char *p_utf8) const;
	CharString utf8() const;
	// The text after the last dot of the file name, without the dot; empty when there is none.
	String get_extension() const;
	String to_lower() const;

	GDExtensionStringPtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
