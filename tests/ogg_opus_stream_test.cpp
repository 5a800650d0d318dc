// AudioStreamOggOpus, the resource: what set_data learns from the bytes, its messages, the loop
// settings and their clamping, and the virtuals the engine asks.
#include "support/opus_fixture.h"

#include <corvane_host/testing.h>

#include <opusfile.h>

#include <limits>
#include <limits>
#include <string>
#include <vector>

using namespace corvane_host;

namespace {

class OggOpusStreamTest : public EngineTest {
protected:
	Object stream = Object();

	void SetUp() override {
		EngineTest::SetUp();
		stream = Object::create("AudioStreamOggOpus");
		ASSERT_TRUE(stream);
	}

	void TearDown() override {
		stream.reset();
		EngineTest::TearDown();
	}

	// set_data and the `changed` emissions and lines it caused.
	int set_data(const std::vector<uint8_t> &p_bytes) {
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

TEST_F(OggOpusStreamTest, ANewResourceIsEmptyAndInvalid) {
	EXPECT_EQ(stream.call("get_data").as_bytes(), std::vector<uint8_t>());
	EXPECT_EQ(stream.call("get_channel_count").as_int(), 0);
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 0.0);
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 0.0);
	EXPECT_FALSE(stream.call("is_valid").as_bool());
	EXPECT_EQ(stream.call_virtual("_get_stream_name").as_string(), "Ogg Opus");
	EXPECT_EQ(stream.changed_count(), 0);
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

TEST_F(OggOpusStreamTest, AMonoFileOf96000SamplesLastsTwoSeconds) {
	const std::vector<uint8_t> bytes = mono(96000);
	EXPECT_EQ(set_data(bytes), 1);
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 2.0);
	EXPECT_EQ(stream.call("get_channel_count").as_int(), 1);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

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
	EXPECT_NEAR(stream.call_virtual("_get_length").as_float(), 1.0, 0.001);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
}

TEST_F(OggOpusStreamTest, EmptyDataIsInvalidWithoutAMessage) {
	set_data(mono(48000));
	EXPECT_EQ(set_data({}), 1);
	EXPECT_FALSE(stream.call("is_valid").as_bool());
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 0.0);
	EXPECT_EQ(stream.call("get_channel_count").as_int(), 0);
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

TEST_F(OggOpusStreamTest, BytesOpusfileCannotOpenPrintOneLineAndStayStored) {
	const std::vector<uint8_t> good = mono(48000);
	const std::vector<OggPage> pages = opus_fixture_pages(good);
	ASSERT_GE(pages.size(), 3u);
	struct Case {
		std::string name;
		std::vector<uint8_t> bytes;
	};
	std::vector<uint8_t> garbage(3000);
	for (size_t i = 0; i < garbage.size(); i++) {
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
		set_data(good);
		EXPECT_EQ(set_data(c.bytes), 1);
		EXPECT_EQ(output::take_printerr(), std::vector<std::string>{ invalid_line(code) });
		EXPECT_EQ(stream.call("get_data").as_bytes(), c.bytes);
		EXPECT_FALSE(stream.call("is_valid").as_bool());
		EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 0.0);
		EXPECT_EQ(stream.call("get_channel_count").as_int(), 0);
	}
}

TEST_F(OggOpusStreamTest, LoopOffsetIsClampedToTheLengthAtTheTimeItIsSet) {
	struct Case {
		double length; // 0.0: no data
		double asked;
		double stored;
	};
	const std::vector<Case> cases = {
		{ 2.0, -1.0, 0.0 },
		{ 2.0, 0.0, 0.0 },
		{ 2.0, 0.5, 0.5 },
		{ 2.0, 2.0, 2.0 },
		{ 2.0, 3.0, 2.0 },
		{ 2.0, 1e9, 2.0 },
		{ 0.0, 1.5, 0.0 },
		{ 0.0, -1.5, 0.0 },
		// Not a position: a playback would turn it into a sample index.
		{ 2.0, std::numeric_limits<double>::quiet_NaN(), 0.0 },
		{ 2.0, std::numeric_limits<double>::infinity(), 2.0 },
		{ 2.0, -std::numeric_limits<double>::infinity(), 0.0 },
	};
	const std::vector<uint8_t> two_seconds = mono(96000);
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.asked));
		set_data(c.length > 0.0 ? two_seconds : std::vector<uint8_t>());
		stream.reset_changed_count();
		stream.call("set_loop_offset", c.asked);
		EXPECT_EQ(stream.call("get_loop_offset").as_float(), c.stored);
		EXPECT_EQ(stream.changed_count(), 1);
	}
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

