#include "audio_stream_ogg_opus.h"

#include "audio_stream_playback_ogg_opus.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <opus/opusfile.h>

#include <cmath>
#include <cstddef>

namespace godot {

// Opus always decodes at 48 kHz.
static constexpr double OPUS_RATE = 48000.0;

void AudioStreamOggOpus::set_data(const PackedByteArray &p_data) {
	data = p_data;
	channel_count = 0;
	length = 0.0;

	if (!data.is_empty()) {
		int error = 0;
		OggOpusFile *file = op_open_memory(data.ptr(), static_cast<size_t>(data.size()), &error);
		if (file) {
			const ogg_int64_t total = op_pcm_total(file, -1);
			channel_count = op_channel_count(file, -1);
			if (total >= 0) {
				length = static_cast<double>(total) / OPUS_RATE;
			}
			op_free(file);
		} else {
			UtilityFunctions::printerr("AudioStreamOggOpus: invalid Ogg Opus data (opusfile error ", error, ")");
		}
	}

	emit_changed();
}

PackedByteArray AudioStreamOggOpus::get_data() const {
	return data;
}

bool AudioStreamOggOpus::is_valid() const {
	return !data.is_empty() && length > 0.0 && channel_count > 0;
}

int32_t AudioStreamOggOpus::get_channel_count() const {
	return channel_count;
}

void AudioStreamOggOpus::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

bool AudioStreamOggOpus::has_loop() const {
	return loop;
}

void AudioStreamOggOpus::set_loop_offset(double p_seconds) {
	const double limit = length;
	// NaN is no position; a playback would turn it into a sample index.
	if (std::isnan(p_seconds) || p_seconds < 0.0) {
		loop_offset = 0.0;
	} else {
		loop_offset = limit < p_seconds ? limit : p_seconds;
	}
	emit_changed();
}

double AudioStreamOggOpus::get_loop_offset() const {
	return loop_offset;
}

Ref<AudioStreamPlayback> AudioStreamOggOpus::_instantiate_playback() const {
	Ref<AudioStreamPlaybackOggOpus> playback;
	playback.instantiate();
	playback->set_stream(Ref<AudioStreamOggOpus>(const_cast<AudioStreamOggOpus *>(this)));
	return playback;
}

String AudioStreamOggOpus::_get_stream_name() const {
	return "Ogg Opus";
}

double AudioStreamOggOpus::_get_length() const {
	return length;
}

bool AudioStreamOggOpus::_is_monophonic() const {
	return false;
}

double AudioStreamOggOpus::_get_bpm() const {
	return 0.0;
}

int32_t AudioStreamOggOpus::_get_beat_count() const {
	return 0;
}

void AudioStreamOggOpus::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_data", "data"), &AudioStreamOggOpus::set_data);
	ClassDB::bind_method(D_METHOD("get_data"), &AudioStreamOggOpus::get_data);
	ClassDB::bind_method(D_METHOD("is_valid"), &AudioStreamOggOpus::is_valid);
	ClassDB::bind_method(D_METHOD("get_channel_count"), &AudioStreamOggOpus::get_channel_count);
	ClassDB::bind_method(D_METHOD("set_loop", "enabled"), &AudioStreamOggOpus::set_loop);
	ClassDB::bind_method(D_METHOD("has_loop"), &AudioStreamOggOpus::has_loop);
	ClassDB::bind_method(D_METHOD("set_loop_offset", "seconds"), &AudioStreamOggOpus::set_loop_offset);
	ClassDB::bind_method(D_METHOD("get_loop_offset"), &AudioStreamOggOpus::get_loop_offset);

	ADD_PROPERTY(PropertyInfo(Variant::PACKED_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "set_data", "get_data");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "loop_offset", PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s"), "set_loop_offset", "get_loop_offset");
}

} // namespace godot
