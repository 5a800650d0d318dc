/*
 * Describes FLAC to the shared audio importer: FLACImport holds the names, the rate and the
 * signature check, and the macro builds the importer's overrides from it.
 */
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

	static double rate(const Stream &p_stream) { return p_stream.get_sample_rate(); }
	// Whether set_data takes the bytes without a line, as near as the signature tells.
	static bool opens(const PackedByteArray &p_bytes) {
		// Keeps the four reads below in bounds, and an empty array away from ptr().
		if (p_bytes.size() < 4) {
			return false;
		}
		const uint8_t *bytes = p_bytes.ptr();
		return bytes[0] == 'f' && bytes[1] == 'L' && bytes[2] == 'a' && bytes[3] == 'C';
	}
};

class ResourceImporterFLAC : public EditorImportPlugin {
	GDCLASS(ResourceImporterFLAC, EditorImportPlugin)

protected:
	static void _bind_methods() {}

public:
	AUDIO_STREAM_IMPORTER_OVERRIDES(FLACImport)
};

} // namespace godot
