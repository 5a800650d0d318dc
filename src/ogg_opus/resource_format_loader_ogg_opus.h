/*
 * Lets the engine load .opus files straight from their path as AudioStreamOggOpus resources.
 * Recognition goes by extension and requested type and turns down imported paths, so _load serves
 * the remaining files.
 */
#pragma once

#include <godot_cpp/classes/resource_format_loader.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class ResourceFormatLoaderOggOpus : public ResourceFormatLoader {
	GDCLASS(ResourceFormatLoaderOggOpus, ResourceFormatLoader)

protected:
	static void _bind_methods();

public:
	PackedStringArray _get_recognized_extensions() const override;
	bool _handles_type(const StringName &p_type) const override;
	bool _recognize_path(const String &p_path, const StringName &p_type) const override;
	String _get_resource_type(const String &p_path) const override;
	// Only p_path affects the result, which is either the stream or an error code.
	Variant _load(const String &p_path, const String &p_original_path, bool p_use_sub_threads, int32_t p_cache_mode) const override;
};

} // namespace godot
