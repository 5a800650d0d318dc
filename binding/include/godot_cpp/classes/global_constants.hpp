#pragma once

#include <cstdint>

namespace godot {

// The engine's numbering of the property hints and usage flags this library uses.
enum PropertyHint : uint32_t {
	PROPERTY_HINT_NONE = 0,
	PROPERTY_HINT_RANGE = 1,
};

enum PropertyUsageFlags : uint32_t {
	PROPERTY_USAGE_NONE = 0,
	PROPERTY_USAGE_STORAGE = 2,
	PROPERTY_USAGE_EDITOR = 4,
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR,
};

} // namespace godot
