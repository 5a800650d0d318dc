#include "flac_stereo.h"

#include <cmath>
#include <cstdint>

namespace godot {

namespace {

// opusfile's weights for mixing 3 to 8 channels down to stereo ({left, right} per channel), in
// FLAC's channel order instead of Vorbis'. Quadraphonic takes 0.366 for the back right channel's
// right side, as opusfile's fixed-point table and the back left channel have it; its float
// table's 0.336 makes that one speaker quieter than its mirror.
constexpr float STEREO_DOWNMIX[6][8][2] = {
	// L R C
	{ { 0.5858f, 0.0f }, { 0.0f, 0.5858f }, { 0.4142f, 0.4142f } },
	// FL FR BL BR
	{ { 0.4226f, 0.0f }, { 0.0f, 0.4226f }, { 0.366f, 0.2114f }, { 0.2114f, 0.366f } },
	// FL FR FC BL BR
	{ { 0.651f, 0.0f }, { 0.0f, 0.651f }, { 0.46f, 0.46f }, { 0.5636f, 0.3254f }, { 0.3254f, 0.5636f } },
	// FL FR FC LFE BL BR
	{ { 0.529f, 0.0f }, { 0.0f, 0.529f }, { 0.3741f, 0.3741f }, { 0.3741f, 0.3741f }, { 0.4582f, 0.2645f }, { 0.2645f, 0.4582f } },
	// FL FR FC LFE BC SL SR
	{ { 0.4553f, 0.0f }, { 0.0f, 0.4553f }, { 0.322f, 0.322f }, { 0.322f, 0.322f }, { 0.2788f, 0.2788f }, { 0.3943f, 0.2277f }, { 0.2277f, 0.3943f } },
	// FL FR FC LFE BL BR SL SR
	{ { 0.3886f, 0.0f }, { 0.0f, 0.3886f }, { 0.2748f, 0.2748f }, { 0.2748f, 0.2748f }, { 0.3366f, 0.1943f }, { 0.1943f, 0.3366f }, { 0.3366f, 0.1943f }, { 0.1943f, 0.3366f } },
};

} // namespace

bool flac_block_is_convertible(const FLAC__Frame *p_frame) {
	const uint32_t channels = p_frame->header.channels;
	return channels > 0 && channels <= FLAC__MAX_CHANNELS && p_frame->header.bits_per_sample > 0;
}

void flac_block_to_stereo(const FLAC__Frame *p_frame, const FLAC__int32 *const p_buffer[], AudioFrame *r_out) {
	const uint32_t channels = p_frame->header.channels;
	const uint32_t bits = p_frame->header.bits_per_sample;
	AudioFrame *out = r_out;
	// A power of two: multiplying by it is exact, the same as dividing by its inverse, and cheaper.
	const float scale = ldexpf(1.0f, 1 - static_cast<int>(bits));
	const uint32_t frames = p_frame->header.blocksize;
	if (channels <= 2) {
		const FLAC__int32 *left = p_buffer[0];
		const FLAC__int32 *right = channels == 1 ? p_buffer[0] : p_buffer[1];
		for (uint32_t i = 0; i < frames; i++) {
			out[i].left = static_cast<float>(left[i]) * scale;
			out[i].right = static_cast<float>(right[i]) * scale;
		}
		return;
	}

	// FLAC decorrelates only two channels, so these arrive as recorded. The weights times the scale
	// are exact (a power of two): each product is what weighting the converted sample would give.
	// Not clipped, as opusfile's float output is not: from five channels on the weights of a side
	// add up to 2, and the engine mixes in float anyway.
	const float(*weights)[2] = STEREO_DOWNMIX[channels - 3];
	float left_weights[8];
	float right_weights[8];
	for (uint32_t c = 0; c < channels; c++) {
		left_weights[c] = weights[c][0] * scale;
		right_weights[c] = weights[c][1] * scale;
	}
	for (uint32_t i = 0; i < frames; i++) {
		float left = 0.0f;
		float right = 0.0f;
		for (uint32_t c = 0; c < channels; c++) {
			const float sample = static_cast<float>(p_buffer[c][i]);
			left += left_weights[c] * sample;
			right += right_weights[c] * sample;
		}
		out[i].left = left;
		out[i].right = right;
	}
}


} // namespace godot
