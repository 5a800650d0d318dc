// AudioStreamOggOpus, what only Ogg Opus has: the length and channels of each kind of file
// opusfile opens, and opusfile's own error code in the line for bytes it cannot open. What both
// streams share is in audio_stream_test.cpp.
#include "support/opus_fixture.h"

#include <corvane_host/testing.h>

#include <opusfile.h>

#include <string>
#include <vector>

using namespace corvane_host;

namespace {

// Builds Ogg Opus files in memory, gives them to a stream object and compares what it reports with
// fixed numbers or with opusfile's own answer. The fixture makes a new stream for each test once
// the engine is up and releases it before the engine goes down. Inside a test, one stream takes
// many inputs in turn, so state left over from the previous input would show up as a wrong length,
// channel count or validity.
class OggOpusStreamTest : public EngineTest {
protected:
	Object stream = Object();

	void SetUp() override {
		EngineTest::SetUp();
		stream = Object::create("AudioStreamOggOpus");
		// A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use the
		// stream without checking it.
		ASSERT_TRUE(stream);
	}

	void TearDown() override {
		stream.reset();
		EngineTest::TearDown();
	}

	// set_data and the `changed` emissions and lines it caused.
	int set_data(const std::vector<uint8_t> &p_bytes) {
		// Without the reset, emissions from earlier calls on the same stream would be counted too.
		stream.reset_changed_count();
		stream.call("set_data", p_bytes);
		return stream.changed_count();
	}
};

std::vector<uint8_t> mono(int64_t p_samples) {
	OpusFixtureOptions options;
	options.channels = 1;
	options.samples = p_samples;
	return make_opus_fixture(options);
}

std::vector<uint8_t> stereo(int64_t p_samples) {
	OpusFixtureOptions options;
	options.channels = 2;
	options.samples = p_samples;
	return make_opus_fixture(options);
}

// The code opusfile gives for bytes it cannot open (system opusfile, the same release).
int opusfile_error(const std::vector<uint8_t> &p_bytes) {
	int error = 0;
	OggOpusFile *file = op_open_memory(p_bytes.data(), p_bytes.size(), &error);
	// Success hands over a handle that must be freed. It is reported as 0, which callers can tell
	// from opusfile's negative error codes.
	if (file) {
		op_free(file);
		return 0;
	}
	return error;
}

std::string invalid_line(int p_code) {
	return "AudioStreamOggOpus: invalid Ogg Opus data (opusfile error " + std::to_string(p_code) + ")";
}

} // namespace

TEST_F(OggOpusStreamTest, LengthAndChannelsOfEachFile) {
	struct Case {
		std::string name;
		std::vector<uint8_t> bytes;
		double length;
		int channels;
	};
	OpusFixtureOptions surround;
	surround.channels = 6;
	surround.samples = 24000;
	OpusFixtureOptions link_mono;
	link_mono.channels = 1;
	link_mono.samples = 48000;
	OpusFixtureOptions link_stereo;
	link_stereo.channels = 2;
	link_stereo.samples = 24000;
	// Lengths are samples per channel over 48000: 72000 give 1.5 s, 960 give 0.02 s, and the
	// chained links 48000 + 24000 give 1.5 s in either order.
	const std::vector<Case> cases = {
		{ "stereo", stereo(72000), 1.5, 2 },
		{ "one packet", mono(960), 0.02, 1 },
		{ "5.1", make_opus_fixture(surround), 0.5, 6 },
		// All links count for the length; the channels are the first link's.
		{ "chained mono then stereo", make_chained_opus_fixture({ link_mono, link_stereo }), 1.5, 1 },
		{ "chained stereo then mono", make_chained_opus_fixture({ link_stereo, link_mono }), 1.5, 2 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		ASSERT_FALSE(c.bytes.empty());
		EXPECT_EQ(set_data(c.bytes), 1);
		EXPECT_DOUBLE_EQ(stream.call_virtual("_get_length").as_float(), c.length);
		EXPECT_EQ(stream.call("get_channel_count").as_int(), c.channels);
		EXPECT_TRUE(stream.call("is_valid").as_bool());
	}
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

// The source rate does not matter: opusfile always decodes at 48 kHz.
TEST_F(OggOpusStreamTest, A44100HzSourceIsTimedAt48kHz) {
	OpusFixtureOptions options;
	options.input_rate = 44100;
	options.samples = 44100;
	options.signal = opus_fixture_sine(1000.0, 0.5, 44100);
	set_data(make_opus_fixture(options));
	// 44100 samples at 44100 Hz last 1 s. Dividing that source count by 48000 would give 0.91875,
	// far outside the tolerance.
	EXPECT_NEAR(stream.call_virtual("_get_length").as_float(), 1.0, 0.001);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
}

TEST_F(OggOpusStreamTest, BytesOpusfileCannotOpenPrintOneLineAndStayStored) {
	const std::vector<uint8_t> good = mono(48000);
	const std::vector<OggPage> pages = opus_fixture_pages(good);
	// The cases below index pages 0 to 2.
	ASSERT_GE(pages.size(), 3u);
	struct Case {
		std::string name;
		std::vector<uint8_t> bytes;
	};
	std::vector<uint8_t> garbage(3000);
	for (size_t i = 0; i < garbage.size(); i++) {
		// Repeatable noise: the cast keeps the low eight bits, so i = 1 gives 989, stored as 221.
		garbage[i] = uint8_t((i * 7919) >> 3);
	}
	const std::vector<Case> cases = {
		{ "a WAVE file", not_ogg_opus_bytes() },
		{ "noise", garbage },
		{ "one byte", { 0x4f } },
		{ "the identification header alone", std::vector<uint8_t>(good.begin(), good.begin() + int64_t(pages[0].size)) },
		{ "the headers without audio", std::vector<uint8_t>(good.begin(), good.begin() + int64_t(pages[1].offset + pages[1].size)) },
		{ "the audio without the headers", std::vector<uint8_t>(good.begin() + int64_t(pages[2].offset), good.end()) },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const int code = opusfile_error(c.bytes);
		ASSERT_LT(code, 0) << "opusfile opens this input";
		// Starts each round from a valid one-second mono stream, so the zeros expected below show
		// that the rejected bytes replaced its state.
		set_data(good);
		EXPECT_EQ(set_data(c.bytes), 1);
		EXPECT_EQ(output::take_printerr(), std::vector<std::string>{ invalid_line(code) });
		EXPECT_EQ(stream.call("get_data").as_bytes(), c.bytes);
		EXPECT_FALSE(stream.call("is_valid").as_bool());
		EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 0.0);
		EXPECT_EQ(stream.call("get_channel_count").as_int(), 0);
	}
}
