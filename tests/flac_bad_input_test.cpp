// Damaged and hostile FLAC input: the resource reports it, the playback stops or goes on, and
// nothing reads outside the bytes, crashes or spins.

#include "support/flac_fixture.h"
#include "support/streams.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

using corvane_host::Object;
namespace output = corvane_host::output;

namespace {

// Every line the library may print about damaged FLAC data.
const std::set<std::string> &known_lines() {
	static const std::set<std::string> lines = {
		"AudioStreamFLAC: invalid FLAC data",
		"AudioStreamPlaybackFLAC: decoder initialization failed",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_OUT_OF_BOUNDS",
		"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_MISSING_FRAME",
	};
	return lines;
}

bool starts_with(const std::string &p_text, const std::string &p_prefix) {
	return p_text.compare(0, p_prefix.size(), p_prefix) == 0;
}

// CRC-8 of FLAC frame headers: polynomial x^8 + x^2 + x + 1, initial value 0.
uint8_t crc8(const uint8_t *p_bytes, size_t p_size) {
	uint8_t crc = 0;
	for (size_t i = 0; i < p_size; i++) {
		crc ^= p_bytes[i];
		for (int bit = 0; bit < 8; bit++) {
			crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
		}
	}
	return crc;
}

// Length of a frame header before its CRC-8, for frames numbered below 128.
size_t frame_header_length(const uint8_t *p_header) {
	size_t length = 5; // sync and codes (4 bytes), a one-byte frame number
	const uint8_t block_code = p_header[2] >> 4;
	const uint8_t rate_code = p_header[2] & 0x0f;
	length += block_code == 6 ? 1 : (block_code == 7 ? 2 : 0);
	length += rate_code == 12 ? 1 : ((rate_code == 13 || rate_code == 14) ? 2 : 0);
	return length;
}

// Replaces bits of a frame header's fourth byte and gives the header a matching CRC-8, so
// libFLAC reads the header and finds it unparseable.
void spoil_frame_header(std::vector<uint8_t> &r_bytes, size_t p_offset, uint8_t p_mask, uint8_t p_value) {
	uint8_t *header = r_bytes.data() + p_offset;
	header[3] = static_cast<uint8_t>((header[3] & ~p_mask) | p_value);
	const size_t length = frame_header_length(header);
	header[length] = crc8(header, length);
}

class FlacBadInputTest : public corvane_host::EngineTest {
protected:
	static Object make_stream(const std::vector<uint8_t> &p_bytes) {
		return ::make_stream("AudioStreamFLAC", p_bytes);
	}

	// Left channel of p_count delivered frames from p_at against the signal from frame p_from.
	bool same_left(const Frames &p_frames, size_t p_at, size_t p_from, size_t p_count) {
		for (size_t i = 0; i < p_count; i++) {
			if (p_frames[p_at + i].left != flac_expected_float(samples[(p_from + i) * options.channels], options.bits_per_sample)) {
				return false;
			}
		}
		return true;
	}

	// Plays a stream without loop to its end; returns the frames delivered.
	int64_t play_to_end(const Object &p_stream) {
		const Object playback = make_playback(p_stream);
		EXPECT_FALSE(playback.is_null());
		playback.call_virtual("_start", 0.0);
		const int64_t total = static_cast<int64_t>(mix_to_end(playback, 4096).size());
		EXPECT_FALSE(playing(playback));
		return total;
	}

	// Plays with loop on for a fixed number of requests, seeking about on the way; each call
	// must come back.
	void play_looping(const Object &p_stream) {
		p_stream.call("set_loop", true);
		const Object playback = make_playback(p_stream);
		playback.call_virtual("_start", 0.0);
		for (int i = 0; i < 16; i++) {
			mix(playback, 4096);
			if (i % 4 == 3) {
				playback.call_virtual("_seek", 0.05 * i);
			}
		}
		p_stream.call("set_loop", false);
	}

	// Checks that everything printed is one of the library's own lines.
	void expect_only_known_lines() {
		for (const std::string &line : output::take_printerr()) {
			EXPECT_TRUE(known_lines().count(line) || starts_with(line, "AudioStreamPlaybackFLAC: seek failed at ")) << line;
		}
	}

	FlacFixtureOptions options;
	std::vector<int32_t> samples;
	FlacFixture fixture;

