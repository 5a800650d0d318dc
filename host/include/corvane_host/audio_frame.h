// The engine's stereo mix frame (servers/audio/audio_frame.h): two 32-bit floats, left then right.
#pragma once

namespace corvane_host {

struct AudioFrame {
	float left = 0.0f;
	float right = 0.0f;
};

static_assert(sizeof(AudioFrame) == 8, "AudioFrame is two floats");

} // namespace corvane_host
