#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class RefCounted : public Object {
	GDEXTENSION_CLASS(RefCounted, Object)

public:
	// The engine's counting: init_ref takes the first reference of a new object (the count
	// starts at one), unreference reports whether the count reached zero.
	bool init_ref();
	bool reference();
	bool unreference();
};

} // namespace godot
