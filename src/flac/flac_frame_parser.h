#pragma once

// FLAC's frame headers read straight from the bytes, without libFLAC: how the stream measures
// data whose STREAMINFO does not state its length.

#include <cstdint>

namespace godot {

// The STREAMINFO facts a frame header is checked against.
struct FLACStreamInfo {
	int32_t sample_rate;
	int32_t channels;
	int32_t bits_per_sample;
	uint64_t total_samples;
	uint32_t min_blocksize;
	uint32_t max_blocksize;
	uint32_t max_framesize;
};

// The total sample count of data whose STREAMINFO leaves it at 0: where the last frame header
// found near the end of the data says its frame ends (or begins, for a frame cut short); 0 without one.
uint64_t total_from_last_frame(const uint8_t *p_bytes, uint64_t p_size, const FLACStreamInfo &p_info);

} // namespace godot
