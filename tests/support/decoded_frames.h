#pragma once

// Comparing what a playback delivered with what a reference decoder gives for the same bytes.

#include <corvane_host/audio_frame.h>

#include <gtest/gtest.h>

#include <vector>

// How far an Ogg Opus decode may stray from the system's opusfile: the library may decode
// through its x86-64-v3 build of libopus, which rounds differently (fused multiply-adds).
constexpr float OPUS_DECODE_TOLERANCE = 2e-5f;

// Frame for frame within p_tolerance on both sides (0: equal); names the first frame that is
// not, and the largest difference.
::testing::AssertionResult frames_within(const std::vector<corvane_host::AudioFrame> &p_got,
		const std::vector<corvane_host::AudioFrame> &p_want, float p_tolerance);
