#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource_format_loader.hpp>

namespace godot {

class ResourceLoader : public Object {
	GDEXTENSION_CLASS(ResourceLoader, Object)

public:
	// The engine's singleton; null if the engine has none.
	static ResourceLoader *get_singleton();

	void add_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader, bool p_at_front = false);
	void remove_resource_format_loader(const Ref<ResourceFormatLoader> &p_format_loader);
};

} // namespace godot