TEST_F(OggOpusStreamTest, NewDataNeitherResetsNorReclampsTheLoopSettings) {
	set_data(mono(96000));
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 1.8);
	set_data(mono(48000));
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 1.0);
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 1.8);
	EXPECT_TRUE(stream.call("has_loop").as_bool());
	set_data(not_ogg_opus_bytes());
	output::clear_printerr();
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 1.8);
	EXPECT_TRUE(stream.call("has_loop").as_bool());
}

TEST_F(OggOpusStreamTest, EverySetterEmitsChangedOnEveryCall) {
	set_data(mono(48000));
	stream.reset_changed_count();
	stream.call("set_loop", true);
	stream.call("set_loop", true);
	EXPECT_EQ(stream.changed_count(), 2);
	EXPECT_TRUE(stream.call("has_loop").as_bool());
	stream.call("set_loop_offset", 0.25);
	stream.call("set_loop_offset", 0.25);
	EXPECT_EQ(stream.changed_count(), 4);
	stream.call("set_loop", false);
	EXPECT_EQ(stream.changed_count(), 5);
	EXPECT_FALSE(stream.call("has_loop").as_bool());
}

TEST_F(OggOpusStreamTest, FixedAnswersOfTheVirtuals) {
	for (const std::vector<uint8_t> &bytes : { std::vector<uint8_t>(), mono(48000), stereo(48000) }) {
		set_data(bytes);
		EXPECT_FALSE(stream.call_virtual("_is_monophonic").as_bool());
		EXPECT_EQ(stream.call_virtual("_get_bpm").as_float(), 0.0);
		EXPECT_EQ(stream.call_virtual("_get_beat_count").as_int(), 0);
		EXPECT_EQ(stream.call_virtual("_get_stream_name").as_string(), "Ogg Opus");
	}
}

// The resource keeps the array it was given and hands out copies that share its bytes.
TEST_F(OggOpusStreamTest, GetDataSharesTheStoredBytes) {
	const Value given(mono(48000));
	stream.call("set_data", given);
	const Value first = stream.call("get_data");
	const Value second = stream.call("get_data");
	EXPECT_TRUE(first.shares_storage_with(given));
	EXPECT_TRUE(second.shares_storage_with(first));
}

// Scripts and resource files reach the resource through Variant calls and its properties.
TEST_F(OggOpusStreamTest, PropertiesSetInSavedOrderRestoreTheResource) {
	const std::vector<uint8_t> bytes = mono(96000);
	stream.set("data", bytes);
	stream.set("loop", true);
	stream.set("loop_offset", 1.25);
	EXPECT_EQ(stream.get("data").as_bytes(), bytes);
	EXPECT_TRUE(stream.get("loop").as_bool());
	EXPECT_EQ(stream.get("loop_offset").as_float(), 1.25);
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 2.0);
	EXPECT_EQ(stream.changed_count(), 3);
}

TEST_F(OggOpusStreamTest, VariantCallsConvertArgumentsAsTheEngineAllows) {
	set_data(mono(96000));
	EXPECT_TRUE(stream.variant_call_args("set_loop_offset", { Value(1) }).ok());
	EXPECT_EQ(stream.variant_call("get_loop_offset").as_float(), 1.0);
	EXPECT_TRUE(stream.variant_call_args("set_loop", { Value(1) }).ok());
	EXPECT_TRUE(stream.variant_call("has_loop").as_bool());
	EXPECT_EQ(stream.variant_call("get_channel_count").as_int(), 1);

	struct Case {
		std::string method;
		std::vector<Value> args;
		GDExtensionCallErrorType error;
		int32_t argument;
		int32_t expected;
	};
	const std::vector<Case> cases = {
		{ "set_loop_offset", { Value("far") }, GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, 0, GDEXTENSION_VARIANT_TYPE_FLOAT },
		{ "set_data", { Value(3) }, GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, 0, GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY },
		{ "set_loop", {}, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 0, 1 },
		{ "is_valid", { Value(true) }, GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		stream.reset_changed_count();
		const CallResult r = stream.variant_call_args(c.method, c.args);
		EXPECT_EQ(r.error.error, c.error);
		EXPECT_EQ(r.error.argument, c.argument);
		EXPECT_EQ(r.error.expected, c.expected);
		EXPECT_EQ(stream.changed_count(), 0);
	}
	// The refused calls changed nothing.
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 1.0);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
}
