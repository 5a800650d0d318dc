// AudioStreamPlaybackFLAC, what only FLAC has: every bit depth, channel count and rate delivered
// (mono and stereo exactly, more channels mixed down to stereo), requests across blocks, data
// without a total in STREAMINFO, and libFLAC's complaints about a damaged frame. What both
// playbacks share is in audio_stream_playback_test.cpp.

#include "support/decoded_frames.h"
#include "support/flac_fixture.h"
#include "support/streams.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
namespace output = corvane_host::output;

namespace {

// What the playback must deliver for an interleaved signal: mono on both sides, stereo as it is,
// more channels mixed down.
Frames expected_frames(const FlacFixtureOptions &p_options, const std::vector<int32_t> &p_samples, size_t p_from = 0, size_t p_count = SIZE_MAX) {
	const unsigned channels = p_options.channels;
	const size_t frames = p_samples.size() / channels;
	Frames out;
	for (size_t i = p_from; i < frames && out.size() < p_count; i++) {
		float converted[8];
		for (unsigned c = 0; c < channels; c++) {
			converted[c] = flac_expected_float(p_samples[i * channels + c], p_options.bits_per_sample);
		}
		out.push_back(channels > 2 ? flac_stereo_mix(converted, channels) : AudioFrame{ converted[0], converted[channels - 1] });
	}
	return out;
}

::testing::AssertionResult same_frames(const Frames &p_got, const Frames &p_want) {
	return frames_within(p_got, p_want, 0.0f);
}

// Mono and stereo exactly, a mix of more channels as closely as float sums allow.
::testing::AssertionResult as_expected(const Frames &p_got, const Frames &p_want, unsigned p_channels) {
	return frames_within(p_got, p_want, p_channels > 2 ? FLAC_MIX_TOLERANCE : 0.0f);
}

class FlacPlaybackTest : public corvane_host::EngineTest {
protected:
	static Object make_stream(const std::vector<uint8_t> &p_bytes) {
		return ::make_stream("AudioStreamFLAC", p_bytes);
	}
};

class FlacPlaybackFormatTest : public FlacPlaybackTest, public ::testing::WithParamInterface<FlacFormatCase> {};

TEST_P(FlacPlaybackFormatTest, DeliversEveryFormat) {
	const FlacFormatCase format = GetParam();
	FlacFixtureOptions options;
	options.bits_per_sample = format.bits;
	options.channels = format.channels;
	options.sample_rate = format.rate;
	options.blocksize = 1152;
	const size_t frames = 5000;
	const std::vector<int32_t> samples = flac_test_signal(options, frames);

	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	Object playback = make_playback(stream);
	EXPECT_EQ(playback.call_virtual("_get_stream_sampling_rate").as_float(), static_cast<double>(format.rate));
	playback.call_virtual("_start", 0.0);
	ASSERT_TRUE(playing(playback));

	const Frames got = mix_to_end(playback, 700);
	EXPECT_TRUE(as_expected(got, expected_frames(options, samples, RESAMPLER_BLOCK), format.channels));
	if (format.channels == 1) {
		for (const AudioFrame &frame : got) {
			ASSERT_EQ(frame.left, frame.right);
		}
	}
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(position(playback), static_cast<double>(frames) / format.rate);
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Formats, FlacPlaybackFormatTest, ::testing::ValuesIn(flac_format_cases()),
		[](const ::testing::TestParamInfo<FlacFormatCase> &p_info) { return flac_format_case_name(p_info.param); });

// Three to eight channels mix down to stereo with opusfile's weights for the same speakers,
// against libFLAC's decode of the same bytes. Every channel carries a tone of its own near full
// scale, so a channel weighed as another speaker shows; while all stand at their peak, the mix of
// five or more (whose weights on a side add up to 2) goes past full scale, unclipped.
TEST_F(FlacPlaybackTest, MoreThanTwoChannelsMixDownToStereo) {
	struct Case {
		unsigned channels;
		unsigned bits;
	};
	const Case cases[] = { { 3, 16 }, { 4, 24 }, { 5, 8 }, { 6, 16 }, { 7, 32 }, { 8, 24 } };
	const size_t frames = 6000;
	const size_t peak_from = 3000;
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
		FlacFixtureOptions options;
		options.channels = c.channels;
		options.bits_per_sample = c.bits;
		options.sample_rate = 48000;
		options.blocksize = 1152;
		const int64_t top = (int64_t(1) << (c.bits - 1)) - 1;
		std::vector<int32_t> samples = flac_test_signal(options, frames);
		// Twice the test signal's level, clipped, and every channel at its peak for 100 frames.
		for (size_t i = 0; i < samples.size(); i++) {
			const size_t frame = i / c.channels;
			const bool at_peak = frame >= peak_from && frame < peak_from + 100;
			samples[i] = static_cast<int32_t>(at_peak ? top : std::clamp<int64_t>(2 * int64_t(samples[i]), -top, top));
		}
		const std::vector<uint8_t> bytes = make_flac_fixture(options, samples).bytes;

		Object playback = make_playback(make_stream(bytes));
		playback.call_virtual("_start", 0.0);
		const Frames got = mix_to_end(playback, 1000);
		EXPECT_TRUE(frames_within(got, flac_reference_decode(bytes, RESAMPLER_BLOCK), FLAC_MIX_TOLERANCE));
		ASSERT_GT(got.size(), peak_from);
		if (c.channels >= 5) {
			EXPECT_GT(got[peak_from - RESAMPLER_BLOCK].left, 1.9f);
			EXPECT_GT(got[peak_from - RESAMPLER_BLOCK].right, 1.9f);
		}
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, SampleValuesConvertByTheirBitDepth) {
	struct Case {
		unsigned bits;
		int32_t sample;
		float expected;
	};
	const Case cases[] = {
		{ 16, 16384, 0.5f },
		{ 16, -32768, -1.0f },
		{ 16, 0, 0.0f },
		{ 24, 4194304, 0.5f },
		{ 24, -8388608, -1.0f },
		{ 8, 64, 0.5f },
		{ 8, -128, -1.0f },
		{ 32, 1073741824, 0.5f },
		{ 32, INT32_MIN, -1.0f },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.bits) + " bits, sample " + std::to_string(c.sample));
		FlacFixtureOptions options;
		options.bits_per_sample = c.bits;
		options.channels = 2;
		// Left carries the value, right its negation where that fits.
		const int32_t other = static_cast<int64_t>(c.sample) == -(int64_t(1) << (c.bits - 1)) ? 0 : -c.sample;
		std::vector<int32_t> samples;
		for (size_t i = 0; i < RESAMPLER_BLOCK + 64; i++) {
			samples.push_back(c.sample);
			samples.push_back(other);
		}
		Object stream = make_stream(make_flac_fixture(options, samples).bytes);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		const Frames got = mix(playback, 64);
		ASSERT_EQ(got.size(), 64u);
		EXPECT_EQ(got[0].left, c.expected);
		EXPECT_EQ(got[63].left, c.expected);
		EXPECT_EQ(got[0].right, flac_expected_float(other, c.bits));
	}
}

