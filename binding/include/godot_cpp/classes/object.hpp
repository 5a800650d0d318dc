#pragma once

#include <godot_cpp/classes/wrapped.hpp>

namespace godot {

class Variant;

class Object : public Wrapped {
	GDEXTENSION_CLASS(Object, Wrapped)

protected:
	static void _bind_methods() {}

public:
	// Attaches a script (a Ref<Script> as a Variant) to this object.
	void set_script(const Variant &p_script);

	// Each engine class registers the virtuals that T overrides (differently from B); Object has none.
	template <typename T, typename B>
	static void register_virtuals() {}
};

} // namespace godot
