#pragma once

// What a reference decoder gives for the same bytes a playback plays, and comparing the two.

#include "support/streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// How far an Ogg Opus decode may stray from the system's opusfile: the library may decode
// through its x86-64-v3 build of libopus, which rounds differently (fused multiply-adds).
constexpr float OPUS_DECODE_TOLERANCE = 2e-5f;

// Frame for frame within p_tolerance on both sides (0: equal); names the first frame that is
// not, and the largest difference.
::testing::AssertionResult frames_within(const Frames &p_got, const Frames &p_want, float p_tolerance);

// The system's opusfile: every stereo float frame op_read_float_stereo gives from sample p_from
// on of a decode from the start (what a playback must give after a seek there; opusfile's own
// seek is not that on tonal music), holes stepped over and counted in r_holes.
// r_error gets the read result that ended the decode; without it that must be the end of data.
Frames opus_reference_decode(const std::vector<uint8_t> &p_bytes, int64_t p_from = 0, int *r_holes = nullptr, int *r_error = nullptr);

// How far a FLAC playback's mix of more than two channels may stray from flac_stereo_mix: the
// playback sums in float.
constexpr float FLAC_MIX_TOLERANCE = 1e-6f;

// One frame of 3 to 8 FLAC channels (samples converted as the playback converts them) mixed down
// to stereo with opusfile's weights for the same speakers, summed in double.
corvane_host::AudioFrame flac_stereo_mix(const float *p_channels, unsigned p_count);

// libFLAC's stream decoder: every frame from p_from on as the playback must deliver it, each
// sample converted as the playback must convert it; a mono file on both sides, more than two
// channels through flac_stereo_mix.
Frames flac_reference_decode(const std::vector<uint8_t> &p_bytes, int64_t p_from = 0);
