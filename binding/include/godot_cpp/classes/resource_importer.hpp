/*
 * Wraps the engine's importer base class and names its import orders, lower numbers running first.
 */
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class ResourceImporter : public RefCounted {
	GDEXTENSION_CLASS(ResourceImporter, RefCounted)

public:
	enum ImportOrder {
		IMPORT_ORDER_DEFAULT = 0,
		IMPORT_ORDER_SCENE = 100,
	};
};

} // namespace godot
