#pragma once

// Beat-length loops as the engine's Ogg Vorbis playback plays them (modules/vorbis): with bpm
// and beat count set, a looping playback goes back to the loop offset when it reaches
// beat count × 60 / bpm seconds into the stream, and the 256 frames past that point are faded
// out over the start of the next pass.

#include <godot_cpp/classes/audio_frame.hpp>

#include <cmath>
#include <cstdint>

namespace godot {

// The frame of the loop point at p_rate, or -1 when the loop runs to the end of the data (no
// bpm or beat count, NaN, or a point too far for any file to reach).
inline int64_t beat_loop_end(double p_bpm, int32_t p_beat_count, double p_rate) {
	if (!(p_bpm > 0.0) || p_beat_count <= 0 || !(p_rate > 0.0)) {
		return -1;
	}
	const double frames = std::floor(static_cast<double>(p_beat_count) * p_rate * 60.0 / p_bpm);
	if (!(frames < 4.0e18)) {
		return -1;
	}
	return static_cast<int64_t>(frames);
}

struct LoopFade {
	static constexpr int FADE_FRAMES = 256;

	AudioFrame tail[FADE_FRAMES] = {};
	// The next tail frame to add; FADE_FRAMES when no fade is running.
	int position = FADE_FRAMES;

	// Reads the tail past the loop point through p_read(p_dst, p_frames), which gives the frames it
	// read, 0 or less at the end of the data; past that the tail is silence.
	template <typename Read>
	void begin(Read p_read) {
		int frames = 0;
		while (frames < FADE_FRAMES) {
			const int frames_read = p_read(tail + frames, FADE_FRAMES - frames);
			if (frames_read <= 0) {
				break;
			}
			frames += frames_read;
		}
		for (int i = frames; i < FADE_FRAMES; i++) {
			tail[i] = AudioFrame{ 0.0f, 0.0f };
		}
		position = 0;
	}

	void cancel() { position = FADE_FRAMES; }

	// Adds the fading tail onto p_count frames that were just written at p_buffer.
	void apply(AudioFrame *p_buffer, int p_count) {
		const int end = FADE_FRAMES - position < p_count ? FADE_FRAMES : position + p_count;
		for (int i = position; i < end; i++) {
			const float gain = float(FADE_FRAMES - i) / float(FADE_FRAMES);
			p_buffer[i - position].left += tail[i].left * gain;
			p_buffer[i - position].right += tail[i].right * gain;
		}
		position = end;
	}
};

} // namespace godot
