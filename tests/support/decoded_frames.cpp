#include "decoded_frames.h"

#include <cmath>

::testing::AssertionResult frames_within(const std::vector<corvane_host::AudioFrame> &p_got,
		const std::vector<corvane_host::AudioFrame> &p_want, float p_tolerance) {
	if (p_got.size() != p_want.size()) {
		return ::testing::AssertionFailure() << p_got.size() << " frames, want " << p_want.size();
	}
	size_t first_bad = p_got.size();
	float largest = 0.0f;
	for (size_t i = 0; i < p_got.size(); i++) {
		const float difference = std::fmax(std::fabs(p_got[i].left - p_want[i].left), std::fabs(p_got[i].right - p_want[i].right));
		// NaN differences fail too.
		if (!(difference <= p_tolerance) && first_bad == p_got.size()) {
			first_bad = i;
		}
		largest = std::fmax(largest, difference);
	}
	if (first_bad == p_got.size()) {
		return ::testing::AssertionSuccess();
	}
	const corvane_host::AudioFrame &got = p_got[first_bad];
	const corvane_host::AudioFrame &want = p_want[first_bad];
	return ::testing::AssertionFailure() << "frame " << first_bad << " is (" << got.left << ", " << got.right << "), want ("
										 << want.left << ", " << want.right << ") within " << p_tolerance
										 << "; largest difference " << largest;
}
