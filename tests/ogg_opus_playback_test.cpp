// AudioStreamPlaybackOggOpus, what only Ogg Opus has: files opusfile decodes in their own ways
// (surround, chained links, holes), data that is damaged or lies, a packet libopus refuses, and
// the library's two builds of libopus. What both playbacks share is in
// audio_stream_playback_test.cpp.

#include "support/decoded_frames.h"
#include "support/opus_fixture.h"
#include "support/streams.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <opus/opusfile.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using corvane_host::Object;
using corvane_host::Value;
namespace output = corvane_host::output;

namespace {

// Equal to the reference's frames, within what the library's builds of libopus may differ by.
::testing::AssertionResult same_frames(const Frames &p_got, const Frames &p_want) {
	return frames_within(p_got, p_want, OPUS_DECODE_TOLERANCE);
}

OpusFixtureOptions fixture(int p_channels, int64_t p_samples) {
	OpusFixtureOptions options;
	options.channels = p_channels;
	options.samples = p_samples;
	return options;
}

std::vector<uint8_t> mono_file(int64_t p_samples = 96000) {
	return make_opus_fixture(fixture(1, p_samples));
}

class OggOpusPlaybackTest : public corvane_host::EngineTest {
protected:
	static Object make_stream(const std::vector<uint8_t> &p_bytes) {
		return ::make_stream("AudioStreamOggOpus", p_bytes);
	}
	// A playback of the bytes, started at the beginning.
	static Object start(const std::vector<uint8_t> &p_bytes, bool p_loop = false, double p_loop_offset = 0.0) {
		Object stream = make_stream(p_bytes);
		stream.call("set_loop", p_loop);
		stream.call("set_loop_offset", p_loop_offset);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		return playback;
	}
};

struct DecodeCase {
	const char *name;
	std::vector<uint8_t> (*bytes)();
	int request; // frames per _mix_resampled call
	int holes; // holes the reference decoder steps over
};

std::vector<uint8_t> stereo_file() {
	return make_opus_fixture(fixture(2, 72000));
}
std::vector<uint8_t> surround_file() {
	return make_opus_fixture(fixture(6, 48000));
}
std::vector<uint8_t> chained_file() {
	return make_chained_opus_fixture({ fixture(1, 30000), fixture(2, 40000) });
}
// Three seconds with the second audio page taken out.
std::vector<uint8_t> file_with_hole() {
	const std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 144000));
	return opus_fixture_without_page(bytes, 3);
}

void PrintTo(const DecodeCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

class OggOpusDecodeTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(OggOpusDecodeTest, DeliversWhatOpusfileDecodesThenStops) {
	const DecodeCase &c = GetParam();
	const std::vector<uint8_t> bytes = c.bytes();
	int holes = 0;
	const Frames want = opus_reference_decode(bytes, 0, &holes);
	ASSERT_EQ(holes, c.holes);
	ASSERT_GT(want.size(), RESAMPLER_BLOCK);

	Object playback = start(bytes);
	ASSERT_TRUE(playing(playback));
	const Frames got = mix_to_end(playback, c.request);

	EXPECT_TRUE(same_frames(got, slice(want, RESAMPLER_BLOCK)));
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, c.request).size(), 0u);
	EXPECT_EQ(loops(playback), 0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Files, OggOpusDecodeTest,
		::testing::Values(
				// Requests beyond one 4096-frame read span several reads and many packets.
				DecodeCase{ "mono", [] { return mono_file(); }, 5000, 0 },
				DecodeCase{ "stereo", stereo_file, 4096, 0 },
				DecodeCase{ "surround_5_1", surround_file, 9000, 0 },
				DecodeCase{ "chained", chained_file, 3000, 0 },
				DecodeCase{ "hole", file_with_hole, 1024, 1 }),
		[](const ::testing::TestParamInfo<DecodeCase> &p_info) { return std::string(p_info.param.name); });

TEST_F(OggOpusPlaybackTest, SurroundIsDownmixedToStereo) {
	// The fixture scales channel c by 1 / (c + 1), so a downmix differs on the two sides.
	const std::vector<uint8_t> bytes = surround_file();
	Object stream = make_stream(bytes);
	EXPECT_EQ(stream.call("get_channel_count").as_int(), 6);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	const Frames got = mix(playback, 20000);
	EXPECT_TRUE(same_frames(got, slice(opus_reference_decode(bytes), RESAMPLER_BLOCK, 20000)));
}

