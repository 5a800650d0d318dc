#include "audio_stream_playback_ogg_opus.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <opus/opusfile.h>

#include <cstring>

namespace godot {

static constexpr double OPUS_RATE = 48000.0;

// opusfile's interleaved stereo frames are copied into the engine's buffer as they are.
static_assert(sizeof(AudioFrame) == 2 * sizeof(float), "AudioFrame is interleaved stereo");

// The 48 kHz sample at a time of at least 0.0; NaN counts as 0.0 so the conversion stays defined.
static int64_t time_to_sample(double p_seconds) {
	return p_seconds > 0.0 ? static_cast<int64_t>(OPUS_RATE * p_seconds) : 0;
}

void AudioStreamPlaybackOggOpus::set_stream(const Ref<AudioStreamOggOpus> &p_stream) {
	std::lock_guard<std::mutex> lock(mutex);
	// opusfile reads the bytes in place: never swap them under an open decoder.
	if (decoder) {
		op_free(decoder);
		decoder = nullptr;
	}
	stream = p_stream;
	// The length goes with the bytes: a later set_data on the stream does not reach this copy.
	data = stream.is_valid() ? stream->data : PackedByteArray();
	length = stream.is_valid() ? static_cast<double>(stream->length) : 0.0;
	open_decoder();
}

bool AudioStreamPlaybackOggOpus::open_decoder() {
	if (decoder) {
		op_free(decoder);
		decoder = nullptr;
	}
	if (stream.is_null() || data.is_empty()) {
		return false;
	}
	int error = 0;
	decoder = op_open_memory(data.ptr(), static_cast<size_t>(data.size()), &error);
	at_end = false;
	if (decoder) {
		return true;
	}
	UtilityFunctions::printerr("AudioStreamPlaybackOggOpus: opusfile open failed: ", error);
	return false;
}

void AudioStreamPlaybackOggOpus::_start(double p_from_pos) {
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!decoder && !open_decoder()) {
			playing = false;
			return;
		}
		loop_count = 0;
		loop_fade.cancel();
		playing = true;
	}
	_seek(p_from_pos);
	// Last, as the engine's own streams do: begin_resample pulls the first block through
	// _mix_resampled, which must already decode from the start position.
	begin_resample();
}

void AudioStreamPlaybackOggOpus::_stop() {
	std::lock_guard<std::mutex> lock(mutex);
	playing = false;
}

bool AudioStreamPlaybackOggOpus::_is_playing() const {
	std::lock_guard<std::mutex> lock(mutex);
	return playing;
}

int32_t AudioStreamPlaybackOggOpus::_get_loop_count() const {
	std::lock_guard<std::mutex> lock(mutex);
	return loop_count;
}

double AudioStreamPlaybackOggOpus::_get_playback_position() const {
	std::lock_guard<std::mutex> lock(mutex);
	if (!decoder) {
		return 0.0;
	}
	if (at_end) {
		return length;
	}
	const int64_t sample = op_pcm_tell(decoder);
	if (sample < 0) {
		return 0.0;
	}
	return static_cast<double>(sample) / OPUS_RATE;
}

void AudioStreamPlaybackOggOpus::_seek(double p_position) {
	std::lock_guard<std::mutex> lock(mutex);
	if (!decoder) {
		return;
	}
	// NaN counts as 0.0, so the conversion to a sample stays defined.
	const double time = !(p_position >= 0.0) ? 0.0 : (p_position < length ? p_position : length);
	if (!seek_locked(time)) {
		UtilityFunctions::printerr("AudioStreamPlaybackOggOpus: seek failed at ", time, " seconds");
	}
}

bool AudioStreamPlaybackOggOpus::seek_locked(double p_time) {
	// opusfile refuses a seek to the very end; there is nothing left to decode there anyway.
	at_end = length > 0.0 && p_time >= length;
	return at_end || op_pcm_seek(decoder, time_to_sample(p_time)) == 0;
}

void AudioStreamPlaybackOggOpus::_tag_used_streams() {
}

int32_t AudioStreamPlaybackOggOpus::_mix_resampled(AudioFrame *p_dst_buffer, int32_t p_frame_count) {
	std::lock_guard<std::mutex> lock(mutex);
	if (p_frame_count <= 0) {
		return 0;
	}
	const int32_t written = playing && decoder ? decode_locked(p_dst_buffer, p_frame_count) : 0;
	// The resampler interpolates across the end and the server fades out the rest of its block:
	// silence there, not whatever the buffer held before.
	std::memset(p_dst_buffer + written, 0, static_cast<size_t>(p_frame_count - written) * sizeof(AudioFrame));
	return written;
}

