#pragma once

#include <godot_cpp/classes/audio_frame.hpp>

#include <cstdint>

namespace godot {

// A stream's audio decoded whole, read by every playback of it in place of a decoder of its own.
// A mono file in one channel while every frame's two sides are the same bits, in two from the first
// frame that differs (a chained Ogg Opus link in stereo); every other file in two. Exact either way. Built by one thread through
// append, then shared read-only.
class DecodedAudio {
	float *samples = nullptr;
	int64_t frames = 0;
	// In frames, of the present channel count.
	int64_t capacity = 0;
	int32_t channels = 1;
	// The decode stopped at data it could not decode, short of the end.
	bool failed_end = false;

	bool grow_to(int64_t p_frames);
	bool widen();

public:
	// The most one stream decodes into memory: about 12 minutes of 44.1 kHz stereo.
	static constexpr int64_t SIZE_LIMIT = int64_t(256) << 20;

	enum Result {
		FITS,
		OVER_LIMIT,
		OUT_OF_MEMORY,
	};

	DecodedAudio() = default;
	~DecodedAudio();
	DecodedAudio(const DecodedAudio &) = delete;
	DecodedAudio &operator=(const DecodedAudio &) = delete;

	// What p_frames frames of p_channels (stereo at most) take.
	static int64_t size_of(int64_t p_frames, int32_t p_channels);
	// Room for p_frames frames of p_channels, so that appending that many moves nothing.
	Result reserve(int64_t p_frames, int32_t p_channels);
	// On failure nothing of p_frames is kept; what was appended before stays.
	Result append(const AudioFrame *p_frames, int64_t p_count);
	// Gives back what was reserved and not filled: a header may claim more audio than the data holds.
	void finish();

	int64_t get_frame_count() const { return frames; }
	int32_t get_channel_count() const { return channels; }
	int64_t get_size() const { return size_of(frames, channels); }
	void mark_failed_end() { failed_end = true; }
	// A playback that reaches the end of such audio ends there, as its own decoder would have.
	bool ends_in_failure() const { return failed_end; }

	// Up to p_frames stereo frames from frame p_from on: the count, 0 at or past the end.
	int32_t read(int64_t p_from, AudioFrame *p_dst, int32_t p_frames) const;
};

// The line of a stream (p_class) whose data stays compressed because its p_size bytes of decoded
// audio passed the limit or could not be allocated.
void print_decode_refusal(const char *p_class, DecodedAudio::Result p_result, int64_t p_size);

} // namespace godot
