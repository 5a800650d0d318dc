#include "audio_stream_playback_flac.h"

#include "common/clamp_time.h"
#include "common/decoded_audio.h"
#include "common/loop_end.h"
#include "common/resampler_rate.h"
#include "flac_stereo.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <cmath>
#include <cstring>

namespace godot {

FLAC__StreamDecoderWriteStatus AudioStreamPlaybackFLAC::write_callback(const FLAC__StreamDecoder *, const FLAC__Frame *p_frame, const FLAC__int32 *const p_buffer[], void *p_data) {
	AudioStreamPlaybackFLAC *playback = FLACMemoryReader::client_of<AudioStreamPlaybackFLAC>(p_data);
	if (!flac_block_is_convertible(p_frame)) {
		return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
	}
	// The buffer is emptied before every decoding call, but one call can deliver several
	// blocks (libFLAC fills frames it lost with silence before the next good one): append, so
	// none is dropped. Grows only past the largest delivery so far; clear() keeps the storage.
	const size_t start = playback->frame_buffer.size();
	playback->frame_buffer.resize(start + p_frame->header.blocksize);
	flac_block_to_stereo(p_frame, p_buffer, playback->frame_buffer.data() + start);
	return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void AudioStreamPlaybackFLAC::metadata_callback(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *, void *) {
}

void AudioStreamPlaybackFLAC::error_callback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus p_status, void *p_data) {
	if (FLACMemoryReader::client_of<AudioStreamPlaybackFLAC>(p_data)->printed_faults.first(p_status)) {
		UtilityFunctions::printerr("AudioStreamPlaybackFLAC: decoder error: ", FLAC__StreamDecoderErrorStatusString[p_status]);
	}
}

void AudioStreamPlaybackFLAC::set_stream(const Ref<AudioStreamFLAC> &p_stream) {
	std::lock_guard<std::mutex> lock(mutex);
	// libFLAC reads the bytes through the reader: never swap them under an open decoder.
	close_decoder();
	stream = p_stream;
	// The rate and length go with the bytes: a later set_data on the stream does not reach this copy.
	data = stream.is_valid() ? stream->data : PackedByteArray();
	sample_rate = stream.is_valid() ? stream->sample_rate.load() : 0;
	length = stream.is_valid() ? stream->length.load() : 0.0;
	// Nor does a later change of the stream's mode: the decoded audio is shared, never changed.
	decoded = stream.is_valid() ? stream->decoded : nullptr;
	frame_position = 0;
	if (!decoded) {
		open_decoder();
	}
}

bool AudioStreamPlaybackFLAC::open_decoder() {
	if (stream.is_null() || data.is_empty()) {
		return false;
	}
	decoder = FLAC__stream_decoder_new();
	if (!decoder) {
		return false;
	}
	at_end = false;
	if (reader.init(decoder, data.ptr(), static_cast<uint64_t>(data.size()), write_callback, metadata_callback, error_callback, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
			!FLAC__stream_decoder_process_until_end_of_metadata(decoder)) {
		UtilityFunctions::printerr("AudioStreamPlaybackFLAC: decoder initialization failed");
		close_decoder();
		return false;
	}
	return true;
}

void AudioStreamPlaybackFLAC::close_decoder() {
	if (decoder) {
		FLAC__stream_decoder_finish(decoder);
		FLAC__stream_decoder_delete(decoder);
		decoder = nullptr;
	}
	frame_buffer.clear();
	frame_buffer_pos = 0;
}

void AudioStreamPlaybackFLAC::_start(double p_from_pos) {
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

void AudioStreamPlaybackFLAC::_stop() {
	std::lock_guard<std::mutex> lock(mutex);
	playing = false;
	last_mix.stopped();
}

bool AudioStreamPlaybackFLAC::_is_playing() const {
	std::lock_guard<std::mutex> lock(mutex);
	return playing;
}

int32_t AudioStreamPlaybackFLAC::_get_loop_count() const {
	std::lock_guard<std::mutex> lock(mutex);
	return loop_count;
}

double AudioStreamPlaybackFLAC::_get_playback_position() const {
	std::lock_guard<std::mutex> lock(mutex);
	if (sample_rate <= 0) {
		return 0.0;
	}
	return static_cast<double>(frame_position) / static_cast<double>(sample_rate);
}

void AudioStreamPlaybackFLAC::_seek(double p_position) {
	std::lock_guard<std::mutex> lock(mutex);
	seek_locked(p_position);
}

bool AudioStreamPlaybackFLAC::seek_locked(double p_position) {
	// Without a rate there is no sample to seek to.
	if ((!decoder && !decoded) || sample_rate <= 0) {
		return false;
	}
	const double time = clamp_time(p_position, length);
	frame_buffer.clear();
	frame_buffer_pos = 0;
	// libFLAC refuses a seek to the very end; there is nothing left to decode there anyway.
	at_end = length > 0.0 && time >= length;
	if (at_end) {
		// Rounded: the length is the total divided by the rate, which the product need not undo exactly.
		frame_position = static_cast<uint64_t>(std::llround(static_cast<double>(sample_rate) * length));
		return true;
	}
	const uint64_t target = static_cast<uint64_t>(static_cast<double>(sample_rate) * time);
	// Decoded from the start: every position is there already.
	if (decoded || FLAC__stream_decoder_seek_absolute(decoder, target)) {
		frame_position = target;
		return true;
	}
	UtilityFunctions::printerr("AudioStreamPlaybackFLAC: seek failed at ", time, " seconds");
	// libFLAC refuses every later seek and decode after a failed one until it is flushed.
	// Then back to where playback stood, not wherever its search left the read position.
	FLAC__stream_decoder_flush(decoder);
	if (!FLAC__stream_decoder_seek_absolute(decoder, frame_position)) {
		FLAC__stream_decoder_flush(decoder);
	}
	return false;
}

void AudioStreamPlaybackFLAC::_tag_used_streams() {
}

int32_t AudioStreamPlaybackFLAC::_mix_resampled(AudioFrame *p_dst_buffer, int32_t p_frame_count) {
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

int32_t AudioStreamPlaybackFLAC::read_locked(AudioFrame *p_dst, int32_t p_frames) {
	if (decoded) {
		const int32_t frames = at_end ? 0 : decoded->read(static_cast<int64_t>(frame_position), p_dst, p_frames);
		frame_position += static_cast<uint64_t>(frames);
		return frames;
	}
	if (frame_buffer_pos >= frame_buffer.size()) {
		frame_buffer.clear();
		frame_buffer_pos = 0;
		while (frame_buffer.empty()) {
			// An aborted decoder reports success from every later process call without
			// decoding anything, so it ends the data too.
			const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
			if (at_end || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED || !FLAC__stream_decoder_process_single(decoder)) {
				return 0;
			}
		}
	}
	const uint64_t available = frame_buffer.size() - frame_buffer_pos;
	const uint64_t to_copy = available < static_cast<uint64_t>(p_frames) ? available : static_cast<uint64_t>(p_frames);
	std::memcpy(p_dst, frame_buffer.data() + frame_buffer_pos, to_copy * sizeof(AudioFrame));
	frame_buffer_pos += to_copy;
	frame_position += to_copy;
	return static_cast<int32_t>(to_copy);
}

int32_t AudioStreamPlaybackFLAC::decode_locked(AudioFrame *p_dst_buffer, int32_t p_frame_count) {
	const bool use_loop = looping.loops(stream->loop);
	const int64_t beat_end = use_loop ? beat_loop_end(stream->bpm, stream->beat_count, sample_rate) : -1;
	// Read once: a script may change it meanwhile, and a wrap must land where the loop end was
	// checked against, before the end, or the playback would stop there.
	const double loop_offset = stream->loop_offset;
	const int64_t end = use_loop ? loop_end_frame(stream->loop_end, loop_offset, length, sample_rate) : -1;
	const LoopPoint point = loop_point(beat_end, end);
	int32_t written = 0;
	// Set by a wrap and cleared by the next decoded frame: a wrap that reaches the end (or the
	// loop point) again without audio would repeat forever.
	bool wrapped_without_audio = false;
	while (written < p_frame_count && playing) {
		int32_t wanted = p_frame_count - written;
		if (point.frame >= 0) {
			const int64_t position = static_cast<int64_t>(frame_position);
			if (position >= point.frame) {
				if (wrapped_without_audio) {
					playing = false;
					break;
				}
				if (point.fade) {
					loop_fade.begin([this](AudioFrame *p_dst, int32_t p_frames) { return read_locked(p_dst, p_frames); });
				}
				loop_count++;
				// A failed seek leaves playback where it stood (seek_locked), so it goes on from there.
				seek_locked(loop_offset);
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
		} else if (!use_loop || wrapped_without_audio) {
			playing = false;
		} else {
			loop_count++;
			seek_locked(loop_offset);
			wrapped_without_audio = true;
		}
	}
	return written;
}

float AudioStreamPlaybackFLAC::_get_stream_sampling_rate() const {
	std::lock_guard<std::mutex> lock(mutex);
	return resampler_rate(sample_rate);
}

void AudioStreamPlaybackFLAC::_set_parameter(const StringName &p_name, const Variant &p_value) {
	std::lock_guard<std::mutex> lock(mutex);
	looping.set(p_name, p_value);
}

Variant AudioStreamPlaybackFLAC::_get_parameter(const StringName &p_name) const {
	std::lock_guard<std::mutex> lock(mutex);
	return looping.get(p_name);
}

AudioStreamPlaybackFLAC::~AudioStreamPlaybackFLAC() {
	close_decoder();
}

void AudioStreamPlaybackFLAC::_bind_methods() {
}

} // namespace godot
