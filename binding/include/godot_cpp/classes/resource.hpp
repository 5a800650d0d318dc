#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class Resource : public RefCounted {
	GDEXTENSION_CLASS(Resource, RefCounted)

public:
	// Emits the resource's `changed` signal.
	void emit_changed();
};

} // namespace godot
