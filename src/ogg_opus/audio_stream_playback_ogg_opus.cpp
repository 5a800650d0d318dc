#include "audio_stream_playback_ogg_opus.h"

#include "common/clamp_time.h"
#include "common/decoded_audio.h"
#include "common/loop_end.h"
#include "common/resampler_rate.h"
#include "opus_codec.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <algorithm>
#include <cstring>

namespace godot {

// opusfile's interleaved stereo frames are copied into the engine's buffer as they are.
static_assert(sizeof(AudioFrame) == 2 * sizeof(float), "AudioFrame is interleaved stereo");

// opusfile decodes from 80 ms before a seek target, too little for libopus's state (band
// energies, the pitch post-filter, de-emphasis) to settle on sustained tones: such a seek came
// out up to 0.07 away from a straight decode. From this much further back the decode agrees
// within 2e-8 from the target on (300 ms: 4e-6), over chords, tones and drums at 12 to 128 kb/s.
// At 8 kb/s, where libopus codes tones as speech, no pre-roll up to 4 s came closer than 4e-3.
static constexpr int64_t SEEK_PRE_ROLL = 24000;
// What one read of the pre-roll decodes at most.
static constexpr int PRE_ROLL_READ = 1024;

// p_seconds lies within 0 and the data's length.
static int64_t time_to_sample(double p_seconds) {
	return static_cast<int64_t>(OPUS_RATE * p_seconds);
}

void AudioStreamPlaybackOggOpus::set_stream(const Ref<AudioStreamOggOpus> &p_stream) {
	std::lock_guard<std::mutex> lock(mutex);
	// opusfile reads the bytes in place: never swap them under an open decoder.
	close_decoder();
	stream = p_stream;
	// The length goes with the bytes: a later set_data on the stream does not reach this copy.
	data = stream.is_valid() ? stream->data : PackedByteArray();
	length = stream.is_valid() ? stream->length.load() : 0.0;
	// Nor does a later change of the stream's mode: the decoded audio is shared, never changed.
	decoded = stream.is_valid() ? stream->decoded : nullptr;
	decoded_position = 0;
	if (!decoded) {
		open_decoder();
	}
}

bool AudioStreamPlaybackOggOpus::open_decoder() {
	if (stream.is_null() || data.is_empty()) {
		return false;
	}
	int error = 0;
	decoder = opus_codec().open_memory(data.ptr(), static_cast<size_t>(data.size()), &error);
	if (!decoder) {
		UtilityFunctions::printerr("AudioStreamPlaybackOggOpus: opusfile open failed: ", error);
		return false;
	}
	at_end = false;
	return true;
}

void AudioStreamPlaybackOggOpus::close_decoder() {
	if (decoder) {
		opus_codec().free(decoder);
		decoder = nullptr;
	}
}

void AudioStreamPlaybackOggOpus::_start(double p_from_pos) {
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (!decoder && !decoded && !open_decoder()) {
			playing = false;
			last_mix.started(false);
			return;
		}
		loop_count = 0;
		loop_fade.cancel();
		playing = true;
		last_mix.started(true);
		seek_locked(p_from_pos);
	}
	// Last, as the engine's own streams do: begin_resample pulls the first block through
	// _mix_resampled (which takes the lock itself), so it must already decode from the start.
	begin_resample();
}

void AudioStreamPlaybackOggOpus::_stop() {
	std::lock_guard<std::mutex> lock(mutex);
	playing = false;
	last_mix.stopped();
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
	if (!decoder && !decoded) {
		return 0.0;
	}
	if (at_end) {
		return length;
	}
	const int64_t sample = position_locked();
	return sample < 0 ? 0.0 : static_cast<double>(sample) / OPUS_RATE;
}

int64_t AudioStreamPlaybackOggOpus::position_locked() const {
	if (at_end) {
		return time_to_sample(length);
	}
	return decoded ? decoded_position : opus_codec().pcm_tell(decoder);
}

void AudioStreamPlaybackOggOpus::_seek(double p_position) {
	std::lock_guard<std::mutex> lock(mutex);
	seek_locked(p_position);
}

bool AudioStreamPlaybackOggOpus::seek_locked(double p_position) {
	if (!decoder && !decoded) {
		return false;
	}
	const double time = clamp_time(p_position, length);
	// opusfile refuses a seek to the very end; there is nothing left to decode there anyway.
	at_end = length > 0.0 && time >= length;
	if (at_end) {
		return true;
	}
	const int64_t sample = time_to_sample(time);
	// Decoded from the start: every position is exact at once.
	if (decoded) {
		decoded_position = sample;
		return true;
	}
	// Damage in the pre-roll need not stop a seek that opusfile makes alone.
	if (seek_converged_locked(sample) || opus_codec().pcm_seek(decoder, sample) == 0) {
		return true;
	}
	UtilityFunctions::printerr("AudioStreamPlaybackOggOpus: seek failed at ", time, " seconds");
	return false;
}

bool AudioStreamPlaybackOggOpus::seek_converged_locked(int64_t p_sample) {
	const OpusCodec &codec = opus_codec();
	// Before the start there is nothing to decode: from 0 the decode is the straight one. Across
	// a link start it is too, opusfile resetting libopus there as a straight decode does.
	if (codec.pcm_seek(decoder, std::max<int64_t>(0, p_sample - SEEK_PRE_ROLL)) != 0) {
		return false;
	}
	// On the stack: a seek from the audio thread allocates nothing.
	float discard[2 * PRE_ROLL_READ];
	while (true) {
		const int64_t at = codec.pcm_tell(decoder);
		if (at < 0) {
			return false;
		}
		if (at >= p_sample) {
			return true;
		}
		const int frames = static_cast<int>(std::min<int64_t>(p_sample - at, PRE_ROLL_READ));
		// Each read moves on by a frame at least or steps over a hole, up to the end of the data.
		const int result = codec.read_float_stereo(decoder, discard, 2 * frames);
		if (result == 0 || (result < 0 && result != OP_HOLE)) {
			return false;
		}
	}
}

