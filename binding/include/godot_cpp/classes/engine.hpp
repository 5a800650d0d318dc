#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class Engine : public Object {
	GDEXTENSION_CLASS(Engine, Object)

public:
	// The engine's singleton. Its wrapper is no instance binding, as AudioServer's.
	static Engine *get_singleton();

	// True with the editor open; false in a game, also one an editor build runs (F5).
	bool is_editor_hint() const;
};

} // namespace godot
