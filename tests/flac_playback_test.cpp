// AudioStreamPlaybackFLAC driven the way the engine drives it: _start, _mix_resampled on the
// audio thread's behalf, seeks, loops and the decoder's own complaints.

#include "support/flac_fixture.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Value;
namespace output = corvane_host::output;

namespace {

using Lines = std::vector<std::string>;
using Frames = std::vector<AudioFrame>;

// begin_resample, called by _start, pulls the engine's first internal block of this many frames
// through _mix_resampled; a test that mixes directly after _start continues after them.
constexpr size_t RESAMPLER_BLOCK = 128;

// What the playback must deliver for an interleaved signal: channels 0 and 1, mono on both sides.
Frames expected_frames(const FlacFixtureOptions &p_options, const std::vector<int32_t> &p_samples, size_t p_from = 0, size_t p_count = SIZE_MAX) {
	const size_t frames = p_samples.size() / p_options.channels;
	Frames out;
	for (size_t i = p_from; i < frames && out.size() < p_count; i++) {
		const int32_t *frame = &p_samples[i * p_options.channels];
		const float left = flac_expected_float(frame[0], p_options.bits_per_sample);
		const float right = p_options.channels == 1 ? left : flac_expected_float(frame[1], p_options.bits_per_sample);
		out.push_back({ left, right });
	}
	return out;
}

bool same_frames(const Frames &p_a, const Frames &p_b) {
	if (p_a.size() != p_b.size()) {
		return false;
	}
	for (size_t i = 0; i < p_a.size(); i++) {
		if (p_a[i].left != p_b[i].left || p_a[i].right != p_b[i].right) {
			return false;
		}
	}
	return true;
}

class FlacPlaybackTest : public corvane_host::EngineTest {
protected:
	Object make_stream(const std::vector<uint8_t> &p_bytes) {
		Object stream = Object::create("AudioStreamFLAC");
		stream.call("set_data", p_bytes);
		return stream;
	}

	Object make_playback(const Object &p_stream) {
		return p_stream.call_virtual("_instantiate_playback").as_object();
	}

	Frames mix(const Object &p_playback, int p_frames) {
		Frames out(p_frames > 0 ? p_frames : 1);
		const int64_t written = p_playback.call_virtual("_mix_resampled", Value::pointer(out.data()), p_frames).as_int();
		EXPECT_GE(written, 0);
		EXPECT_LE(written, p_frames > 0 ? p_frames : 0);
		out.resize(written > 0 ? written : 0);
		return out;
	}

	// Mixes until the playback stops delivering, in requests of p_chunk frames.
	Frames mix_all(const Object &p_playback, int p_chunk) {
		Frames all;
		while (true) {
			const Frames part = mix(p_playback, p_chunk);
			all.insert(all.end(), part.begin(), part.end());
			if (part.empty()) {
				return all;
			}
		}
	}

	double position(const Object &p_playback) {
		return p_playback.call_virtual("_get_playback_position").as_float();
	}
	bool playing(const Object &p_playback) {
		return p_playback.call_virtual("_is_playing").as_bool();
	}
	int64_t loops(const Object &p_playback) {
		return p_playback.call_virtual("_get_loop_count").as_int();
	}
};

struct FormatCase {
	unsigned bits;
	unsigned channels;
	unsigned rate;
};

class FlacPlaybackFormatTest : public FlacPlaybackTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FlacPlaybackFormatTest, DeliversTheFirstTwoChannelsExactly) {
	const FormatCase format = GetParam();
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

	const Frames got = mix_all(playback, 700);
	EXPECT_TRUE(same_frames(got, expected_frames(options, samples, RESAMPLER_BLOCK)));
	if (format.channels == 1) {
		for (const AudioFrame &frame : got) {
			ASSERT_EQ(frame.left, frame.right);
		}
	}
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(position(playback), static_cast<double>(frames) / format.rate);
	EXPECT_EQ(output::take_printerr(), Lines());
}

