#include "resource_format_loader_ogg_opus.h"

#include "audio_stream_ogg_opus.h"

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

namespace godot {

PackedStringArray ResourceFormatLoaderOggOpus::_get_recognized_extensions() const {
	PackedStringArray extensions;
	extensions.push_back("opus");
	return extensions;
}

bool ResourceFormatLoaderOggOpus::_handles_type(const StringName &p_type) const {
	if (p_type.is_empty()) {
		return true;
	}
	return p_type == StringName("AudioStream") || p_type == StringName("AudioStreamOggOpus");
}

String ResourceFormatLoaderOggOpus::_get_resource_type(const String &p_path) const {
	if (p_path.get_extension().to_lower() == "opus") {
		return "AudioStreamOggOpus";
	}
	return "";
}

// A failure is an error code, not nil: the engine counts a nil result as a successful load.
Variant ResourceFormatLoaderOggOpus::_load(const String &p_path, const String &, bool, int32_t) const {
	Ref<FileAccess> file = FileAccess::open(p_path, FileAccess::READ);
	if (file.is_null()) {
		UtilityFunctions::printerr("ResourceFormatLoaderOggOpus: cannot open ", p_path);
		return ERR_FILE_CANT_OPEN;
	}
	const PackedByteArray bytes = file->get_buffer(static_cast<int64_t>(file->get_length()));

	Ref<AudioStreamOggOpus> stream;
	stream.instantiate();
	stream->set_data(bytes);
	if (!stream->is_valid()) {
		UtilityFunctions::printerr("ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: ", p_path);
		return ERR_FILE_CORRUPT;
	}
	return stream;
}

void ResourceFormatLoaderOggOpus::_bind_methods() {
}

} // namespace godot
