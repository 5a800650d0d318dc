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

// Where a looping playback goes back to the loop offset: the earlier of the beat-length point and
// the loop end (each a frame, or -1 for none). A beat loop fades its tail out over the next pass;
// the loop end goes on exactly, and wins a tie: nothing past it is meant to be heard.
struct LoopPoint {
	int64_t frame = -1;
	bool fade = false;
};

inline LoopPoint loop_point(int64_t p_beat_end, int64_t p_loop_end) {
	LoopPoint point;
	point.fade = p_beat_end >= 0 && (p_loop_end < 0 || p_beat_end < p_loop_end);
	point.frame = point.fade ? p_beat_end : p_loop_end;
	return point;
}

} // namespace godot