TEST_F(OggOpusPlaybackTest, ChainedFilePlaysBothLinks) {
	const std::vector<uint8_t> bytes = chained_file();
	Object stream = make_stream(bytes);
	EXPECT_DOUBLE_EQ(stream.call_virtual("_get_length").as_float(), 70000 / 48000.0);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	const Frames got = mix_to_end(playback, 8192);
	EXPECT_EQ(got.size() + RESAMPLER_BLOCK, 70000u);
	EXPECT_FALSE(playing(playback));
}

// ---- Jumps: after a seek, a start from a position and a loop restart, the playback goes on
// exactly as a decode from the start does there, sustained tones included ----

constexpr size_t FADE = 256; // a beat loop's crossfade
// Where the state left by opusfile's own seek still showed: 0.07 at the target, 1e-4 200 ms on.
constexpr size_t COMPARED = 24000;
// A beat loop point: 11 beats at 240 bpm.
constexpr int64_t BEAT_LOOP_END = 132000;

OpusFixtureOptions music(int p_channels, int64_t p_samples, const std::function<float(int64_t, int)> &p_signal) {
	OpusFixtureOptions options = fixture(p_channels, p_samples);
	options.bitrate = 96000;
	options.signal = p_signal;
	return options;
}

struct JumpCase {
	const char *name;
	std::vector<uint8_t> (*bytes)(); // three seconds
};

