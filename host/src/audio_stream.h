// The engine's AudioStreamPlaybackResampled state, as servers/audio/audio_stream.h declares it.
#pragma once

#include "corvane_host/audio_frame.h"
#include "internal.h"

namespace corvane_host {
namespace internal {

// servers/audio/audio_stream.h: the resampler's fixed-point position and its internal buffer.
struct ResampledPlayback : HostObject {
	static constexpr int FP_BITS = 16;
	static constexpr uint64_t FP_LEN = uint64_t(1) << FP_BITS;
	static constexpr uint64_t FP_MASK = FP_LEN - 1;
	static constexpr int INTERNAL_BUFFER_LEN = 128;
	static constexpr int CUBIC_INTERP_HISTORY = 4;

	AudioFrame internal_buffer[INTERNAL_BUFFER_LEN + CUBIC_INTERP_HISTORY];
	unsigned int internal_buffer_end = unsigned(-1);
	uint64_t mix_offset = 0;

	std::atomic<int> begin_resample_calls{ 0 };

	// The engine's cached _gdvirtual__mix_resampled: looked up on the first mix, then called with
	// the raw ptrcall arguments, converting nothing, as the audio thread does.
	std::atomic<bool> mix_looked_up{ false };
	std::mutex mix_lookup_mutex;
	void *mix_data = nullptr;
	StringNameStorage mix_name;

	explicit ResampledPlayback(const ClassInfo *p_class) :
			HostObject(p_class) {}
};

// AudioStreamPlaybackResampled::_mix_internal: the _mix_resampled override, 0 without one.
int mix_internal(ResampledPlayback *p_playback, AudioFrame *p_buffer, int p_frames);

} // namespace internal
} // namespace corvane_host