int32_t AudioStreamPlaybackOggOpus::read_locked(AudioFrame *p_dst, int32_t p_frames) {
	while (!at_end) {
		const int32_t wanted = p_frames < PCM_BUFFER_FRAMES ? p_frames : PCM_BUFFER_FRAMES;
		const int r = op_read_float_stereo(decoder, pcm_buffer, 2 * wanted);
		if (r > 0) {
			std::memcpy(p_dst, pcm_buffer, static_cast<size_t>(r) * sizeof(AudioFrame));
			return r;
		}
		if (r == 0) {
			return 0;
		}
		// OP_HOLE is a gap in the data; decoding steps over it.
		if (r != OP_HOLE) {
			UtilityFunctions::printerr("AudioStreamPlaybackOggOpus: decode failed: ", r);
			return -1;
		}
	}
	return 0;
}

int32_t AudioStreamPlaybackOggOpus::decode_locked(AudioFrame *p_dst_buffer, int32_t p_frame_count) {
	const bool use_loop = looping_override ? looping : stream->loop.load();
	const int64_t beat_end = use_loop ? beat_loop_end(stream->bpm, stream->beat_count, OPUS_RATE) : -1;
	// The offset is clamped to the stream's length now, which may be past this data's.
	const double offset = stream->loop_offset;
	const double loop_from = offset < length ? offset : length;
	int32_t written = 0;
	// Set by a wrap and cleared by the next decoded frame: a wrap that reaches the end (or the
	// beat loop point) again without audio would repeat forever.
	bool wrapped_without_audio = false;
	while (written < p_frame_count && playing) {
		int32_t wanted = p_frame_count - written;
		if (beat_end >= 0) {
			const int64_t position = at_end ? time_to_sample(length) : op_pcm_tell(decoder);
			if (position >= beat_end) {
				if (wrapped_without_audio) {
					playing = false;
					break;
				}
				// The audio past the loop point fades out over the next pass.
				int32_t tail = 0;
				while (tail < LoopFade::FADE_FRAMES) {
					const int32_t r = read_locked(loop_fade.tail + tail, LoopFade::FADE_FRAMES - tail);
					if (r <= 0) {
						break;
					}
					tail += r;
				}
				loop_fade.begin(tail);
				if (!seek_locked(loop_from)) {
					playing = false;
					break;
				}
				loop_count++;
				wrapped_without_audio = true;
				continue;
			}
			if (beat_end - position < wanted) {
				wanted = static_cast<int32_t>(beat_end - position);
			}
		}
		const int32_t r = read_locked(p_dst_buffer + written, wanted);
		if (r > 0) {
			loop_fade.apply(p_dst_buffer + written, r);
			written += r;
			wrapped_without_audio = false;
		} else if (r == 0) {
			if (!use_loop || wrapped_without_audio || !seek_locked(loop_from)) {
				playing = false;
			} else {
				loop_count++;
				wrapped_without_audio = true;
			}
		} else {
			playing = false;
		}
	}
	return written;
}

float AudioStreamPlaybackOggOpus::_get_stream_sampling_rate() const {
	return static_cast<float>(OPUS_RATE);
}

// As the engine's own streams: a value overrides the stream's loop for this playback, nil clears it.
void AudioStreamPlaybackOggOpus::_set_parameter(const StringName &p_name, const Variant &p_value) {
	if (p_name != StringName("looping")) {
		return;
	}
	std::lock_guard<std::mutex> lock(mutex);
	looping_override = p_value.get_type() != Variant::NIL;
	looping = looping_override && static_cast<bool>(p_value);
}

Variant AudioStreamPlaybackOggOpus::_get_parameter(const StringName &p_name) const {
	std::lock_guard<std::mutex> lock(mutex);
	if (looping_override && p_name == StringName("looping")) {
		return looping;
	}
	return Variant();
}

AudioStreamPlaybackOggOpus::~AudioStreamPlaybackOggOpus() {
	// Before data goes: the decoder reads those bytes.
	if (decoder) {
		op_free(decoder);
		decoder = nullptr;
	}
}

void AudioStreamPlaybackOggOpus::_bind_methods() {
}

} // namespace godot