	void SetUp() override {
		corvane_host::EngineTest::SetUp();
		options.blocksize = 1024;
		samples = flac_test_signal(options, 10 * 1024);
		fixture = make_flac_fixture(options, samples);
	}
};

TEST_F(FlacBadInputTest, TruncatedFiles) {
	Watchdog watchdog;
	const size_t metadata_end = fixture.frame_offsets[0];
	struct Case {
		size_t size;
		bool valid;
	};
	const Case cases[] = {
		{ 1, false }, // inside the signature
		{ 4, false }, // the signature alone
		{ 8, false }, // a STREAMINFO header without its body
		{ 30, false }, // inside STREAMINFO
		{ metadata_end - 1, false }, // inside the last metadata block
		{ metadata_end, true }, // metadata only, no audio
		{ metadata_end + 3, true }, // inside the first frame header
		{ fixture.frame_offsets[4] + 100, true }, // inside a frame
		{ fixture.bytes.size() - 1, true }, // the last byte missing
	};
	for (const Case &c : cases) {
		SCOPED_TRACE("truncated to " + std::to_string(c.size));
		const std::vector<uint8_t> bytes(fixture.bytes.begin(), fixture.bytes.begin() + c.size);
		Object stream = make_stream(bytes);
		EXPECT_EQ(stream.call("is_valid").as_bool(), c.valid);
		if (!c.valid) {
			EXPECT_EQ(output::take_printerr(), Lines({ "AudioStreamFLAC: invalid FLAC data" }));
		}
		EXPECT_LE(play_to_end(stream), static_cast<int64_t>(samples.size() / options.channels));
		play_looping(stream);
		expect_only_known_lines();
	}
}

TEST_F(FlacBadInputTest, TruncatedInsideAFrameDeliversTheFramesBeforeIt) {
	const std::vector<uint8_t> bytes(fixture.bytes.begin(), fixture.bytes.begin() + fixture.frame_offsets[4] + 100);
	Object stream = make_stream(bytes);
	EXPECT_EQ(play_to_end(stream), static_cast<int64_t>(4 * 1024 - RESAMPLER_BLOCK));
	expect_only_known_lines();
}

TEST_F(FlacBadInputTest, GarbageAfterTheMetadata) {
	Watchdog watchdog;
	std::mt19937 random(7);
	for (int round = 0; round < 4; round++) {
		std::vector<uint8_t> bytes(fixture.bytes.begin(), fixture.bytes.begin() + fixture.frame_offsets[0]);
		for (int i = 0; i < 20000; i++) {
			bytes.push_back(static_cast<uint8_t>(random()));
		}
		Object stream = make_stream(bytes);
		EXPECT_TRUE(stream.call("is_valid").as_bool());
		play_to_end(stream);
		play_looping(stream);
		expect_only_known_lines();
	}
}

TEST_F(FlacBadInputTest, RandomBytesAfterTheSignature) {
	Watchdog watchdog;
	std::mt19937 random(11);
	for (int round = 0; round < 16; round++) {
		std::vector<uint8_t> bytes = { 'f', 'L', 'a', 'C' };
		const size_t size = 1 + random() % 3000;
		for (size_t i = 0; i < size; i++) {
			bytes.push_back(static_cast<uint8_t>(random()));
		}
		Object stream = make_stream(bytes);
		play_to_end(stream);
		play_looping(stream);
		expect_only_known_lines();
	}
}

TEST_F(FlacBadInputTest, StreamInfoWithSampleRateZero) {
	Watchdog watchdog;
	// STREAMINFO's 20-bit sample rate starts at byte 18 of the file.
	std::vector<uint8_t> bytes = fixture.bytes;
	bytes[18] = 0;
	bytes[19] = 0;
	bytes[20] &= 0x0f;
	Object stream = make_stream(bytes);
	EXPECT_FALSE(stream.call("is_valid").as_bool());
	EXPECT_EQ(stream.call("get_sample_rate").as_int(), 0);
	EXPECT_EQ(stream.call("get_channel_count").as_int(), 0);
	EXPECT_EQ(output::take_printerr(), Lines({ "AudioStreamFLAC: invalid FLAC data" }));

	// Its frames carry their own rate, so the playback decodes them; with no rate of the
	// stream's own, seeks do nothing, the position stays at 0 and the resampler gets 48000.
	stream.call("set_loop", true);
	const Object playback = make_playback(stream);
	EXPECT_EQ(playback.call_virtual("_get_stream_sampling_rate").as_float(), 48000.0);
	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(playing(playback));
	const int64_t total = static_cast<int64_t>(mix_to_end(playback, 3000).size());
	// The restart at the end cannot seek anywhere, so playback ends there.
	EXPECT_EQ(total, static_cast<int64_t>(10 * 1024 - RESAMPLER_BLOCK));
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(loops(playback), 1);
	EXPECT_EQ(position(playback), 0.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(FlacBadInputTest, FrameHeadersWithReservedCodes) {
	struct Case {
		const char *name;
		uint8_t mask; // bits of header byte 3 to replace
		uint8_t value;
	};
	const Case cases[] = {
		// No code means "no channels"; the reserved channel assignments are the nearest.
		{ "reserved channel assignment", 0xf0, 0xf0 },
		{ "reserved sample size", 0x0e, 0x06 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> bytes = fixture.bytes;
		spoil_frame_header(bytes, fixture.frame_offsets[2], c.mask, c.value);

		Object stream = make_stream(bytes);
		const Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		const Frames got = mix_to_end(playback, 4096);
		// libFLAC skips what it cannot parse and stands silence in for every frame it lost,
		// all of which reaches the engine, so the timeline holds.
		ASSERT_EQ(got.size(), 10u * 1024 - RESAMPLER_BLOCK);
		EXPECT_TRUE(same_left(got, 0, RESAMPLER_BLOCK, 2 * 1024 - RESAMPLER_BLOCK));
		EXPECT_TRUE(same_left(got, 4 * 1024 - RESAMPLER_BLOCK, 4 * 1024, 6 * 1024));
		EXPECT_EQ(position(playback), 10.0 * 1024 / 44100);
		const Lines lines = output::take_printerr();
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines[0], "AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM");
		for (const std::string &line : lines) {
			EXPECT_TRUE(known_lines().count(line)) << line;
		}
	}
}

TEST_F(FlacBadInputTest, SeekIntoUnparseableFramesKeepsThePlaceItHad) {
	Watchdog watchdog;
	// Frames 1 onwards are all unparseable: a seek into them fails, and playback goes on from
	// where it stood, the rest of frame 0, whose end ends the data.
	FlacFixtureOptions many = options;
	const std::vector<int32_t> signal = flac_test_signal(many, 40 * 1024);
	FlacFixture spoiled = make_flac_fixture(many, signal);
	for (size_t i = 1; i < spoiled.frame_offsets.size(); i++) {
		spoil_frame_header(spoiled.bytes, spoiled.frame_offsets[i], 0xf0, 0xf0);
	}
	samples = signal;

	for (bool loop : { false, true }) {
		SCOPED_TRACE(loop ? "looping" : "not looping");
		Object stream = make_stream(spoiled.bytes);
		stream.call("set_loop", loop);
		const Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		playback.call_virtual("_seek", 0.5);
		const Lines lines = output::take_printerr();
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines.back(), "AudioStreamPlaybackFLAC: seek failed at 0.5 seconds");
		EXPECT_EQ(position(playback), RESAMPLER_BLOCK / 44100.0);

		const Frames got = mix(playback, 4096);
		const int64_t n = static_cast<int64_t>(got.size());
		if (loop) {
			// Every restart plays frame 0 again.
			ASSERT_EQ(n, 4096);
			EXPECT_TRUE(same_left(got, 0, RESAMPLER_BLOCK, 1024 - RESAMPLER_BLOCK));
			EXPECT_TRUE(same_left(got, 1024 - RESAMPLER_BLOCK, 0, 1024));
			EXPECT_TRUE(playing(playback));
		} else {
			ASSERT_EQ(n, static_cast<int64_t>(1024 - RESAMPLER_BLOCK));
			EXPECT_TRUE(same_left(got, 0, RESAMPLER_BLOCK, 1024 - RESAMPLER_BLOCK));
			EXPECT_FALSE(playing(playback));
			EXPECT_EQ(loops(playback), 0);
		}
		expect_only_known_lines();
	}
}

} // namespace
