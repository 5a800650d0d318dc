#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>

namespace godot {

class ResourceSaver : public Object {
	GDEXTENSION_CLASS(ResourceSaver, Object)

public:
	enum SaverFlags : uint32_t {
		FLAG_NONE = 0,
	};

	// The engine's singleton; null if the engine has none.
	static ResourceSaver *get_singleton();

	// The saver is picked by the path's extension among those that take the resource's class.
	Error save(const Ref<Resource> &p_resource, const String &p_path = String(), uint32_t p_flags = FLAG_NONE);
};

} // namespace godot
