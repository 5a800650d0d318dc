/*
 * Turns the engine's virtual calls into plain functions. A stream object yields a playback, which
 * is then mixed block by block, drained to its end or asked for its state.
 */
#include "support/streams.h"

#include <corvane_host/value.h>

#include <gtest/gtest.h>

using corvane_host::Object;
using corvane_host::Value;

Object make_stream(const std::string &p_class, const std::vector<uint8_t> &p_bytes) {
	Object stream = Object::create(p_class);
	stream.call("set_data", p_bytes);
	return stream;
}

Object make_playback(const Object &p_stream) {
	return p_stream.call_virtual("_instantiate_playback").as_object();
}

Frames mix(const Object &p_playback, int p_frames) {
	// At least one element, so the buffer pointer stays non-null when p_frames is 0 or negative.
	Frames out(p_frames > 0 ? static_cast<size_t>(p_frames) : 1);
	const int64_t written = p_playback.call_virtual("_mix_resampled", Value::pointer(out.data()), p_frames).as_int();
	EXPECT_GE(written, 0);
	EXPECT_LE(written, p_frames > 0 ? p_frames : 0);
	out.resize(written > 0 ? static_cast<size_t>(written) : 0);
	return out;
}

Frames mix_to_end(const Object &p_playback, int p_chunk) {
	Frames all;
	while (true) {
		const Frames part = mix(p_playback, p_chunk);
		all.insert(all.end(), part.begin(), part.end());
		// A short block is the only way out, so p_chunk must be above zero.
		if (part.size() < static_cast<size_t>(p_chunk)) {
			return all;
		}
	}
}

bool playing(const Object &p_playback) {
	return p_playback.call_virtual("_is_playing").as_bool();
}

int64_t loops(const Object &p_playback) {
	return p_playback.call_virtual("_get_loop_count").as_int();
}

double position(const Object &p_playback) {
	return p_playback.call_virtual("_get_playback_position").as_float();
}

Frames slice(const Frames &p_frames, size_t p_from, size_t p_count) {
	if (p_from >= p_frames.size()) {
		return Frames();
	}
	// Compared by subtraction because p_from + p_count would wrap with the default SIZE_MAX. From
	// 3 in 10 frames, SIZE_MAX is not below 7, so end is 10.
	const size_t end = p_count < p_frames.size() - p_from ? p_from + p_count : p_frames.size();
	return Frames(p_frames.begin() + static_cast<std::ptrdiff_t>(p_from), p_frames.begin() + static_cast<std::ptrdiff_t>(end));
}
