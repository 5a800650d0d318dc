#include "resource_format_loader_ogg_opus.h"

#include "audio_stream_ogg_opus.h"
#include "common/imported_path.h"

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

PackedStringArray ResourceFormatLoaderOggOpus::_get_recognized_extensions() const {
	PackedStringArray extensions;
	extensions.push_back("opus");
	return extensions;
}

// An empty type is taken as any type here; the engine itself never asks with one.
bool ResourceFormatLoaderOggOpus::_handles_type(const StringName &p_type) const {
	return p_type.is_empty() || p_type == StringName("AudioStream") || p_type == StringName("AudioStreamOggOpus");
}

// The engine's recognition by extension and type, except for a file the editor imported: that
// one is ResourceFormatImporter's (behind this loader), which gives the stream with the
// Import dock's settings, also in an exported game that has no source file.
bool ResourceFormatLoaderOggOpus::_recognize_path(const String &p_path, const StringName &p_type) const {
	if (p_path.get_extension().to_lower() != "opus" || (!p_type.is_empty() && !_handles_type(p_type))) {
		return false;
	}
	return !is_imported(p_path);
}

String ResourceFormatLoaderOggOpus::_get_resource_type(const String &p_path) const {
	if (p_path.get_extension().to_lower() == "opus") {
		return "AudioStreamOggOpus";
	}
	return String();
}

// A failure is an error code, not nil: the engine counts a nil result as a successful load.
Variant ResourceFormatLoaderOggOpus::_load(const String &p_path, const String &, bool, int32_t) const {
	Error error = OK;
	const Ref<AudioStreamOggOpus> stream = AudioStreamOggOpus::load_file(p_path, &error);
	if (stream.is_null()) {
		return error;
	}
	return stream;
}

void ResourceFormatLoaderOggOpus::_bind_methods() {
}

} // namespace godot