std::vector<FormatCase> all_formats() {
	std::vector<FormatCase> cases;
	for (unsigned bits : { 8u, 16u, 24u, 32u }) {
		for (unsigned channels : { 1u, 2u, 6u }) {
			for (unsigned rate : { 44100u, 48000u, 96000u }) {
				cases.push_back({ bits, channels, rate });
			}
		}
	}
	return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, FlacPlaybackFormatTest, ::testing::ValuesIn(all_formats()),
		[](const ::testing::TestParamInfo<FormatCase> &p_info) {
			return std::to_string(p_info.param.bits) + "bit_" + std::to_string(p_info.param.channels) + "ch_" + std::to_string(p_info.param.rate);
		});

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

TEST_F(FlacPlaybackTest, NothingIsDecodedForEmptyRequestsOrWhileStopped) {
	FlacFixtureOptions options;
	const std::vector<int32_t> samples = flac_test_signal(options, 4096);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	Object playback = make_playback(stream);

	EXPECT_TRUE(mix(playback, 64).empty()); // never started
	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(mix(playback, 0).empty());
	EXPECT_TRUE(mix(playback, -5).empty());
	EXPECT_EQ(position(playback), RESAMPLER_BLOCK / 44100.0);
	EXPECT_TRUE(same_frames(mix(playback, 10), expected_frames(options, samples, RESAMPLER_BLOCK, 10)));

	playback.call_virtual("_stop");
	EXPECT_FALSE(playing(playback));
	EXPECT_TRUE(mix(playback, 64).empty());
	EXPECT_EQ(position(playback), (RESAMPLER_BLOCK + 10.0) / 44100.0);
}

