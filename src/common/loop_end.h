#pragma once

// The loop end: a looping playback that reaches it goes on at the loop offset, sample for sample,
// as the engine's WAV stream loops between its begin and end.

#include "clamp_time.h"

#include <cstdint>

namespace godot {

// The frame at p_rate where a looping playback of data p_length seconds long goes back to the
// loop offset, or -1 when it loops at the end of the data: a loop end of 0, one at or past the
// length, or one whose frame is not past the loop offset's. Times become frames as seeks take
// them, floor(time × rate).
inline int64_t loop_end_frame(double p_loop_end, double p_loop_offset, double p_length, double p_rate) {
	if (!(p_loop_end > 0.0) || !(p_loop_end < p_length)) {
		return -1;
	}
	const int64_t end = static_cast<int64_t>(p_rate * p_loop_end);
	const int64_t offset = static_cast<int64_t>(p_rate * clamp_time(p_loop_offset, p_length));
	return end > offset ? end : -1;
}

} // namespace godot
