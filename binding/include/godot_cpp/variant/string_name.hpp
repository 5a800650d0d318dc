/*
 * Wraps an engine name as eight opaque bytes, with equality against another name or plain C text.
 */
#pragma once

#include <gdextension/interface.h>

#include <cstdint>

namespace godot {

// The engine's interned name, held in its opaque storage.
class StringName {
	alignas(8) uint8_t opaque[8] = {};

public:
	StringName();
	StringName(const char *p_name, bool p_static = false);
	StringName(const StringName &p_other);
	~StringName();
	StringName &operator=(const StringName &p_other);

	bool operator==(const StringName &p_other) const;
	bool operator!=(const StringName &p_other) const;
	bool operator==(const char *p_name) const;
	bool operator!=(const char *p_name) const;

	bool is_empty() const;

	// Points into this object, so the pointer is good only while the name lives and stays where it
	// is.
	GDExtensionStringNamePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