TEST_F(FlacPlaybackTest, EndWithoutLoopReturnsWhatIsLeftThenStops) {
	FlacFixtureOptions options;
	options.blocksize = 1000;
	const std::vector<int32_t> samples = flac_test_signal(options, 10000);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);

	struct Case {
		int first;
		int second;
		size_t second_gets;
	};
	// The end falls inside the second request, or exactly at the end of the first.
	const Case cases[] = { { 9000 - RESAMPLER_BLOCK, 4096, 1000 }, { 10000 - RESAMPLER_BLOCK, 4096, 0 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.first);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		EXPECT_EQ(mix(playback, c.first).size(), static_cast<size_t>(c.first));
		const Frames last = mix(playback, c.second);
		EXPECT_TRUE(same_frames(last, expected_frames(options, samples, RESAMPLER_BLOCK + c.first, c.second)));
		EXPECT_EQ(last.size(), c.second_gets);
		EXPECT_FALSE(playing(playback));
		EXPECT_TRUE(mix(playback, 4096).empty());
		EXPECT_EQ(position(playback), 10000.0 / 44100.0);
		EXPECT_EQ(loops(playback), 0);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, LoopRestartsAtTheOffsetWithinTheSameCall) {
	FlacFixtureOptions options;
	options.channels = 1;
	options.blocksize = 4096;
	const std::vector<int32_t> samples = flac_test_signal(options, 44100);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	EXPECT_EQ(mix(playback, 40000 - RESAMPLER_BLOCK).size(), 40000u - RESAMPLER_BLOCK);

	// Loop settings made while playing reach the playback at the end of the data.
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 0.5);

	Frames expected = expected_frames(options, samples, 40000);
	const Frames loop_part = expected_frames(options, samples, 22050, 5900);
	expected.insert(expected.end(), loop_part.begin(), loop_part.end());
	EXPECT_TRUE(same_frames(mix(playback, 10000), expected));
	EXPECT_EQ(loops(playback), 1);
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(position(playback), (22050.0 + 5900.0) / 44100.0);

	// One request covering the loop region several times counts every restart.
	const Frames many = mix(playback, 80000);
	EXPECT_EQ(many.size(), 80000u);
	// 16150 frames to the end, then 22050 a turn: three more restarts.
	EXPECT_EQ(loops(playback), 4);
	EXPECT_TRUE(same_frames(Frames(many.begin() + 16150, many.begin() + 16150 + 22050), expected_frames(options, samples, 22050)));
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, SeekTargetsTheSampleAtTheClampedTime) {
	FlacFixtureOptions options;
	const std::vector<int32_t> samples = flac_test_signal(options, 44100 * 2);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);

	struct Case {
		double asked;
		size_t sample;
	};
	const Case cases[] = { { 1.5, 66150 }, { -1.0, 0 }, { 0.25, 11025 }, { 1.999, 88155 }, { std::numeric_limits<double>::quiet_NaN(), 0 }, { 0.0, 0 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.asked);
		playback.call_virtual("_seek", c.asked);
		EXPECT_EQ(position(playback), static_cast<double>(c.sample) / 44100.0);
		EXPECT_TRUE(same_frames(mix(playback, 20), expected_frames(options, samples, c.sample, 20)));
	}
	EXPECT_EQ(position(playback), 20.0 / 44100.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, SeekAtOrPastTheEndStandsAtTheEnd) {
	FlacFixtureOptions options;
	const std::vector<int32_t> samples = flac_test_signal(options, 44100 * 2);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	mix(playback, 100);

	// libFLAC has no sample to seek to at the length; the playback stands there instead.
	playback.call_virtual("_seek", 7.5);
	EXPECT_EQ(position(playback), 2.0);
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(loops(playback), 0);

	// From there, seeks and starts still land.
	playback.call_virtual("_seek", 1.0);
	EXPECT_EQ(position(playback), 1.0);
	EXPECT_TRUE(same_frames(mix(playback, 50), expected_frames(options, samples, 44100, 50)));
	playback.call_virtual("_seek", 2.0);
	EXPECT_TRUE(mix(playback, 50).empty());
	EXPECT_FALSE(playing(playback));
	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(playing(playback));
	EXPECT_TRUE(same_frames(mix(playback, 50), expected_frames(options, samples, RESAMPLER_BLOCK, 50)));
	EXPECT_EQ(output::take_printerr(), Lines());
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

TEST_F(FlacPlaybackTest, StartAfterStopReusesTheDecoderFromTheTop) {
	FlacFixtureOptions options;
	options.channels = 1;
	const std::vector<int32_t> samples = flac_test_signal(options, 20000);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	stream.call("set_loop", true);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	mix(playback, 50000);
	EXPECT_EQ(loops(playback), 2);

	playback.call_virtual("_stop");
	EXPECT_FALSE(playing(playback));
	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(loops(playback), 0);
	EXPECT_EQ(position(playback), RESAMPLER_BLOCK / 44100.0);
	EXPECT_TRUE(same_frames(mix(playback, 30), expected_frames(options, samples, RESAMPLER_BLOCK, 30)));

	// Starting again while playing also begins where it is asked to.
	playback.call_virtual("_start", 0.25);
	EXPECT_EQ(position(playback), (11025.0 + RESAMPLER_BLOCK) / 44100.0);
	EXPECT_TRUE(same_frames(mix(playback, 30), expected_frames(options, samples, 11025 + RESAMPLER_BLOCK, 30)));
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, StreamWithoutDataGivesAPlaybackThatNeverPlays) {
	Object stream = Object::create("AudioStreamFLAC");
	Object playback = make_playback(stream);
	ASSERT_FALSE(playback.is_null());
	EXPECT_EQ(playback.get_class(), "AudioStreamPlaybackFLAC");
	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_TRUE(mix(playback, 256).empty());
	playback.call_virtual("_seek", 1.0);
	EXPECT_EQ(position(playback), 0.0);
	// Never 0, which would stall the engine's resampler: the rate of a playback without one.
	EXPECT_EQ(playback.call_virtual("_get_stream_sampling_rate").as_float(), 48000.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, InvalidStreamStillGivesAPlayback) {
	Object stream = make_stream({ 'n', 'o', 't', ' ', 'f', 'l', 'a', 'c' });
	output::clear_printerr();
	// libFLAC's search for the stream start reports what it skips before giving up.
	const Lines open_failure = {
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC",
		"AudioStreamPlaybackFLAC: decoder initialization failed",
	};
	Object playback = make_playback(stream);
	ASSERT_FALSE(playback.is_null());
	EXPECT_EQ(output::take_printerr(), open_failure);
	// Every start tries to open the data again.
	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(output::take_printerr(), open_failure);
	EXPECT_TRUE(mix(playback, 64).empty());
}

TEST_F(FlacPlaybackTest, CreatedByClassNameWithoutAStream) {
	Object playback = Object::create("AudioStreamPlaybackFLAC");
	ASSERT_FALSE(playback.is_null());
	EXPECT_EQ(playback.call_virtual("_get_stream_sampling_rate").as_float(), 48000.0);
	EXPECT_EQ(position(playback), 0.0);
	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_TRUE(mix(playback, 64).empty());
	playback.call_virtual("_seek", 1.0);
	playback.call_virtual("_stop");
	playback.call_virtual("_tag_used_streams");
	EXPECT_EQ(loops(playback), 0);
	EXPECT_EQ(position(playback), 0.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, NewDataInTheStreamLeavesARunningPlaybackOnItsOwnBytes) {
	FlacFixtureOptions options;
	const std::vector<int32_t> samples = flac_test_signal(options, 8000);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	mix(playback, 1000);

	FlacFixtureOptions other = options;
	other.sample_rate = 48000;
	stream.call("set_data", make_flac_fixture(other, std::vector<int32_t>(2 * 4000, 7)).bytes);
	// The rate went with the bytes, the playback's own copy.
	EXPECT_EQ(playback.call_virtual("_get_stream_sampling_rate").as_float(), 44100.0);
	EXPECT_TRUE(same_frames(mix(playback, 1000), expected_frames(options, samples, RESAMPLER_BLOCK + 1000, 1000)));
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
	const Frames got = mix_all(playback, 1500);
	// libFLAC names the damage, then finds its way back to the frames behind it.
	EXPECT_EQ(output::take_printerr(), Lines({ "AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH", "AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC" }));
	// What it could not decode arrives as silence, so every frame keeps its place.
	ASSERT_EQ(got.size(), 8u * 1024 - RESAMPLER_BLOCK);
	EXPECT_TRUE(same_frames(Frames(got.begin(), got.begin() + 3 * 1024 - RESAMPLER_BLOCK), expected_frames(options, samples, RESAMPLER_BLOCK, 3 * 1024 - RESAMPLER_BLOCK)));
	EXPECT_TRUE(same_frames(Frames(got.begin() + 5 * 1024 - RESAMPLER_BLOCK, got.end()), expected_frames(options, samples, 5 * 1024)));
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(position(playback), 8.0 * 1024 / 44100);
}

TEST_F(FlacPlaybackTest, LoopRestartThatYieldsNothingEndsPlayback) {
	Watchdog watchdog;
	FlacFixtureOptions options;
	const std::vector<int32_t> samples = flac_test_signal(options, 44100);
	const std::vector<uint8_t> bytes = make_flac_fixture(options, samples).bytes;

	struct Case {
		const char *name;
		void (*arrange)(const Object &p_stream);
		Lines lines;
	};
	const Case cases[] = {
		// The loop offset is the very end: the restart lands where nothing is left.
		{ "offset at the end", [](const Object &p_stream) { p_stream.call("set_loop_offset", 1.0); }, {} },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Object stream = make_stream(bytes);
		stream.call("set_loop", true);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		EXPECT_EQ(mix(playback, 44000 - RESAMPLER_BLOCK).size(), 44000u - RESAMPLER_BLOCK);
		c.arrange(stream);

		EXPECT_TRUE(same_frames(mix(playback, 4096), expected_frames(options, samples, 44000)));
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(loops(playback), 1);
		EXPECT_TRUE(mix(playback, 4096).empty());
		EXPECT_EQ(output::take_printerr(), c.lines);
	}
}

TEST_F(FlacPlaybackTest, PlaysThroughTheEngineResampler) {
	FlacFixtureOptions options;
	options.sample_rate = 48000;
	const std::vector<int32_t> samples = flac_test_signal(options, 24000);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	corvane_host::audio_server::set_mix_rate(44100.0f);

	corvane_host::Player player(stream);
	player.play(0.0f);
	ASSERT_FALSE(player.playback().is_null());
	EXPECT_EQ(corvane_host::audio_server::begin_resample_count(player.playback()), 1);
	EXPECT_TRUE(player.is_playing());
	// Half a second of audio at 48000 Hz comes out as about half a second at 44100 Hz.
	EXPECT_EQ(player.mix(10000).size(), 10000u);
	EXPECT_EQ(player.mix(10000).size(), 10000u);
	EXPECT_GT(player.get_playback_position(), 0.4);
	const size_t tail = player.mix(10000).size();
	EXPECT_GT(tail, 0u);
	EXPECT_LT(tail, 10000u);
	EXPECT_FALSE(player.is_playing());
	// Off the server's list the player reports 0; the playback itself stands at the end.
	EXPECT_EQ(player.get_playback_position(), 0.0);
	EXPECT_EQ(player.playback().call_virtual("_get_playback_position").as_float(), 0.5);

	// Looping keeps the resampler fed across the restarts: three seconds of a half-second
	// stream that loops its second half.
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 0.25);
	corvane_host::Player looping(stream);
	looping.play(0.0f);
	EXPECT_EQ(looping.mix(3 * 44100).size(), 3u * 44100);
	EXPECT_TRUE(looping.is_playing());
	EXPECT_GE(looping.get_loop_count(), 10);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, AtTheStreamRateTheMixIsTheDecodeTwoFramesLate) {
	// At 48000 Hz the cubic interpolation lands on its second history frame: output frame i is
	// decoded frame i - 2, the first two being the cleared history.
	corvane_host::audio_server::set_mix_rate(48000.0f);
	FlacFixtureOptions options;
	options.sample_rate = 48000;
	const std::vector<int32_t> samples = flac_test_signal(options, 48000);
	Object stream = make_stream(make_flac_fixture(options, samples).bytes);
	corvane_host::Player player(stream);
	player.play(0.0f);
	EXPECT_EQ(corvane_host::audio_server::begin_resample_count(player.playback()), 1);

	const Frames got = player.mix(10000);
	ASSERT_EQ(got.size(), 10000u);
	EXPECT_TRUE(same_frames(Frames(got.begin(), got.begin() + 2), Frames(2)));
	EXPECT_TRUE(same_frames(Frames(got.begin() + 2, got.end()), expected_frames(options, samples, 0, 9998)));

	// A restart plays from its new start at once, with nothing of the old position (once the old
	// playback has faded out).
	player.stop();
	player.mix_block();
	player.play(0.5f);
	const Frames restarted = player.mix(1000);
	ASSERT_EQ(restarted.size(), 1000u);
	EXPECT_TRUE(same_frames(Frames(restarted.begin() + 2, restarted.end()), expected_frames(options, samples, 24000, 998)));

	// Nor after a seek to the end.
	player.seek(1.0f);
	EXPECT_FALSE(player.playback().call_virtual("_is_playing").as_bool());
	player.mix_block();
	player.play(0.0f);
	const Frames again = player.mix(1000);
	ASSERT_EQ(again.size(), 1000u);
	EXPECT_TRUE(same_frames(Frames(again.begin() + 2, again.end()), expected_frames(options, samples, 0, 998)));
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacPlaybackTest, StartThatCannotPlayDoesNotBeginResampling) {
	corvane_host::Player player(Object::create("AudioStreamFLAC"));
	player.play(0.0f);
	ASSERT_FALSE(player.playback().is_null());
	EXPECT_FALSE(player.playback().call_virtual("_is_playing").as_bool());
	EXPECT_EQ(corvane_host::audio_server::begin_resample_count(player.playback()), 0);
}

} // namespace
