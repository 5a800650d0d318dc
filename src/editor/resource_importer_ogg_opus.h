#pragma once

#include "audio_stream_importer.h"
#include "ogg_opus/audio_stream_ogg_opus.h"

namespace godot {

struct OggOpusImport {
	using Stream = AudioStreamOggOpus;
	static constexpr const char *resource_type = "AudioStreamOggOpus";
	static constexpr const char *importer_name = "oggopusstr";
	static constexpr const char *visible_name = "Ogg Opus";
	static constexpr const char *extension = "opus";
};

class ResourceImporterOggOpus : public AudioStreamImporter<OggOpusImport> {
	GDCLASS(ResourceImporterOggOpus, EditorImportPlugin)
};

} // namespace godot