TEST_F(FlacPlaybackTest, RequestsSpanBlocksAndLeaveTheRestForTheNextCall) {
	FlacFixtureOptions options;
	options.blocksize = 1024;
	const std::vector<int32_t> samples = flac_test_signal(options, 10 * 1024);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);

	// Smaller than a block, exactly the rest of one, several blocks at once, single frames.
	const int requests[] = { 100, 1024 - RESAMPLER_BLOCK - 100, 1, 3000, 1024, 5, 2500 };
	size_t delivered = RESAMPLER_BLOCK;
	for (int request : requests) {
		SCOPED_TRACE("request of " + std::to_string(request) + " at frame " + std::to_string(delivered));
		const Frames got = mix(playback, request);
		EXPECT_TRUE(same_frames(got, expected_frames(options, samples, delivered, request)));
		delivered += request;
		EXPECT_EQ(position(playback), static_cast<double>(delivered) / 44100.0);
	}
	EXPECT_TRUE(playing(playback));
}

// Without a total in STREAMINFO the length comes from the last frame, so seeks, the position and
// loop restarts land where they would with one, for fixed and variable block sizes.
TEST_F(FlacPlaybackTest, WithoutATotalSeekPositionAndLoopWork) {
	FlacFixtureOptions options;
	options.total_samples_in_streaminfo = false;
	const std::vector<int32_t> samples = flac_test_signal(options, 20000);
	const FlacFixture fixed = make_flac_fixture(options, samples);
	for (const FlacFixture &fixture : { fixed, flac_fixture_as_variable_blocksize(fixed, options.blocksize) }) {
		SCOPED_TRACE(&fixture == &fixed ? "fixed" : "variable");
		Object stream = make_stream(fixture.bytes);
		ASSERT_EQ(stream.call_virtual("_get_length").as_float(), 20000.0 / 44100.0);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		mix(playback, 5000);
		for (const size_t sample : { size_t(8820), size_t(19000), size_t(0), size_t(4096) }) {
			playback.call_virtual("_seek", static_cast<double>(sample) / 44100.0);
			EXPECT_EQ(position(playback), static_cast<double>(sample) / 44100.0);
			EXPECT_TRUE(same_frames(mix(playback, 50), expected_frames(options, samples, sample, 50))) << sample;
		}

		stream.call("set_loop", true);
		stream.call("set_loop_offset", 0.1);
		// The resampler's first block takes the last 100 frames and 28 from the loop offset on.
		playback.call_virtual("_start", 19900.0 / 44100.0);
		EXPECT_EQ(loops(playback), 1);
		EXPECT_TRUE(same_frames(mix(playback, 200), expected_frames(options, samples, 4410 + RESAMPLER_BLOCK - 100, 200)));
		stream.call("set_loop", false);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, CorruptedFrameIsReportedAndPlaybackGoesOn) {
	FlacFixtureOptions options;
	options.blocksize = 1024;
	const std::vector<int32_t> samples = flac_test_signal(options, 8 * 1024);
	FlacFixture fixture = make_flac_fixture(options, samples);
	// The last byte of the fourth frame is its CRC-16: the frame decodes but does not check.
	fixture.bytes[fixture.frame_offsets[4] - 1] ^= 0x5a;

	Object stream = make_stream(fixture.bytes);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	const Frames got = mix_to_end(playback, 1500);
	// libFLAC names the damage, then finds its way back to the frames behind it.
	EXPECT_EQ(output::take_printerr(), Lines({ "AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH", "AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC" }));
	// What it could not decode arrives as silence, so every frame keeps its place.
	ASSERT_EQ(got.size(), 8u * 1024 - RESAMPLER_BLOCK);
	EXPECT_TRUE(same_frames(Frames(got.begin(), got.begin() + 3 * 1024 - RESAMPLER_BLOCK), expected_frames(options, samples, RESAMPLER_BLOCK, 3 * 1024 - RESAMPLER_BLOCK)));
	EXPECT_TRUE(same_frames(Frames(got.begin() + 5 * 1024 - RESAMPLER_BLOCK, got.end()), expected_frames(options, samples, 5 * 1024)));
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(position(playback), 8.0 * 1024 / 44100);
}

} // namespace
