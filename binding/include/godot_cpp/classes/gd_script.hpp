/*
 * Lets this library create GDScript objects; source and compilation come from Script.
 */
#pragma once

#include <godot_cpp/classes/script.hpp>

namespace godot {

class GDScript : public Script {
	GDEXTENSION_CLASS(GDScript, Script)
};

} // namespace godot
