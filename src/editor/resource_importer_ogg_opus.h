#pragma once

#include "audio_stream_importer.h"
#include "ogg_opus/audio_stream_ogg_opus.h"
#include "ogg_opus/opus_codec.h"

namespace godot {

struct OggOpusImport {
	using Stream = AudioStreamOggOpus;
	static constexpr const char *resource_type = "AudioStreamOggOpus";
	static constexpr const char *importer_name = "oggopusstr";
	static constexpr const char *visible_name = "Ogg Opus";
	static constexpr const char *extension = "opus";

	static double rate(const Stream &) { return OPUS_RATE; }
	// Whether set_data takes the bytes without a line.
	static bool opens(const PackedByteArray &p_bytes) {
		// godot-cpp's ptr() asks the engine for element 0, an error on an empty array.
		if (p_bytes.is_empty()) {
			return false;
		}
		int error = 0;
		OggOpusFile *decoder = opus_codec().open_memory(p_bytes.ptr(), static_cast<size_t>(p_bytes.size()), &error);
		if (!decoder) {
			return false;
		}
		opus_codec().free(decoder);
		return true;
	}
};

class ResourceImporterOggOpus : public EditorImportPlugin {
	GDCLASS(ResourceImporterOggOpus, EditorImportPlugin)

protected:
	static void _bind_methods() {}

public:
	AUDIO_STREAM_IMPORTER_OVERRIDES(OggOpusImport)
};

} // namespace godot
