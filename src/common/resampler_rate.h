#pragma once

namespace godot {

// The rate a playback gives the engine's resampler: its data's, or 48 kHz where it has none (no
// stream, or FLAC data without a rate). The resampler never advances at 0, and at this rate
// whatever such a playback decodes still ends in its own time.
inline float resampler_rate(double p_data_rate) {
	return static_cast<float>(p_data_rate > 0.0 ? p_data_rate : 48000.0);
}

} // namespace godot
