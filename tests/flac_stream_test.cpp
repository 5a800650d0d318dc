// AudioStreamFLAC, what only FLAC has: the probe over memory and the STREAMINFO facts it
// records, a length without a total in STREAMINFO, and bytes that are no FLAC. What both streams
// share is in audio_stream_test.cpp.

#include "support/flac_fixture.h"
#include "support/streams.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using corvane_host::Object;
namespace output = corvane_host::output;

namespace {

class FlacStreamTest : public corvane_host::EngineTest {
protected:
	static Object make_stream(const std::vector<uint8_t> &p_bytes) {
		return ::make_stream("AudioStreamFLAC", p_bytes);
	}

	static std::vector<uint8_t> encode(const FlacFixtureOptions &p_options, size_t p_frames) {
		return make_flac_fixture(p_options, flac_test_signal(p_options, p_frames)).bytes;
	}
};

class FlacStreamFormatTest : public FlacStreamTest, public ::testing::WithParamInterface<FlacFormatCase> {};

TEST_P(FlacStreamFormatTest, ProbeRecordsStreamInfo) {
	const FlacFormatCase format = GetParam();
	FlacFixtureOptions options;
	options.bits_per_sample = format.bits;
	options.channels = format.channels;
	options.sample_rate = format.rate;
	const size_t frames = format.rate / 4;
	const std::vector<uint8_t> bytes = encode(options, frames);

	Object stream = make_stream(bytes);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_EQ(stream.call("get_bits_per_sample").as_int(), format.bits);
	EXPECT_EQ(stream.call("get_channel_count").as_int(), format.channels);
	EXPECT_EQ(stream.call("get_sample_rate").as_int(), format.rate);
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 0.25);
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	EXPECT_FALSE(stream.call_virtual("_is_monophonic").as_bool());
	EXPECT_EQ(stream.changed_count(), 1);
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Formats, FlacStreamFormatTest, ::testing::ValuesIn(flac_format_cases()),
		[](const ::testing::TestParamInfo<FlacFormatCase> &p_info) { return flac_format_case_name(p_info.param); });

TEST_F(FlacStreamTest, TenSecondsAt44100) {
	FlacFixtureOptions options;
	options.channels = 1;
	Object stream = make_stream(make_flac_fixture(options, std::vector<int32_t>(441000, 0)).bytes);
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 10.0);
	EXPECT_EQ(stream.call("get_sample_rate").as_int(), 44100);
}

// STREAMINFO without a total (an encoder writing to a pipe): the length comes from the last frame
// header, for fixed and variable block sizes, past a tail after the last frame (false syncs
// among it) and short of a frame cut off by the end of the data. Without a frame header near the
// end it stays 0.0.
TEST_F(FlacStreamTest, WithoutATotalTheLengthComesFromTheLastFrame) {
	FlacFixtureOptions options;
	options.total_samples_in_streaminfo = false;
	const FlacFixture fixed = make_flac_fixture(options, flac_test_signal(options, 44100)); // 10 blocks of 4096 and one of 3140
	const FlacFixture variable = flac_fixture_as_variable_blocksize(fixed, options.blocksize);
	FlacFixtureOptions odd;
	odd.total_samples_in_streaminfo = false;
	odd.channels = 1;
	odd.sample_rate = 48000;
	odd.blocksize = 1152;
	const FlacFixture odd_fixed = make_flac_fixture(odd, flac_test_signal(odd, 12345));

	const auto with_tail = [](std::vector<uint8_t> p_bytes, const std::vector<uint8_t> &p_tail) {
		p_bytes.insert(p_bytes.end(), p_tail.begin(), p_tail.end());
		return p_bytes;
	};
	const auto cut = [](const std::vector<uint8_t> &p_bytes, size_t p_size) {
		return std::vector<uint8_t>(p_bytes.begin(), p_bytes.begin() + static_cast<std::ptrdiff_t>(p_size));
	};
	std::vector<uint8_t> id3v1(128, ' ');
	id3v1[0] = 'T', id3v1[1] = 'A', id3v1[2] = 'G';
	// Bytes that look like a frame sync, of a mono frame in this stereo stream.
	const std::vector<uint8_t> false_sync = { 0xFF, 0xF8, 0x69, 0x08, 0x00, 0x00, 0x12, 0x34 };
	// The first frame's header, whose channels, bit depth and rate agree with the stream (4096
	// samples at 44100 Hz, frame 0: six bytes with the CRC-8 last), with its CRC-8 broken.
	std::vector<uint8_t> bad_crc8(fixed.bytes.begin() + static_cast<std::ptrdiff_t>(fixed.frame_offsets[0]), fixed.bytes.begin() + static_cast<std::ptrdiff_t>(fixed.frame_offsets[0] + 6));
	ASSERT_EQ(bad_crc8[2], 0xC9);
	ASSERT_EQ(bad_crc8[4], 0x00);
	bad_crc8[5] ^= 0xFF;

	struct Case {
		const char *name;
		std::vector<uint8_t> bytes;
		double length;
	};
	const Case cases[] = {
		{ "fixed block size", fixed.bytes, 1.0 },
		{ "fixed, 1152 at 48000 Hz mono", odd_fixed.bytes, 12345.0 / 48000.0 },
		{ "variable block size", variable.bytes, 1.0 },
		{ "an ID3v1 tag after the last frame", with_tail(fixed.bytes, id3v1), 1.0 },
		{ "a false sync of another channel count after the last frame", with_tail(variable.bytes, false_sync), 1.0 },
		{ "a header after the last frame whose CRC-8 fails", with_tail(fixed.bytes, bad_crc8), 1.0 },
		{ "the last frame cut short", cut(fixed.bytes, fixed.bytes.size() - 10), 40960.0 / 44100.0 },
		{ "cut inside the fifth frame", cut(variable.bytes, variable.frame_offsets[4] + 20), 16384.0 / 44100.0 },
		{ "metadata only", cut(fixed.bytes, fixed.frame_offsets[0]), 0.0 },
		{ "a tail too long to look past", with_tail(fixed.bytes, std::vector<uint8_t>(64 * 1024, 0)), 0.0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Object stream = make_stream(c.bytes);
		EXPECT_TRUE(stream.call("is_valid").as_bool());
		EXPECT_EQ(stream.call_virtual("_get_length").as_float(), c.length);
		stream.call("set_loop_offset", 0.5);
		EXPECT_EQ(stream.call("get_loop_offset").as_float(), c.length < 0.5 ? c.length : 0.5);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacStreamTest, BytesThatAreNotFlacAreKeptButInvalid) {
	const std::vector<std::vector<uint8_t>> inputs = {
		{ 'j', 'u', 's', 't', ' ', 's', 'o', 'm', 'e', ' ', 't', 'e', 'x', 't', '\n' },
		// The start of an Ogg page, as an Ogg Opus or Ogg FLAC file begins.
		{ 'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 19, 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd' },
		{ 'f', 'L', 'a' },
	};
	for (const std::vector<uint8_t> &bytes : inputs) {
		Object stream = make_stream(bytes);
		EXPECT_FALSE(stream.call("is_valid").as_bool());
		EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
		EXPECT_EQ(stream.call("get_sample_rate").as_int(), 0);
		EXPECT_EQ(stream.changed_count(), 1);
		EXPECT_EQ(output::take_printerr(), Lines({ "AudioStreamFLAC: invalid FLAC data" }));
	}
}

} // namespace