void PrintTo(const JumpCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

enum class Jump {
	SEEK,
	START, // through a player at the stream's rate, which hears the first frames
	LOOP_RESTART, // at the end of the data, to the loop offset
	BEAT_LOOP, // at BEAT_LOOP_END, to the loop offset
};
const char *const JUMP_NAMES[] = { "seek", "start", "loop restart", "beat loop" };

// COMPARED frames from the first one the playback gives after p_jump to p_target seconds.
Frames after_jump(const std::vector<uint8_t> &p_bytes, Jump p_jump, double p_target) {
	Object stream = make_stream("AudioStreamOggOpus", p_bytes);
	const int64_t length = static_cast<int64_t>(stream.call_virtual("_get_length").as_float() * 48000.0);
	stream.call("set_loop", p_jump == Jump::LOOP_RESTART || p_jump == Jump::BEAT_LOOP);
	stream.call("set_loop_offset", p_target);
	if (p_jump == Jump::BEAT_LOOP) {
		stream.call("set_bpm", 240.0);
		stream.call("set_beat_count", 11);
	}
	Object playback = make_playback(stream);
	switch (p_jump) {
		case Jump::SEEK: {
			playback.call_virtual("_start", 0.0);
			mix(playback, 1000);
			playback.call_virtual("_seek", p_target);
			EXPECT_EQ(position(playback), p_target);
			return mix(playback, COMPARED);
		}
		case Jump::START: {
			corvane_host::audio_server::set_mix_rate(48000.0f);
			corvane_host::Player player(stream);
			player.play(static_cast<float>(p_target));
			// The resampler's cubic interpolation gives each frame two frames late.
			return slice(player.mix(COMPARED + 2), 2);
		}
		case Jump::LOOP_RESTART:
		case Jump::BEAT_LOOP: {
			const int64_t pass_end = p_jump == Jump::LOOP_RESTART ? length : BEAT_LOOP_END;
			const int64_t from = pass_end - 3000;
			playback.call_virtual("_start", static_cast<double>(from) / 48000.0);
			const Frames got = mix(playback, static_cast<int>(pass_end - from - static_cast<int64_t>(RESAMPLER_BLOCK) + COMPARED));
			EXPECT_EQ(loops(playback), 1);
			return slice(got, static_cast<size_t>(pass_end - from) - RESAMPLER_BLOCK);
		}
	}
	return {};
}

class OggOpusJumpTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(OggOpusJumpTest, GoesOnAsTheStraightDecodeFromTheFirstFrame) {
	const std::vector<uint8_t> bytes = GetParam().bytes();
	const Frames whole = opus_reference_decode(bytes);
	ASSERT_EQ(whole.size(), 144000u);
	// Within opusfile's pre-roll and ours of the start, and further on; in the chained file 0.3125 s
	// into the second link, 0.625 s into it and 0.0625 s into the third.
	for (const double target : { 0.3125, 1.3125, 1.625, 2.0625 }) {
		const size_t sample = static_cast<size_t>(target * 48000.0);
		for (const Jump jump : { Jump::SEEK, Jump::START, Jump::LOOP_RESTART, Jump::BEAT_LOOP }) {
			SCOPED_TRACE(testing::Message() << JUMP_NAMES[static_cast<int>(jump)] << " to " << target << " s");
			Frames want = slice(whole, sample, COMPARED);
			if (jump == Jump::BEAT_LOOP) {
				for (size_t i = 0; i < FADE; i++) {
					const float gain = static_cast<float>(FADE - i) / static_cast<float>(FADE);
					want[i].left += whole[BEAT_LOOP_END + i].left * gain;
					want[i].right += whole[BEAT_LOOP_END + i].right * gain;
				}
			}
			EXPECT_TRUE(same_frames(after_jump(bytes, jump, target), want));
		}
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Music, OggOpusJumpTest,
		::testing::Values(
				// A sustained chord, where the decoder's state takes longest to settle, and drums.
				JumpCase{ "chord", [] { return make_opus_fixture(music(2, 144000, opus_fixture_chord())); } },
				JumpCase{ "drums", [] { return make_opus_fixture(music(2, 144000, opus_fixture_drums())); } },
				// Links of 1 s: stereo, mono, stereo.
				JumpCase{ "chained_chord",
						[] {
							return make_chained_opus_fixture(
									{ music(2, 48000, opus_fixture_chord()), music(1, 48000, opus_fixture_chord()), music(2, 48000, opus_fixture_chord()) });
						} }),
		[](const ::testing::TestParamInfo<JumpCase> &p_info) { return std::string(p_info.param.name); });

// Two seconds whose last page claims a granule position one second further: opusfile counts
// three seconds and seeks into the gap, but finds nothing to decode there.
std::vector<uint8_t> file_with_lying_end() {
	std::vector<uint8_t> bytes = mono_file(96000);
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	opus_fixture_set_granule_position(bytes, pages.size() - 1, pages.back().granule_position + 48000);
	return bytes;
}

// A loop whose seek succeeds into data that ends again at once yields no audio: playback ends as
// the end of data without loop would, instead of spinning.
TEST_F(OggOpusPlaybackTest, LoopIntoDataThatEndsAtOnceEndsPlayback) {
	const Watchdog watchdog;
	Object playback = start(file_with_lying_end(), true, 2.05);
	const Frames got = mix_to_end(playback, 4096);
	EXPECT_GT(got.size(), 90000u);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(loops(playback), 1);
	EXPECT_EQ(mix(playback, 4096).size(), 0u);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// Three seconds whose second audio page begins with a packet libopus refuses to decode; opusfile
// takes it in (its duration reads right) and reports OP_EBADPACKET when it comes to decode it.
TEST_F(OggOpusPlaybackTest, APacketThatDoesNotDecodeEndsPlaybackWithItsLine) {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 144000));
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	ASSERT_GT(pages.size(), 4u);
	ASSERT_TRUE(opus_fixture_spoil_packet(bytes, 3));
	// Everything before the packet: the samples up to the end of the page before, less the
	// pre-skip the identification header names.
	const int64_t pre_skip = bytes[pages[0].offset + 28 + 10] | (bytes[pages[0].offset + 28 + 11] << 8);
	const size_t before_bad = static_cast<size_t>(pages[2].granule_position - pre_skip);
	int error = 0;
	const Frames want = opus_reference_decode(bytes, 0, nullptr, &error);
	ASSERT_EQ(error, OP_EBADPACKET);
	ASSERT_EQ(want.size(), before_bad);

	for (const bool loop : { false, true }) {
		SCOPED_TRACE(loop ? "looping" : "not looping");
		const Watchdog watchdog;
		Object stream = make_stream(bytes);
		ASSERT_TRUE(stream.call("is_valid").as_bool());
		stream.call("set_loop", loop);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		EXPECT_TRUE(same_frames(mix_to_end(playback, 4096), slice(want, RESAMPLER_BLOCK)));
		EXPECT_EQ(output::take_printerr(), Lines{ "AudioStreamPlaybackOggOpus: decode failed: -136" }); // OP_EBADPACKET
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(loops(playback), 0);
		EXPECT_EQ(mix(playback, 4096).size(), 0u);
		EXPECT_EQ(output::take_printerr(), Lines());
	}
}

// A packet that does not decode inside the half second a seek decodes before its target, but
// before what opusfile's own seek decodes: the seek lands all the same, as opusfile's does.
TEST_F(OggOpusPlaybackTest, SeekLandsPastAPacketThatDoesNotDecode) {
	OpusFixtureOptions options = fixture(2, 144000);
	options.page_samples = 4800;
	std::vector<uint8_t> bytes = make_opus_fixture(options);
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	ASSERT_GT(pages.size(), 12u);
	ASSERT_TRUE(opus_fixture_spoil_packet(bytes, 10));
	const int64_t pre_skip = bytes[pages[0].offset + 28 + 10] | (bytes[pages[0].offset + 28 + 11] << 8);
	// 0.3 s past the bad packet, the first of its page.
	const int64_t target = pages[9].granule_position - pre_skip + 14400;
	ASSERT_LE(pages[10].granule_position - pages[9].granule_position, 4800);

	const double seconds = static_cast<double>(target) / 48000.0;
	Object playback = start(bytes);
	playback.call_virtual("_seek", seconds);
	EXPECT_EQ(position(playback), static_cast<double>(static_cast<int64_t>(seconds * 48000.0)) / 48000.0);
	EXPECT_EQ(mix(playback, 4800).size(), 4800u);
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(output::take_printerr(), Lines());
}

// Damaged and lying data: the resource reports invalid, or the playback plays what it can and
// stops with its message; nothing crashes, hangs or reads outside the bytes.
struct BadInputCase {
	const char *name;
	std::vector<uint8_t> (*bytes)();
};

std::vector<uint8_t> truncated_mid_page() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	bytes.resize(pages[3].offset + pages[3].size / 2);
	return bytes;
}
std::vector<uint8_t> truncated_in_headers() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	bytes.resize(opus_fixture_pages(bytes)[1].offset + 10);
	return bytes;
}
std::vector<uint8_t> garbage_pages() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	std::mt19937 random(7);
	std::vector<uint8_t> garbage(3000);
	for (uint8_t &byte : garbage) {
		byte = static_cast<uint8_t>(random());
	}
	// Random bytes between the audio pages, and a page whose body is random with a valid CRC.
	bytes.insert(bytes.begin() + pages[3].offset, garbage.begin(), garbage.end());
	const std::vector<OggPage> moved = opus_fixture_pages(bytes);
	for (size_t i = moved[2].offset + moved[2].size - 200; i < moved[2].offset + moved[2].size; i++) {
		bytes[i] = static_cast<uint8_t>(random());
	}
	opus_fixture_fix_crc(bytes, 2);
	return bytes;
}
// The last page's segment table claims more body than the file holds.
std::vector<uint8_t> page_claiming_more_than_there_is() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const OggPage last = opus_fixture_pages(bytes).back();
	const size_t segments = bytes[last.offset + 26];
	bytes[last.offset + 27 + segments - 1] = 255;
	opus_fixture_fix_crc(bytes, opus_fixture_pages(bytes).size() - 1);
	return bytes;
}
// A middle page whose lacing values disagree with its body, CRC recomputed to match.
std::vector<uint8_t> page_with_wrong_lacing() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const OggPage page = opus_fixture_pages(bytes)[2];
	const size_t segments = bytes[page.offset + 26];
	for (size_t i = 0; i < segments; i++) {
		uint8_t &lacing = bytes[page.offset + 27 + i];
		lacing = static_cast<uint8_t>(lacing < 255 ? lacing + 1 : 254);
	}
	opus_fixture_fix_crc(bytes, 2);
	return bytes;
}