void AudioStreamPlaybackOggOpus::_tag_used_streams() {
}

int32_t AudioStreamPlaybackOggOpus::_mix_resampled(AudioFrame *p_dst_buffer, int32_t p_frame_count) {
	std::lock_guard<std::mutex> lock(mutex);
	if (p_frame_count <= 0) {
		return 0;
	}
	const int32_t written = playing && (decoder || decoded) ? decode_locked(p_dst_buffer, p_frame_count) : 0;
	// The resampler interpolates across the end and the server fades out the rest of its block:
	// silence there, not whatever the buffer held before.
	std::memset(p_dst_buffer + written, 0, static_cast<size_t>(p_frame_count - written) * sizeof(AudioFrame));
	last_mix.mixed(playing);
	return written;
}

int32_t AudioStreamPlaybackOggOpus::read_locked(AudioFrame *p_dst, int32_t p_frames) {
	if (decoded) {
		const int32_t frames = at_end ? 0 : decoded->read(decoded_position, p_dst, p_frames);
		decoded_position += frames;
		if (frames == 0 && !at_end) {
			// Where the whole decode failed a decoder of the playback's own fails: playback ends
			// there, looping or not, its line printed once by the stream.
			if (decoded->ends_in_failure()) {
				return -1;
			}
			// At the end of the data opusfile stands at the last granule position, the length, also
			// where the pages held fewer frames than it says.
			at_end = true;
		}
		return frames;
	}
	while (!at_end) {
		// A frame is the left and right float, as opusfile interleaves them: it decodes in place.
		static_assert(sizeof(AudioFrame) == 2 * sizeof(float), "AudioFrame is two floats");
		const int result = opus_codec().read_float_stereo(decoder, reinterpret_cast<float *>(p_dst), 2 * p_frames);
		if (result >= 0) {
			return result;
		}
		// OP_HOLE is a gap in the data; decoding steps over it.
		if (result != OP_HOLE) {
			if (printed_faults.first(result)) {
				UtilityFunctions::printerr("AudioStreamPlaybackOggOpus: decode failed: ", result);
			}
			return -1;
		}
	}
	return 0;
}

int32_t AudioStreamPlaybackOggOpus::decode_locked(AudioFrame *p_dst_buffer, int32_t p_frame_count) {
	const bool use_loop = looping.loops(stream->loop);
	const int64_t beat_end = use_loop ? beat_loop_end(stream->bpm, stream->beat_count, OPUS_RATE) : -1;
	// Read once: a script may change it meanwhile, and a wrap must land where the loop end was
	// checked against, before the end, or the playback would stop there.
	const double loop_offset = stream->loop_offset;
	const int64_t end = use_loop ? loop_end_frame(stream->loop_end, loop_offset, length, OPUS_RATE) : -1;
	const LoopPoint point = loop_point(beat_end, end);
	int32_t written = 0;
	// Set by a wrap and cleared by the next decoded frame: a wrap that reaches the end (or the
	// loop point) again without audio would repeat forever.
	bool wrapped_without_audio = false;
	while (written < p_frame_count && playing) {
		int32_t wanted = p_frame_count - written;
		if (point.frame >= 0) {
			const int64_t position = position_locked();
			if (position >= point.frame) {
				if (wrapped_without_audio) {
					playing = false;
					break;
				}
				if (point.fade) {
					loop_fade.begin([this](AudioFrame *p_dst, int32_t p_frames) { return read_locked(p_dst, p_frames); });
				}
				// opusfile leaves a failed seek anywhere in the data: playback ends there.
				if (!seek_locked(loop_offset)) {
					playing = false;
					break;
				}
				loop_count++;
				wrapped_without_audio = true;
				continue;
			}
			if (point.frame - position < wanted) {
				wanted = static_cast<int32_t>(point.frame - position);
			}
		}
		const int32_t frames_read = read_locked(p_dst_buffer + written, wanted);
		if (frames_read > 0) {
			loop_fade.apply(p_dst_buffer + written, frames_read);
			written += frames_read;
			wrapped_without_audio = false;
		} else if (frames_read < 0 || !use_loop || wrapped_without_audio || !seek_locked(loop_offset)) {
			playing = false;
		} else {
			loop_count++;
			wrapped_without_audio = true;
		}
	}
	return written;
}

float AudioStreamPlaybackOggOpus::_get_stream_sampling_rate() const {
	std::lock_guard<std::mutex> lock(mutex);
	// Opus decodes at 48 kHz whatever the data.
	return resampler_rate(stream.is_valid() ? OPUS_RATE : 0.0);
}

void AudioStreamPlaybackOggOpus::_set_parameter(const StringName &p_name, const Variant &p_value) {
	std::lock_guard<std::mutex> lock(mutex);
	looping.set(p_name, p_value);
}

Variant AudioStreamPlaybackOggOpus::_get_parameter(const StringName &p_name) const {
	std::lock_guard<std::mutex> lock(mutex);
	return looping.get(p_name);
}

AudioStreamPlaybackOggOpus::~AudioStreamPlaybackOggOpus() {
	// Before data goes: the decoder reads those bytes.
	close_decoder();
}

void AudioStreamPlaybackOggOpus::_bind_methods() {
}

} // namespace godot
