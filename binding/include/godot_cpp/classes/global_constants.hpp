#pragma once

#include <cstdint>

namespace godot {

// The engine's error codes this library returns (a loader's _load, an importer's _import) or reads.
enum Error {
	OK = 0,
	FAILED = 1,
	ERR_FILE_CANT_OPEN = 12,
	ERR_FILE_UNRECOGNIZED = 15,
	ERR_FILE_CORRUPT = 16,
	ERR_CANT_OPEN = 19,
	ERR_CANT_CREATE = 20,
};

// The engine's numbering of the property hints and usage flags this library uses.
enum PropertyHint : uint32_t {
	PROPERTY_HINT_NONE = 0,
	PROPERTY_HINT_RANGE = 1,
	PROPERTY_HINT_ENUM = 2,
};

enum PropertyUsageFlags : uint32_t {
	PROPERTY_USAGE_NONE = 0,
	PROPERTY_USAGE_STORAGE = 2,
	PROPERTY_USAGE_EDITOR = 4,
	PROPERTY_USAGE_CHECKABLE = 8,
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR,
	PROPERTY_USAGE_NO_EDITOR = PROPERTY_USAGE_STORAGE,
};

} // namespace godot