void PrintTo(const BadInputCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

class OggOpusBadInputTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(OggOpusBadInputTest, ReportsInvalidOrPlaysWhatItCanAndStops) {
	const Watchdog watchdog;
	const std::vector<uint8_t> bytes = GetParam().bytes();
	Object stream = make_stream(bytes);
	const bool valid = stream.call("is_valid").as_bool();
	const double length = stream.call_virtual("_get_length").as_float();

	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	size_t total = 0;
	if (valid) {
		// Mixes to the end; more than the length's worth of audio would mean it never ends.
		while (playing(playback) && total <= static_cast<size_t>(48000.0 * length) + 48000) {
			total += mix(playback, 4096).size();
		}
		EXPECT_FALSE(playing(playback));
		playback.call_virtual("_seek", length / 2);
		EXPECT_GE(position(playback), 0.0);
	} else {
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(mix(playback, 4096).size(), 0u);
	}

	for (const std::string &line : output::take_printerr()) {
		const bool known = line.rfind("AudioStreamOggOpus: invalid Ogg Opus data (opusfile error ", 0) == 0 ||
				line.rfind("AudioStreamPlaybackOggOpus: opusfile open failed: ", 0) == 0 ||
				line.rfind("AudioStreamPlaybackOggOpus: decode failed: ", 0) == 0 ||
				line.rfind("AudioStreamPlaybackOggOpus: seek failed at ", 0) == 0;
		EXPECT_TRUE(known) << line;
	}
}

INSTANTIATE_TEST_SUITE_P(Files, OggOpusBadInputTest,
		::testing::Values(
				BadInputCase{ "truncated_mid_page", truncated_mid_page },
				BadInputCase{ "truncated_in_headers", truncated_in_headers },
				BadInputCase{ "garbage_pages", garbage_pages },
				BadInputCase{ "page_claiming_more_than_there_is", page_claiming_more_than_there_is },
				BadInputCase{ "page_with_wrong_lacing", page_with_wrong_lacing },
				BadInputCase{ "lying_end", file_with_lying_end }),
		[](const ::testing::TestParamInfo<BadInputCase> &p_info) { return std::string(p_info.param.name); });

// ---- The two builds of libopus ----

// Sets or (p_value null) clears an environment variable.
void set_environment(const char *p_name, const char *p_value) {
#ifdef _WIN32
	// "NAME=" removes it.
	_putenv((std::string(p_name) + "=" + (p_value ? p_value : "")).c_str());
#else
	if (p_value) {
		setenv(p_name, p_value, 1);
	} else {
		unsetenv(p_name);
	}
#endif
}

// The whole decode in an engine started with CORVANE_OPUS_BASELINE as given (null: unset); the
// library picks its build of libopus when it is loaded.
Frames decode_in_new_engine(const std::vector<uint8_t> &p_bytes, const char *p_baseline) {
	set_environment("CORVANE_OPUS_BASELINE", p_baseline);
	Frames got;
	{
		corvane_host::Engine engine;
		EXPECT_TRUE(corvane_host::start(engine, corvane_host::library_path()));
		Object stream = Object::create("AudioStreamOggOpus");
		stream.call("set_data", p_bytes);
		Object playback = stream.call_virtual("_instantiate_playback").as_object();
		playback.call_virtual("_start", 0.0);
		while (true) {
			Frames part(4096);
			const int64_t written = playback.call_virtual("_mix_resampled", Value::pointer(part.data()), 4096).as_int();
			part.resize(static_cast<size_t>(written > 0 ? written : 0));
			got.insert(got.end(), part.begin(), part.end());
			if (written < 4096) {
				break;
			}
		}
	}
	EXPECT_EQ(output::engine_errors(), Lines());
	return got;
}

// Without the switch a CPU with AVX2 and FMA decodes through the x86-64-v3 build, which rounds
// differently from the baseline one: a different decode shows each build is reached. Any other
// value of the switch than 1 leaves the choice to the CPU.
TEST(OggOpusCodecBuildTest, EachBuildDecodesWithinTheToleranceAndTheSwitchPicksTheBaseline) {
	const char *inherited = std::getenv("CORVANE_OPUS_BASELINE");
	const std::string saved = inherited ? inherited : "";
	const std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const Frames want = slice(opus_reference_decode(bytes), RESAMPLER_BLOCK);

	const Frames picked = decode_in_new_engine(bytes, nullptr);
	const Frames baseline = decode_in_new_engine(bytes, "1");
	const Frames not_forced = decode_in_new_engine(bytes, "0");
	set_environment("CORVANE_OPUS_BASELINE", inherited ? saved.c_str() : nullptr);

	EXPECT_TRUE(same_frames(picked, want));
	EXPECT_TRUE(same_frames(baseline, want));
	EXPECT_TRUE(frames_within(not_forced, picked, 0.0f));
#if defined(CORVANE_OPUS_X86_64_V3)
	if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
		EXPECT_FALSE(frames_within(picked, baseline, 0.0f)) << "the x86-64-v3 build decoded exactly as the baseline one";
	}
#endif
}

} // namespace
