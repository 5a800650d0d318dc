#pragma once

namespace godot {

// A time in seconds within 0 and p_length; NaN counts as 0, so that turning the result into a
// sample index stays defined.
inline double clamp_time(double p_seconds, double p_length) {
	if (!(p_seconds > 0.0)) {
		return 0.0;
	}
	return p_seconds < p_length ? p_seconds : p_length;
}

} // namespace godot
