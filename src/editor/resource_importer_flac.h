#pragma once

#include "audio_stream_importer.h"
#include "flac/audio_stream_flac.h"

namespace godot {

struct FLACImport {
	using Stream = AudioStreamFLAC;
	static constexpr const char *resource_type = "AudioStreamFLAC";
	static constexpr const char *importer_name = "flacstr";
	static constexpr const char *visible_name = "FLAC";
	static constexpr const char *extension = "flac";
};

class ResourceImporterFLAC : public AudioStreamImporter<FLACImport> {
	GDCLASS(ResourceImporterFLAC, EditorImportPlugin)
};

} // namespace godot
