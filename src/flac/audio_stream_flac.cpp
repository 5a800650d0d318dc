#include "audio_stream_flac.h"

#include "audio_stream_playback_flac.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <FLAC/stream_decoder.h>

#include <cstring>

namespace godot {

namespace {

// Client data of the probe decoder; lives only inside one set_data call.
struct FLACProbeState {
	const uint8_t *bytes;
	uint64_t size;
	uint64_t position;
	int32_t sample_rate;
	int32_t channels;
	int32_t bits_per_sample;
	uint64_t total_samples;
};

FLAC__StreamDecoderReadStatus probe_read(const FLAC__StreamDecoder *, FLAC__byte p_buffer[], size_t *r_bytes, void *p_client) {
	FLACProbeState *probe = static_cast<FLACProbeState *>(p_client);
	const uint64_t left = probe->size - probe->position;
	const uint64_t n = left < *r_bytes ? left : *r_bytes;
	if (n == 0) {
		*r_bytes = 0;
		return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
	}
	std::memcpy(p_buffer, probe->bytes + probe->position, n);
	probe->position += n;
	*r_bytes = n;
	return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus probe_seek(const FLAC__StreamDecoder *, FLAC__uint64 p_offset, void *p_client) {
	FLACProbeState *probe = static_cast<FLACProbeState *>(p_client);
	if (p_offset > probe->size) {
		return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
	}
	probe->position = p_offset;
	return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus probe_tell(const FLAC__StreamDecoder *, FLAC__uint64 *r_offset, void *p_client) {
	*r_offset = static_cast<FLACProbeState *>(p_client)->position;
	return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus probe_length(const FLAC__StreamDecoder *, FLAC__uint64 *r_length, void *p_client) {
	*r_length = static_cast<FLACProbeState *>(p_client)->size;
	return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool probe_eof(const FLAC__StreamDecoder *, void *p_client) {
	const FLACProbeState *probe = static_cast<FLACProbeState *>(p_client);
	return probe->position >= probe->size;
}

FLAC__StreamDecoderWriteStatus probe_write(const FLAC__StreamDecoder *, const FLAC__Frame *, const FLAC__int32 *const[], void *) {
	return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void probe_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *p_metadata, void *p_client) {
	if (p_metadata->type != FLAC__METADATA_TYPE_STREAMINFO) {
		return;
	}
	FLACProbeState *probe = static_cast<FLACProbeState *>(p_client);
	probe->sample_rate = static_cast<int32_t>(p_metadata->data.stream_info.sample_rate);
	probe->channels = static_cast<int32_t>(p_metadata->data.stream_info.channels);
	probe->bits_per_sample = static_cast<int32_t>(p_metadata->data.stream_info.bits_per_sample);
	probe->total_samples = p_metadata->data.stream_info.total_samples;
}

void probe_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {
}

} // namespace

void AudioStreamFLAC::set_data(const PackedByteArray &p_data) {
	data = p_data;

	valid = false;
	length = 0.0;
	sample_rate = 0;
	channel_count = 0;
	bits_per_sample = 0;

	if (data.is_empty()) {
		emit_changed();
		return;
	}

	FLACProbeState probe;
	std::memset(&probe, 0, sizeof(probe));
	probe.bytes = data.ptr();
	probe.size = static_cast<uint64_t>(data.size());

	FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
	if (!decoder) {
		emit_changed();
		return;
	}

	const bool ok = FLAC__stream_decoder_init_stream(decoder, probe_read, probe_seek, probe_tell, probe_length, probe_eof, probe_write, probe_metadata, probe_error, &probe) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
			FLAC__stream_decoder_process_until_end_of_metadata(decoder) &&
			probe.sample_rate > 0 && probe.channels > 0;

	FLAC__stream_decoder_finish(decoder);
	FLAC__stream_decoder_delete(decoder);

	if (ok) {
		channel_count = probe.channels;
		bits_per_sample = probe.bits_per_sample;
		length = static_cast<double>(probe.total_samples) / static_cast<double>(probe.sample_rate);
		sample_rate = probe.sample_rate;
		valid = true;
	} else {
		UtilityFunctions::printerr("AudioStreamFLAC: invalid FLAC data");
	}
	emit_changed();
}

PackedByteArray AudioStreamFLAC::get_data() const {
	return data;
}

bool AudioStreamFLAC::is_valid() const {
	return valid && !data.is_empty() && sample_rate > 0 && channel_count > 0;
}

int32_t AudioStreamFLAC::get_channel_count() const {
	return channel_count;
}

int32_t AudioStreamFLAC::get_sample_rate() const {
	return sample_rate;
}

int32_t AudioStreamFLAC::get_bits_per_sample() const {
	return bits_per_sample;
}

void AudioStreamFLAC::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

bool AudioStreamFLAC::has_loop() const {
	return loop;
}

void AudioStreamFLAC::set_loop_offset(double p_seconds) {
	// NaN is no position either: it would reach a playback's seek as a sample index.
	if (!(p_seconds >= 0.0)) {
		loop_offset = 0.0;
	} else {
		const double current_length = length;
		loop_offset = current_length < p_seconds ? current_length : p_seconds;
	}
	emit_changed();
}

double AudioStreamFLAC::get_loop_offset() const {
	return loop_offset;
}

Ref<AudioStreamPlayback> AudioStreamFLAC::_instantiate_playback() const {
	Ref<AudioStreamPlaybackFLAC> playback;
	playback.instantiate();
	playback->set_stream(Ref<AudioStreamFLAC>(const_cast<AudioStreamFLAC *>(this)));
	return playback;
}

String AudioStreamFLAC::_get_stream_name() const {
	return "FLAC";
}

double AudioStreamFLAC::_get_length() const {
	return length;
}

bool AudioStreamFLAC::_is_monophonic() const {
	return false;
}

double AudioStreamFLAC::_get_bpm() const {
	return 0.0;
}

int32_t AudioStreamFLAC::_get_beat_count() const {
	return 0;
}

void AudioStreamFLAC::_bind_methods() {
	ClassDB::bind_method(D_METHOD("set_data", "data"), &AudioStreamFLAC::set_data);
	ClassDB::bind_method(D_METHOD("get_data"), &AudioStreamFLAC::get_data);
	ClassDB::bind_method(D_METHOD("is_valid"), &AudioStreamFLAC::is_valid);
	ClassDB::bind_method(D_METHOD("get_channel_count"), &AudioStreamFLAC::get_channel_count);
	ClassDB::bind_method(D_METHOD("get_sample_rate"), &AudioStreamFLAC::get_sample_rate);
	ClassDB::bind_method(D_METHOD("get_bits_per_sample"), &AudioStreamFLAC::get_bits_per_sample);
	ClassDB::bind_method(D_METHOD("set_loop", "enabled"), &AudioStreamFLAC::set_loop);
	ClassDB::bind_method(D_METHOD("has_loop"), &AudioStreamFLAC::has_loop);
	ClassDB::bind_method(D_METHOD("set_loop_offset", "seconds"), &AudioStreamFLAC::set_loop_offset);
	ClassDB::bind_method(D_METHOD("get_loop_offset"), &AudioStreamFLAC::get_loop_offset);

	ADD_PROPERTY(PropertyInfo(Variant::PACKED_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "set_data", "get_data");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "loop_offset", PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s"), "set_loop_offset", "get_loop_offset");
}

} // namespace godot
