/*
 * Holds decoded samples in one realloc'd float block that starts mono and turns stereo at most
 * once. Sizes and offsets are counted in frames, so each one depends on the current channel count.
 * Both reserve and append check the byte limit, widen if stereo is needed, then grow the block;
 * append copies in after that. Reading hands out stereo frames whichever layout is stored.
 */
#include "decoded_audio.h"

#include <godot_cpp/variant/utility_functions.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace godot {

// The memcpy calls in append and read treat AudioFrame arrays as plain left/right float pairs,
// which padding would break.
static_assert(sizeof(AudioFrame) == 2 * sizeof(float), "AudioFrame is interleaved stereo");

DecodedAudio::~DecodedAudio() {
	std::free(samples);
}

int64_t DecodedAudio::size_of(int64_t p_frames, int32_t p_channels) {
	return p_frames * std::min<int32_t>(p_channels, 2) * static_cast<int64_t>(sizeof(float));
}

// No exceptions across the engine: a refused allocation is a result, not a throw.
bool DecodedAudio::grow_to(int64_t p_frames) {
	if (p_frames <= capacity) {
		return true;
	}
	// A failed realloc leaves the old block valid, so samples is replaced only on success and
	// earlier audio survives.
	float *grown = static_cast<float *>(std::realloc(samples, static_cast<size_t>(size_of(p_frames, channels))));
	if (!grown) {
		return false;
	}
	samples = grown;
	capacity = p_frames;
	return true;
}

// Mono to stereo in place, from the end back, so that no sample is overwritten before it is read.
bool DecodedAudio::widen() {
	const int64_t mono_capacity = capacity;
	channels = 2;
	// Zero forces grow_to past its early return: the frame count may be unchanged, but each frame
	// now takes 8 bytes, not 4.
	capacity = 0;
	if (!grow_to(std::max<int64_t>(mono_capacity, frames))) {
		channels = 1;
		capacity = mono_capacity;
		return false;
	}
	for (int64_t i = frames - 1; i >= 0; i--) {
		samples[2 * i + 1] = samples[i];
		samples[2 * i] = samples[i];
	}
	return true;
}

DecodedAudio::Result DecodedAudio::reserve(int64_t p_frames, int32_t p_channels) {
	// Never drops below the present channel count, since stereo data is not folded back to mono.
	const int32_t wanted = std::max(channels, std::min<int32_t>(p_channels, 2));
	if (size_of(p_frames, wanted) > SIZE_LIMIT) {
		return OVER_LIMIT;
	}
	if (wanted > channels && !widen()) {
		return OUT_OF_MEMORY;
	}
	return grow_to(p_frames) ? FITS : OUT_OF_MEMORY;
}

DecodedAudio::Result DecodedAudio::append(const AudioFrame *p_frames, int64_t p_count) {
	if (channels == 1) {
		for (int64_t i = 0; i < p_count; i++) {
			// Compares bits, not values: 0.0 and -0.0 count as different, while identical NaNs
			// count as equal.
			if (std::memcmp(&p_frames[i].left, &p_frames[i].right, sizeof(float)) != 0) {
				// Checked before widening, so a refusal here leaves the stored audio mono and
				// untouched.
				if (size_of(frames + p_count, 2) > SIZE_LIMIT) {
					return OVER_LIMIT;
				}
				if (!widen()) {
					return OUT_OF_MEMORY;
				}
				break;
			}
		}
	}
	if (size_of(frames + p_count, channels) > SIZE_LIMIT) {
		return OVER_LIMIT;
	}
	// Doubling: a file whose length was not known up front still appends in linear time.
	if (frames + p_count > capacity && !grow_to(std::max(frames + p_count, std::min(2 * capacity, SIZE_LIMIT / size_of(1, channels))))) {
		return OUT_OF_MEMORY;
	}
	float *out = samples + frames * channels;
	if (channels == 2) {
		std::memcpy(out, p_frames, static_cast<size_t>(p_count) * sizeof(AudioFrame));
	} else {
		for (int64_t i = 0; i < p_count; i++) {
			out[i] = p_frames[i].left;
		}
	}
	frames += p_count;
	return FITS;
}

int32_t DecodedAudio::read(int64_t p_from, AudioFrame *p_dst, int32_t p_frames) const {
	if (p_from < 0 || p_from >= frames || p_frames <= 0) {
		return 0;
	}
	// With 1000 frames stored, asking for 256 from frame 900 gives 100.
	const int32_t count = static_cast<int32_t>(std::min<int64_t>(p_frames, frames - p_from));
	if (channels == 2) {
		std::memcpy(p_dst, samples + 2 * p_from, static_cast<size_t>(count) * sizeof(AudioFrame));
		return count;
	}
	const float *in = samples + p_from;
	for (int32_t i = 0; i < count; i++) {
		p_dst[i].left = in[i];
		p_dst[i].right = in[i];
	}
	return count;
}

void print_decode_refusal(const char *p_class, DecodedAudio::Result p_result, int64_t p_size) {
	char line[256];
	// Divides as double to keep the fraction: 1572864 bytes print as 1.5 MiB.
	const double mib = static_cast<double>(p_size) / double(1 << 20);
	if (p_result == DecodedAudio::OVER_LIMIT) {
		std::snprintf(line, sizeof(line), "%s: Decompressed On Load: the decoded audio would take %.1f MiB, over the limit of %lld MiB; the stream stays compressed", p_class, mib, static_cast<long long>(DecodedAudio::SIZE_LIMIT >> 20));
	} else {
		std::snprintf(line, sizeof(line), "%s: Decompressed On Load: cannot allocate %.1f MiB for the decoded audio; the stream stays compressed", p_class, mib);
	}
	UtilityFunctions::printerr(line);
}

} // namespace godot
