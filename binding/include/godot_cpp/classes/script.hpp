#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/string.hpp>

namespace godot {

class Script : public Resource {
	GDEXTENSION_CLASS(Script, Resource)

public:
	void set_source_code(const String &p_source);
	// Compiles the source; the engine prints what is wrong with it.
	Error reload(bool p_keep_state = false);
};

} // namespace godot
