// load_mode over both formats: Decompressed On Load plays what Compressed In Memory plays from a
// straight decode, bit for bit, from the first frame after every seek, start and loop restart; a
// playback keeps the audio it started with while the stream's data and mode change under it; and
// data that does not fit, or does not decode, stays compressed or keeps what decoded, with the
// library's lines.

#include "support/decoded_frames.h"
#include "support/flac_fixture.h"
#include "support/formats.h"
#include "support/opus_fixture.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include <malloc.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using corvane_host::AudioFrame;
using corvane_host::ErrorRecord;
using corvane_host::Object;
using corvane_host::Value;
namespace class_db = corvane_host::class_db;
namespace output = corvane_host::output;

namespace {

constexpr int COMPRESSED = 0;
constexpr int DECOMPRESSED = 1;
constexpr size_t FADE = 256; // a beat loop's crossfade

bool is_opus(const Format &p_format) {
	return std::string(p_format.name) == "OggOpus";
}

// A tone of p_frames frames at the format's fixture rate, with these comments.
std::vector<uint8_t> tone(const Format &p_format, size_t p_frames, int p_channels, const Lines &p_comments = {}) {
	if (is_opus(p_format)) {
		OpusFixtureOptions options;
		options.channels = p_channels;
		options.samples = static_cast<int64_t>(p_frames);
		options.comments = p_comments;
		// Pages of a tenth of a second: the first and last audio pages are not one.
		options.page_samples = 4800;
		return make_opus_fixture(options);
	}
	FlacFixtureOptions options;
	options.channels = static_cast<unsigned>(p_channels);
	options.blocksize = 1024;
	options.comments = p_comments;
	return make_flac_fixture(options, flac_test_signal(options, p_frames)).bytes;
}

// The bytes with a header that says they hold p_frames frames: FLAC's STREAMINFO total, Ogg Opus's
// last granule position (its page CRC redone). Decoders play the frames that are there.
std::vector<uint8_t> claiming(const Format &p_format, std::vector<uint8_t> p_bytes, int64_t p_frames) {
	if (is_opus(p_format)) {
		const std::vector<OggPage> pages = opus_fixture_pages(p_bytes);
		const int64_t pre_skip = p_bytes[pages[0].offset + 28 + 10] | (p_bytes[pages[0].offset + 28 + 11] << 8);
		opus_fixture_set_granule_position(p_bytes, pages.size() - 1, p_frames + pre_skip);
		return p_bytes;
	}
	// STREAMINFO's 36-bit total: the low four bits of byte 21, then bytes 22 to 25.
	const uint64_t total = static_cast<uint64_t>(p_frames);
	p_bytes[21] = static_cast<uint8_t>((p_bytes[21] & 0xf0) | ((total >> 32) & 0x0f));
	for (int i = 0; i < 4; i++) {
		p_bytes[22 + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
	}
	return p_bytes;
}

// The heap in use, large blocks that malloc maps on their own included.
int64_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
	return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
	return -1;
#elif __GLIBC__ == 2 && __GLIBC_MINOR__ < 33
	const struct mallinfo info = mallinfo();
	return static_cast<int64_t>(static_cast<unsigned>(info.uordblks)) + static_cast<unsigned>(info.hblkhd);
#else
	const struct mallinfo2 info = mallinfo2();
	return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

// What a playback gives from frame p_start of p_whole (a straight decode) when it goes back to
// p_offset at p_point, p_frames in all; a beat loop (p_fade) fades the frames past its point over
// the start of the next pass. Without a loop (p_point < 0) the data plays to its end.
Frames looped(const Frames &p_whole, size_t p_start, int64_t p_point, int64_t p_offset, bool p_fade, size_t p_frames) {
	if (p_point < 0) {
		return slice(p_whole, p_start, p_frames);
	}
	const size_t point = static_cast<size_t>(p_point);
	const size_t offset = static_cast<size_t>(p_offset);
	Frames out = slice(p_whole, p_start, point - p_start);
	while (out.size() < p_frames) {
		Frames pass = slice(p_whole, offset, point - offset);
		if (p_fade) {
			Frames tail = slice(p_whole, point, FADE);
			tail.resize(FADE, AudioFrame{ 0.0f, 0.0f });
			for (size_t i = 0; i < FADE && i < pass.size(); i++) {
				const float gain = static_cast<float>(FADE - i) / static_cast<float>(FADE);
				pass[i].left += tail[i].left * gain;
				pass[i].right += tail[i].right * gain;
			}
		}
		out.insert(out.end(), pass.begin(), pass.end());
	}
	out.resize(p_frames);
	return out;
}

class LoadModeTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	static const Format &format() { return GetParam(); }
	static int64_t sample_at(double p_seconds) { return static_cast<int64_t>(GetParam().rate * p_seconds); }

	// A stream of the bytes in p_mode, the mode set after the data or (p_mode_first) before it.
	static Object stream_of(const std::vector<uint8_t> &p_bytes, int p_mode, bool p_mode_first = false) {
		Object stream = Object::create(GetParam().stream_class);
		if (p_mode_first) {
			stream.call("set_load_mode", p_mode);
		}
		stream.call("set_data", p_bytes);
		stream.call("set_load_mode", p_mode);
		return stream;
	}

	// Every frame a new playback of the stream gives from frame 0: started, sought back to 0 (the
	// straight decode in either mode, there being nothing before the start) and mixed to the end.
	static Frames whole(const Object &p_stream) {
		Object playback = make_playback(p_stream);
		playback.call_virtual("_start", 0.0);
		playback.call_virtual("_seek", 0.0);
		return mix_to_end(playback, 4096);
	}

	// The straight decode of the bytes through the library, compressed.
	static Frames straight(const std::vector<uint8_t> &p_bytes) { return whole(stream_of(p_bytes, COMPRESSED)); }
};

// ---- Decoding ----

struct FileCase {
	std::string name;
	std::vector<uint8_t> bytes;
};

std::vector<FileCase> files(const Format &p_format) {
	std::vector<FileCase> cases = {
		{ "mono", tone(p_format, 30000, 1) },
		{ "stereo", tone(p_format, 30000, 2) },
		{ "5.1 mixed down", tone(p_format, 30000, 6) },
	};
	if (is_opus(p_format)) {
		OpusFixtureOptions mono;
		mono.channels = 1;
		mono.samples = 30000;
		OpusFixtureOptions stereo;
		stereo.channels = 2;
		stereo.samples = 40000;
		stereo.signal = opus_fixture_chord();
		// A mono first link is held as one channel until the stereo link.
		cases.push_back({ "chained mono then stereo", make_chained_opus_fixture({ mono, stereo }) });
		cases.push_back({ "chained stereo then mono", make_chained_opus_fixture({ stereo, mono }) });
		return cases;
	}
	for (const unsigned rate : { 48000u, 44100u }) {
		FlacFixtureOptions options;
		options.sample_rate = rate;
		options.bits_per_sample = 24;
		options.blocksize = 4096;
		cases.push_back({ "24-bit at " + std::to_string(rate), make_flac_fixture(options, flac_test_signal(options, 30000)).bytes });
	}
	FlacFixtureOptions unknown_total;
	unknown_total.total_samples_in_streaminfo = false;
	unknown_total.blocksize = 1024;
	const FlacFixture fixed = make_flac_fixture(unknown_total, flac_test_signal(unknown_total, 20000));
	cases.push_back({ "no total in STREAMINFO", fixed.bytes });
	cases.push_back({ "variable block size", flac_fixture_as_variable_blocksize(fixed, unknown_total.blocksize).bytes });
	return cases;
}

TEST_P(LoadModeTest, DecompressedPlaysWhatCompressedPlaysFromAStraightDecode) {
	for (const FileCase &c : files(format())) {
		SCOPED_TRACE(c.name);
		const Object compressed = stream_of(c.bytes, COMPRESSED);
		const Frames want = whole(compressed);
		const double rate = is_opus(format()) ? 48000.0 : static_cast<double>(compressed.call("get_sample_rate").as_int());
		ASSERT_EQ(static_cast<double>(want.size()), std::round(compressed.call_virtual("_get_length").as_float() * rate));
		for (const bool mode_first : { false, true }) {
			SCOPED_TRACE(mode_first ? "mode set before the data" : "mode set after the data");
			const Object stream = stream_of(c.bytes, DECOMPRESSED, mode_first);
			EXPECT_EQ(stream.get("load_mode").as_int(), DECOMPRESSED);
			EXPECT_EQ(stream.call_virtual("_get_length").as_float(), compressed.call_virtual("_get_length").as_float());
			EXPECT_TRUE(frames_within(whole(stream), want, 0.0f));
			// Started at 0, the resampler's first block taken, as every playback starts.
			Object playback = make_playback(stream);
			playback.call_virtual("_start", 0.0);
			EXPECT_TRUE(frames_within(mix_to_end(playback, 1000), slice(want, RESAMPLER_BLOCK), 0.0f));
			EXPECT_FALSE(playing(playback));
			EXPECT_EQ(position(playback), compressed.call_virtual("_get_length").as_float());
		}
		// The compressed playback's own straight start, which the comparisons above stand on.
		Object playback = make_playback(compressed);
		playback.call_virtual("_start", 0.0);
		EXPECT_TRUE(frames_within(mix_to_end(playback, 1000), slice(want, RESAMPLER_BLOCK), 0.0f));
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

// ---- The setting ----

TEST_P(LoadModeTest, SetLoadModeTakesTheTwoModesAndRefusesOthers) {
	Object stream = Object::create(format().stream_class);
	EXPECT_EQ(stream.get("load_mode").as_int(), COMPRESSED);
	stream.call("set_data", tone(format(), 4000, 2));
	stream.reset_changed_count();
	stream.set("load_mode", Value(DECOMPRESSED));
	EXPECT_EQ(stream.call("get_load_mode").as_int(), DECOMPRESSED);
	EXPECT_EQ(stream.changed_count(), 1);
	stream.call("set_load_mode", DECOMPRESSED);
	EXPECT_EQ(stream.changed_count(), 1);

	for (const int bad : { 2, -1, std::numeric_limits<int>::max() }) {
		SCOPED_TRACE(bad);
		output::clear_all();
		stream.call("set_load_mode", bad);
		EXPECT_EQ(stream.get("load_mode").as_int(), DECOMPRESSED);
		EXPECT_EQ(stream.changed_count(), 1);
		const std::vector<ErrorRecord> errors = output::extension_errors();
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_EQ(errors[0].description, "Condition \"p_mode != LOAD_MODE_COMPRESSED && p_mode != LOAD_MODE_DECOMPRESSED\" is true.");
		EXPECT_EQ(errors[0].function, "set_load_mode");
		EXPECT_FALSE(errors[0].warning);
	}
	output::clear_all();
	stream.call("set_load_mode", COMPRESSED);
	EXPECT_EQ(stream.get("load_mode").as_int(), COMPRESSED);
	EXPECT_EQ(stream.changed_count(), 2);
	// Without data there is nothing to decode, and nothing to say.
	Object empty = Object::create(format().stream_class);
	empty.call("set_load_mode", DECOMPRESSED);
	empty.call("set_data", std::vector<uint8_t>());
	EXPECT_EQ(empty.get("load_mode").as_int(), DECOMPRESSED);
	Object playback = make_playback(empty);
	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 512).size(), 0u);
	EXPECT_EQ(output::take_printerr(), Lines());
	EXPECT_TRUE(output::extension_errors().empty());
}

// Data the format refuses is refused as in the compressed mode, with the same line.
TEST_P(LoadModeTest, InvalidDataIsRefusedAsCompressed) {
	for (const bool mode_first : { false, true }) {
		SCOPED_TRACE(mode_first ? "mode set before the data" : "mode set after the data");
		const Object stream = stream_of(format().invalid(), DECOMPRESSED, mode_first);
		EXPECT_FALSE(stream.call("is_valid").as_bool());
		EXPECT_EQ(output::take_printerr(), format().invalid_lines);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		EXPECT_FALSE(playing(playback));
		output::clear_all();
	}
}

// ---- Seeks, starts, loops ----

// Every seek lands on its sample, exact from its first frame, where the compressed mode does.
TEST_P(LoadModeTest, SeeksAndStartsAreExactFromTheirFirstFrame) {
	const std::vector<uint8_t> bytes = tone(format(), static_cast<size_t>(2 * format().rate), 2);
	const Frames want = straight(bytes);
	const Object stream = stream_of(bytes, DECOMPRESSED);
	const Object compressed = stream_of(bytes, COMPRESSED);
	Object playback = make_playback(stream);
	Object twin = make_playback(compressed);
	playback.call_virtual("_start", 1.0);
	twin.call_virtual("_start", 1.0);
	EXPECT_TRUE(frames_within(mix(playback, 1000), slice(want, static_cast<size_t>(sample_at(1.0)) + RESAMPLER_BLOCK, 1000), 0.0f));
	mix(twin, 1000);
	for (const double to : { 1.5, 0.25, 1.999, 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), 0.7, 0.001 }) {
		SCOPED_TRACE(to);
		playback.call_virtual("_seek", to);
		twin.call_virtual("_seek", to);
		EXPECT_EQ(position(playback), position(twin));
		EXPECT_EQ(playing(playback), playing(twin));
		const size_t at = static_cast<size_t>(std::llround(position(playback) * format().rate));
		// Short of the end, which would stop them.
		const int count = static_cast<int>(std::min<size_t>(3000, want.size() - at - 1));
		const Frames got = mix(playback, count);
		EXPECT_TRUE(frames_within(got, slice(want, at, static_cast<size_t>(count)), 0.0f));
		EXPECT_TRUE(frames_within(mix(twin, count), got, format().tolerance));
		EXPECT_EQ(position(playback), position(twin));
	}
	// At or past the end: there, and nothing more to play.
	for (const double to : { 2.0, 10.0 }) {
		SCOPED_TRACE(to);
		playback.call_virtual("_seek", to);
		twin.call_virtual("_seek", to);
		EXPECT_EQ(position(playback), 2.0);
		EXPECT_EQ(position(twin), 2.0);
		EXPECT_EQ(mix(playback, 3000).size(), 0u);
		EXPECT_EQ(mix(twin, 3000).size(), 0u);
		EXPECT_EQ(playing(playback), playing(twin));
	}
	for (const double from : { 0.5, 1.25, 0.0001 }) {
		SCOPED_TRACE(from);
		Object started = make_playback(stream);
		started.call_virtual("_start", from);
		EXPECT_TRUE(frames_within(mix(started, 2000), slice(want, static_cast<size_t>(sample_at(from)) + RESAMPLER_BLOCK, 2000), 0.0f));
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

struct LoopCase {
	const char *name;
	bool loop;
	double loop_offset;
	double loop_end;
	double bpm; // 2 beats
	Value looping; // the player's parameter
	// Where it goes back, in seconds (negative: it does not loop; 1.0: the end of the data), and
	// whether the tail past it fades over the next pass.
	double point;
	bool fades;
};

// The same loops as the compressed mode, counted and placed the same, each restart exact.
TEST_P(LoadModeTest, LoopsAreTheCompressedModesWithExactRestarts) {
	const double rate = format().rate;
	const LoopCase cases[] = {
		{ "at the end of the data", true, 0.5, 0.0, 0.0, Value(), 1.0, false },
		{ "loop end", true, 0.1, 0.4, 0.0, Value(), 0.4, false },
		{ "loop end at the offset", true, 0.1, 0.1, 0.0, Value(), 1.0, false },
		{ "beat loop", true, 0.1, 0.0, 480.0, Value(), 0.25, true },
		{ "loop end before the beat point", true, 0.1, 0.2, 480.0, Value(), 0.2, false },
		{ "looping switched off", true, 0.0, 0.0, 0.0, Value(false), -1.0, false },
		{ "looping switched on", false, 0.3, 0.0, 0.0, Value(true), 1.0, false },
		{ "no loop", false, 0.3, 0.4, 480.0, Value(), -1.0, false },
	};
	const std::vector<uint8_t> bytes = tone(format(), static_cast<size_t>(rate), 2);
	const Frames want = straight(bytes);
	ASSERT_EQ(want.size(), static_cast<size_t>(rate));
	for (const LoopCase &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<Object> playbacks;
		for (const int mode : { DECOMPRESSED, COMPRESSED }) {
			Object stream = stream_of(bytes, mode);
			stream.call("set_loop", c.loop);
			stream.call("set_loop_offset", c.loop_offset);
			stream.call("set_loop_end", c.loop_end);
			stream.call("set_bpm", c.bpm);
			stream.call("set_beat_count", 2);
			playbacks.push_back(make_playback(stream));
			playbacks.back().call_virtual("_set_parameter", Value::string_name("looping"), c.looping);
			playbacks.back().call_virtual("_start", 0.0);
		}
		const int64_t point = c.point < 0.0 ? -1 : sample_at(c.point);
		const int64_t offset = sample_at(c.loop_offset);
		const size_t total = point < 0 ? want.size() : static_cast<size_t>(point + 2 * (point - offset) + 100);
		Frames got;
		while (got.size() + RESAMPLER_BLOCK < total && playing(playbacks[0])) {
			const int wanted = static_cast<int>(std::min<size_t>(total - RESAMPLER_BLOCK - got.size(), 777));
			const Frames part = mix(playbacks[0], wanted);
			EXPECT_TRUE(frames_within(mix(playbacks[1], wanted), part, format().tolerance)) << "at frame " << got.size();
			EXPECT_EQ(loops(playbacks[0]), loops(playbacks[1]));
			EXPECT_EQ(position(playbacks[0]), position(playbacks[1]));
			EXPECT_EQ(playing(playbacks[0]), playing(playbacks[1]));
			got.insert(got.end(), part.begin(), part.end());
		}
		EXPECT_EQ(loops(playbacks[0]), point < 0 ? 0 : 3);
		EXPECT_TRUE(frames_within(got, looped(want, RESAMPLER_BLOCK, point, offset, c.fades, total - RESAMPLER_BLOCK), 0.0f));
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

// A stream loaded from a file takes its tags' loop in both modes alike.
TEST_P(LoadModeTest, TaggedLoopsPlayExactly) {
	const std::vector<uint8_t> bytes = tone(format(), 30000, 2, { "LOOPSTART=2001", "LOOPEND=9001" });
	const Frames want = straight(bytes);
	Object stream = class_db::call_static(format().stream_class, "load_from_buffer", { Value(bytes) }).as_object();
	ASSERT_FALSE(stream.is_null());
	stream.call("set_load_mode", DECOMPRESSED);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	const size_t total = 9001 + 3 * 7000;
	EXPECT_TRUE(frames_within(mix(playback, static_cast<int>(total - RESAMPLER_BLOCK)), looped(want, RESAMPLER_BLOCK, 9001, 2001, false, total - RESAMPLER_BLOCK), 0.0f));
	EXPECT_EQ(loops(playback), 3);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// Many voices of one stream, started at different places, each in requests of its own size and
// some looping through the end: every one plays exactly its own place.
TEST_P(LoadModeTest, ManyVoicesOfOneStreamEachPlayTheirOwnPlace) {
	const std::vector<uint8_t> bytes = tone(format(), 20000, 2);
	const Frames want = straight(bytes);
	Object stream = stream_of(bytes, DECOMPRESSED);
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 0.05);
	const int64_t offset = sample_at(0.05);
	constexpr int VOICES = 16;
	std::vector<Object> voices;
	std::vector<Frames> got(VOICES);
	for (int v = 0; v < VOICES; v++) {
		voices.push_back(make_playback(stream));
		voices.back().call_virtual("_start", 0.02 * v);
	}
	for (int round = 0; round < 80; round++) {
		for (int v = 0; v < VOICES; v++) {
			const Frames part = mix(voices[v], 300 + 37 * v);
			got[v].insert(got[v].end(), part.begin(), part.end());
		}
	}
	for (int v = 0; v < VOICES; v++) {
		SCOPED_TRACE(v);
		const size_t start = static_cast<size_t>(sample_at(0.02 * v)) + RESAMPLER_BLOCK;
		EXPECT_TRUE(frames_within(got[v], looped(want, start, 20000, offset, false, got[v].size()), 0.0f));
		EXPECT_GT(loops(voices[v]), 0);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

// ---- Changes under a playing voice ----

// A playback keeps what it started with: the stream's new data and mode reach new playbacks only,
// and the audio an old one reads is neither freed nor changed (AddressSanitizer sees to the first).
TEST_P(LoadModeTest, APlaybackKeepsWhatItStartedWithWhileDataAndModeChange) {
	const std::vector<uint8_t> first = tone(format(), 30000, 2);
	const std::vector<uint8_t> second = format().other();
	const Frames first_whole = straight(first);
	const Frames second_whole = straight(second);
	Object stream = stream_of(first, DECOMPRESSED);
	Object decompressed_voice = make_playback(stream);
	decompressed_voice.call_virtual("_start", 0.0);
	stream.call("set_load_mode", COMPRESSED);
	Object compressed_voice = make_playback(stream);
	compressed_voice.call_virtual("_start", 0.0);
	const float rate = decompressed_voice.call_virtual("_get_stream_sampling_rate").as_float();

	Frames from_decompressed = mix(decompressed_voice, 5000);
	Frames from_compressed = mix(compressed_voice, 5000);
	struct Step {
		const char *name;
		void (*change)(const Object &p_stream, const std::vector<uint8_t> &p_other);
	};
	const Step steps[] = {
		{ "decompressed again", [](const Object &p_stream, const std::vector<uint8_t> &) { p_stream.call("set_load_mode", DECOMPRESSED); } },
		{ "other data", [](const Object &p_stream, const std::vector<uint8_t> &p_other) { p_stream.call("set_data", p_other); } },
		{ "compressed", [](const Object &p_stream, const std::vector<uint8_t> &) { p_stream.call("set_load_mode", COMPRESSED); } },
		{ "decompressed", [](const Object &p_stream, const std::vector<uint8_t> &) { p_stream.call("set_load_mode", DECOMPRESSED); } },
		{ "no data", [](const Object &p_stream, const std::vector<uint8_t> &) { p_stream.call("set_data", std::vector<uint8_t>()); } },
	};
	// Each later voice with the straight decode of the data it started with.
	std::vector<std::pair<Object, const Frames *>> later;
	const Frames *now = &first_whole;
	for (const Step &step : steps) {
		SCOPED_TRACE(step.name);
		step.change(stream, second);
		if (std::string(step.name) == "other data") {
			now = &second_whole;
		}
		for (Object *voice : { &decompressed_voice, &compressed_voice }) {
			Frames &got = voice == &decompressed_voice ? from_decompressed : from_compressed;
			const Frames part = mix(*voice, 4000);
			got.insert(got.end(), part.begin(), part.end());
			EXPECT_EQ(voice->call_virtual("_get_stream_sampling_rate").as_float(), rate);
		}
		// A voice started now plays the stream as it is now, while the earlier ones go on.
		if (stream.call("is_valid").as_bool()) {
			later.emplace_back(make_playback(stream), now);
			later.back().first.call_virtual("_start", 0.0);
			later.back().first.call_virtual("_seek", 0.0);
			EXPECT_TRUE(frames_within(mix(later.back().first, 4000), slice(*now, 0, 4000), 0.0f));
		}
	}
	// Nor does losing the test's own reference to the stream end them.
	stream.reset();
	Frames part = mix_to_end(decompressed_voice, 4096);
	from_decompressed.insert(from_decompressed.end(), part.begin(), part.end());
	part = mix_to_end(compressed_voice, 4096);
	from_compressed.insert(from_compressed.end(), part.begin(), part.end());
	EXPECT_TRUE(frames_within(from_decompressed, slice(first_whole, RESAMPLER_BLOCK), 0.0f));
	EXPECT_TRUE(frames_within(from_compressed, slice(first_whole, RESAMPLER_BLOCK), 0.0f));
	for (const auto &voice : later) {
		EXPECT_TRUE(frames_within(mix_to_end(voice.first, 4096), slice(*voice.second, 4000), 0.0f));
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

// ---- What does not fit ----

struct LimitCase {
	const char *name;
	int channels;
	int64_t claimed_frames;
	const char *mib; // as the line prints the decoded size
};

// A header that claims more than the limit: one line with the decoded size, and the stream plays
// compressed, as it would in that mode; no room for the claim is taken.
TEST_P(LoadModeTest, DataOverTheLimitStaysCompressedWithItsLine) {
	const LimitCase cases[] = {
		{ "stereo", 2, 39321600, "300.0" },
		{ "mono", 1, 78643200, "300.0" },
		{ "one frame over", 2, (int64_t(256) << 20) / 8 + 1, "256.0" },
		{ "ten hours of stereo at 48 kHz", 2, int64_t(10) * 3600 * 48000, "13183.6" },
	};
	for (const LimitCase &c : cases) {
		SCOPED_TRACE(c.name);
		const std::vector<uint8_t> bytes = claiming(format(), tone(format(), 20000, c.channels), c.claimed_frames);
		const Object compressed = stream_of(bytes, COMPRESSED);
		ASSERT_TRUE(compressed.call("is_valid").as_bool());
		ASSERT_EQ(std::llround(compressed.call_virtual("_get_length").as_float() * format().rate), c.claimed_frames);
		const Frames want = whole(compressed);
		EXPECT_EQ(output::take_printerr(), Lines());
		for (const bool mode_first : { false, true }) {
			SCOPED_TRACE(mode_first ? "mode set before the data" : "mode set after the data");
			const int64_t before = heap_in_use();
			const Object stream = stream_of(bytes, DECOMPRESSED, mode_first);
			if (before >= 0) {
				EXPECT_LT(heap_in_use() - before, int64_t(1) << 20);
			}
			EXPECT_EQ(output::take_printerr(), Lines{ std::string(format().stream_class) + ": Decompressed On Load: the decoded audio would take " + c.mib + " MiB, over the limit of 256 MiB; the stream stays compressed" });
			EXPECT_EQ(stream.get("load_mode").as_int(), DECOMPRESSED);
			EXPECT_TRUE(frames_within(whole(stream), want, 0.0f));
			EXPECT_EQ(output::take_printerr(), Lines());
		}
	}
}

#if !defined(_WIN32) && !defined(CORVANE_SANITIZED)
// The bytes of address space this process has mapped.
int64_t address_space_in_use() {
	FILE *statm = std::fopen("/proc/self/statm", "r");
	long pages = 0;
	if (!statm || std::fscanf(statm, "%ld", &pages) != 1) {
		pages = -1;
	}
	if (statm) {
		std::fclose(statm);
	}
	return pages < 0 ? -1 : static_cast<int64_t>(pages) * sysconf(_SC_PAGESIZE);
}

bool limit_address_space(rlim_t p_bytes) {
	struct rlimit limit;
	if (getrlimit(RLIMIT_AS, &limit) != 0) {
		return false;
	}
	limit.rlim_cur = p_bytes;
	return setrlimit(RLIMIT_AS, &limit) == 0;
}

// Whether a limit on the address space holds here (an emulator may take it for its own).
bool address_space_limit_holds(int64_t p_room, size_t p_probe) {
	struct rlimit saved;
	if (getrlimit(RLIMIT_AS, &saved) != 0 || address_space_in_use() < 0 || !limit_address_space(static_cast<rlim_t>(address_space_in_use() + p_room))) {
		return false;
	}
	// Volatile: the compiler may otherwise take the allocation for one that cannot fail.
	void *volatile probe = std::malloc(p_probe);
	const bool refused = probe == nullptr;
	std::free(probe);
	setrlimit(RLIMIT_AS, &saved);
	return refused;
}
#endif

// Room the decode cannot get: the allocation fails, one line says so, the stream plays compressed.
// In a child process whose address space is cut to 64 MiB more than it uses, for the 200 MiB (under
// the limit) that the header's length asks for.
TEST_P(LoadModeTest, AFailedAllocationStaysCompressedWithItsLine) {
#if defined(_WIN32) || defined(CORVANE_SANITIZED)
	GTEST_SKIP() << "needs RLIMIT_AS, which Windows has not and the sanitizers' shadow memory leaves no room under";
#else
	constexpr int64_t ROOM = int64_t(64) << 20;
	const std::vector<uint8_t> bytes = claiming(format(), tone(format(), 20000, 2), 26214400);
	const Frames want = whole(stream_of(bytes, COMPRESSED));
	const std::string line = std::string(format().stream_class) + ": Decompressed On Load: cannot allocate 200.0 MiB for the decoded audio; the stream stays compressed";
	if (!address_space_limit_holds(ROOM, size_t(200) << 20)) {
		GTEST_SKIP() << "a limit on the address space does not hold here";
	}
	Object stream = stream_of(bytes, COMPRESSED);
	EXPECT_EXIT(
			{
				limit_address_space(static_cast<rlim_t>(address_space_in_use() + ROOM));
				stream.call("set_load_mode", DECOMPRESSED);
				const Lines lines = output::take_printerr();
				const Frames got = whole(stream);
				const bool fine = lines == Lines{ line } && frames_within(got, want, 0.0f) && stream.get("load_mode").as_int() == DECOMPRESSED;
				for (const std::string &printed : lines) {
					std::fprintf(stderr, "printed: %s\n", printed.c_str());
				}
				std::fprintf(stderr, "%s\n", fine ? "stayed compressed" : "wrong");
				std::fflush(stderr);
				std::_Exit(fine ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "stayed compressed");
#endif
}

// FLAC's decoder alone: libFLAC reads a SEEKTABLE whether asked to or not, so a decoder of the
// data needs the room to hold it before it opens.
class FlacLoadModeTest : public LoadModeTest {};

// A tone with a SEEKTABLE of p_points placeholder points, 18 bytes each in the file and 24 in
// libFLAC's memory.
std::vector<uint8_t> with_seek_table(const Format &p_format, size_t p_points) {
	std::vector<uint8_t> bytes = tone(p_format, 20000, 2);
	const uint32_t length = static_cast<uint32_t>(p_points * 18);
	// After STREAMINFO, which was last if the new block is.
	std::vector<uint8_t> block = { static_cast<uint8_t>((bytes[4] & 0x80) | 3), static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length) };
	bytes[4] &= 0x7f;
	for (size_t i = 0; i < p_points; i++) {
		block.insert(block.end(), 8, 0xff);
		block.insert(block.end(), 10, 0x00);
	}
	bytes.insert(bytes.begin() + 42, block.begin(), block.end());
	return bytes;
}

// A decoder that cannot open for the decode on load (no room for the 20 MiB of its seek table;
// a playback's own decoder gets it later): nothing is decoded, the stream stays compressed and
// plays as it did. In a child process whose address space is cut to 8 MiB more than it uses.
TEST_P(FlacLoadModeTest, ADecoderThatCannotOpenStaysCompressed) {
#if defined(_WIN32) || defined(CORVANE_SANITIZED)
	GTEST_SKIP() << "needs RLIMIT_AS, which Windows has not and the sanitizers' shadow memory leaves no room under";
#else
	constexpr int64_t ROOM = int64_t(8) << 20;
	constexpr size_t POINTS = (size_t(20) << 20) / 24;
	// Every large block mapped on its own and unmapped when freed, as glibc does until a free
	// raises its threshold: no freed block of the file's or of the probe's is left in the heap
	// for the decoder to take.
	mallopt(M_MMAP_THRESHOLD, 128 * 1024);
	const std::vector<uint8_t> bytes = with_seek_table(format(), POINTS);
	Object stream = stream_of(bytes, COMPRESSED);
	ASSERT_TRUE(stream.call("is_valid").as_bool());
	const Frames want = whole(stream);
	ASSERT_EQ(want.size(), 20000u);
	EXPECT_EQ(output::take_printerr(), Lines());
	if (!address_space_limit_holds(ROOM, POINTS * 24)) {
		GTEST_SKIP() << "a limit on the address space does not hold here";
	}
	EXPECT_EXIT(
			{
				struct rlimit saved;
				getrlimit(RLIMIT_AS, &saved);
				limit_address_space(static_cast<rlim_t>(address_space_in_use() + ROOM));
				stream.call("set_load_mode", DECOMPRESSED);
				setrlimit(RLIMIT_AS, &saved);
				const Lines lines = output::take_printerr();
				const Frames got = whole(stream);
				const bool fine = lines.empty() && frames_within(got, want, 0.0f) && stream.get("load_mode").as_int() == DECOMPRESSED;
				for (const std::string &printed : lines) {
					std::fprintf(stderr, "printed: %s\n", printed.c_str());
				}
				std::fprintf(stderr, "%s (%zu frames of %zu)\n", fine ? "stayed compressed" : "wrong", got.size(), want.size());
				std::fflush(stderr);
				std::_Exit(fine ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "stayed compressed");
#endif
}

std::vector<Format> flac_only() {
	std::vector<Format> only;
	for (const Format &format : formats()) {
		if (!is_opus(format)) {
			only.push_back(format);
		}
	}
	return only;
}

INSTANTIATE_TEST_SUITE_P(Formats, FlacLoadModeTest, ::testing::ValuesIn(flac_only()), format_test_name);

// ---- Damage ----

struct DamageCase {
	std::string name;
	std::vector<uint8_t> bytes;
	// What set_load_mode prints for the part that does not decode.
	Lines decode_lines;
	// Where a playback that has played all there is stands, when not where the compressed one
	// does (negative: there): the end of what decoded, where the compressed playback has moved
	// past the packet that failed.
	double end_position = -1.0;
};

std::vector<DamageCase> damaged_files(const Format &p_format) {
	// Half a second less than the header says.
	std::vector<DamageCase> cases = { { "a header that claims more", claiming(p_format, tone(p_format, 24000, 2), 24000 + static_cast<int64_t>(p_format.rate / 2)), {} } };
	if (is_opus(p_format)) {
		OpusFixtureOptions options;
		options.channels = 2;
		options.samples = 144000;
		const std::vector<uint8_t> good = make_opus_fixture(options);
		const std::vector<OggPage> pages = opus_fixture_pages(good);
		const int64_t pre_skip = good[pages[0].offset + 28 + 10] | (good[pages[0].offset + 28 + 11] << 8);
		std::vector<uint8_t> spoiled = good;
		opus_fixture_spoil_packet(spoiled, 3);
		const double ends_at = static_cast<double>(pages[2].granule_position - pre_skip) / 48000.0;
		cases.push_back({ "a packet that does not decode", spoiled, { "AudioStreamOggOpus: decode failed: -136; the decoded audio ends at " + Value(ends_at).stringify() + " seconds" }, ends_at });
		// Past a hole the positions are not the frames': the whole stream stays compressed.
		cases.push_back({ "a hole", opus_fixture_without_page(good, 3), { "AudioStreamOggOpus: Decompressed On Load: the data has a hole at " + Value(ends_at).stringify() + " seconds; the stream stays compressed" } });
		std::vector<uint8_t> cut = good;
		cut.resize(pages[4].offset + pages[4].size / 2);
		cases.push_back({ "cut inside a page", cut, {} });
		return cases;
	}
	FlacFixtureOptions options;
	options.blocksize = 1024;
	const FlacFixture good = make_flac_fixture(options, flac_test_signal(options, 8 * 1024));
	FlacFixture crc = good;
	crc.bytes[crc.frame_offsets[4] - 1] ^= 0x5a;
	cases.push_back({ "a frame whose CRC does not match", crc.bytes,
			{ "AudioStreamFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH", "AudioStreamFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC" } });
	cases.push_back({ "cut inside a frame", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + static_cast<std::ptrdiff_t>(good.frame_offsets[4] + 100)),
			{ "AudioStreamFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC" } });
	std::vector<uint8_t> garbage = good.bytes;
	for (size_t i = good.frame_offsets[2]; i < good.frame_offsets[3]; i++) {
		garbage[i] = static_cast<uint8_t>(i * 131);
	}
	cases.push_back({ "a frame of garbage", garbage, { "AudioStreamFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC" } });
	return cases;
}

// Damaged data keeps what decodes, the lines said once where it decodes instead of in every
// playback, and plays as the compressed mode plays it, looping or not; a stream set back to
// compressed gives its new playbacks a decoder again, lines and all.
TEST_P(LoadModeTest, DamagedDataKeepsWhatDecodesAndPlaysAsCompressed) {
	for (const DamageCase &c : damaged_files(format())) {
		SCOPED_TRACE(c.name);
		const Watchdog watchdog;
		for (const bool loop : { false, true }) {
			SCOPED_TRACE(loop ? "looping" : "not looping");
			Object compressed = stream_of(c.bytes, COMPRESSED);
			compressed.call("set_loop", loop);
			ASSERT_TRUE(compressed.call("is_valid").as_bool());
			output::clear_all();
			Object stream = stream_of(c.bytes, DECOMPRESSED);
			stream.call("set_loop", loop);
			EXPECT_EQ(output::take_printerr(), c.decode_lines);

			Object twin = make_playback(compressed);
			twin.call_virtual("_start", 0.0);
			const Frames want = mix(twin, 200000);
			const Lines playback_lines = output::take_printerr();
			Object playback = make_playback(stream);
			playback.call_virtual("_start", 0.0);
			EXPECT_TRUE(frames_within(mix(playback, 200000), want, 0.0f));
			EXPECT_EQ(output::take_printerr(), Lines());
			EXPECT_EQ(playing(playback), playing(twin));
			EXPECT_EQ(loops(playback), loops(twin));
			EXPECT_EQ(position(playback), c.end_position < 0.0 ? position(twin) : c.end_position);

			// Back to compressed: new playbacks decode, with the compressed playback's lines.
			stream.call("set_load_mode", COMPRESSED);
			Object again = make_playback(stream);
			again.call_virtual("_start", 0.0);
			EXPECT_TRUE(frames_within(mix(again, 200000), want, 0.0f));
			EXPECT_EQ(output::take_printerr(), playback_lines);
			// The decompressed playback goes on without a decoder.
			playback.call_virtual("_start", 0.0);
			mix(playback, 100000);
			EXPECT_EQ(output::take_printerr(), Lines());
		}
	}
}

// Damage that a decoder meets again and again: FLAC's at frame after frame and on every loop, Ogg
// Opus's on every start. What the compressed playback and the decode on load print for it.
struct RepeatedDamage {
	std::vector<uint8_t> bytes;
	Lines playback_lines;
	Lines stream_lines;
};

RepeatedDamage repeated_damage(const Format &p_format) {
	if (is_opus(p_format)) {
		OpusFixtureOptions options;
		options.channels = 2;
		options.samples = 48000;
		std::vector<uint8_t> bytes = make_opus_fixture(options);
		const std::vector<OggPage> pages = opus_fixture_pages(bytes);
		const int64_t pre_skip = bytes[pages[0].offset + 28 + 10] | (bytes[pages[0].offset + 28 + 11] << 8);
		opus_fixture_spoil_packet(bytes, 3);
		const double ends_at = static_cast<double>(pages[2].granule_position - pre_skip) / 48000.0;
		return { bytes, { "AudioStreamPlaybackOggOpus: decode failed: -136" },
			{ "AudioStreamOggOpus: decode failed: -136; the decoded audio ends at " + Value(ends_at).stringify() + " seconds" } };
	}
	FlacFixtureOptions options;
	options.blocksize = 1024;
	FlacFixture fixture = make_flac_fixture(options, flac_test_signal(options, 16 * 1024));
	// Garbage in every third frame, and a CRC that does not match.
	for (size_t frame = 2; frame < 14; frame += 3) {
		for (size_t i = fixture.frame_offsets[frame]; i < fixture.frame_offsets[frame + 1]; i++) {
			fixture.bytes[i] = static_cast<uint8_t>(i * 131);
		}
	}
	fixture.bytes[fixture.frame_offsets[16 - 1] - 1] ^= 0x5a;
	Lines playback_lines;
	Lines stream_lines;
	for (const char *status : { "LOST_SYNC", "FRAME_CRC_MISMATCH" }) {
		playback_lines.push_back(std::string("AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_") + status);
		stream_lines.push_back(std::string("AudioStreamFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_") + status);
	}
	return { fixture.bytes, playback_lines, stream_lines };
}

// Each kind of fault is printed once by the decoder's owner: each playback for its own decoder,
// however often it meets the damage, and the stream for its decode on load, however often the mode
// goes back and forth, until new data comes.
TEST_P(LoadModeTest, EachKindOfFaultIsPrintedOnceByTheDecodersOwner) {
	const Watchdog watchdog;
	const RepeatedDamage damage = repeated_damage(format());
	Object stream = stream_of(damage.bytes, COMPRESSED);
	ASSERT_TRUE(stream.call("is_valid").as_bool());
	stream.call("set_loop", true);
	// Started three times, looped, sought back into the damage.
	auto play_over_and_over = [&](const Object &p_playback) {
		for (int round = 0; round < 3; round++) {
			p_playback.call_virtual("_start", 0.0);
			mix(p_playback, 60000);
			p_playback.call_virtual("_seek", 0.1);
			mix(p_playback, 30000);
		}
	};
	for (const char *name : { "first playback", "second playback" }) {
		SCOPED_TRACE(name);
		play_over_and_over(make_playback(stream));
		EXPECT_EQ(output::take_printerr(), damage.playback_lines);
	}

	stream.call("set_load_mode", DECOMPRESSED);
	EXPECT_EQ(output::take_printerr(), damage.stream_lines);
	play_over_and_over(make_playback(stream));
	stream.call("set_load_mode", COMPRESSED);
	stream.call("set_load_mode", DECOMPRESSED);
	EXPECT_EQ(output::take_printerr(), Lines());
	// New data, new lines; with the mode set first, the decode comes with the data.
	Object fresh = stream_of(damage.bytes, DECOMPRESSED, true);
	EXPECT_EQ(output::take_printerr(), damage.stream_lines);
	stream.call("set_data", damage.bytes);
	EXPECT_EQ(output::take_printerr(), damage.stream_lines);
}

// ---- Memory ----

// The decoded audio is taken once a stream, its size the frames times the channels it needs, and
// every further playback costs the same few bytes whatever the file's length.
TEST_P(LoadModeTest, DecodedOnceAStreamAndAPlaybackCostsTheSameWhateverTheLength) {
	if (heap_in_use() < 0) {
		GTEST_SKIP() << "no heap figure on this platform";
	}
	struct Case {
		int channels;
		size_t frames;
	};
	const Case cases[] = { { 1, 48000 }, { 2, 48000 }, { 2, 480000 } };
	std::vector<int64_t> per_playback;
	for (const Case &c : cases) {
		SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.frames) + " frames");
		const std::vector<uint8_t> bytes = tone(format(), c.frames, c.channels);
		Object stream = stream_of(bytes, COMPRESSED);
		{
			// One playback first: what the first of a stream sets up once is not the per-playback cost.
			Object warm = make_playback(stream);
			warm.call_virtual("_start", 0.0);
		}
		output::clear_all();
		const int64_t before = heap_in_use();
		stream.call("set_load_mode", DECOMPRESSED);
		const int64_t decoded = heap_in_use() - before;
		const int64_t samples = static_cast<int64_t>(c.frames) * c.channels * static_cast<int64_t>(sizeof(float));
		EXPECT_GE(decoded, samples);
		EXPECT_LT(decoded, samples + (int64_t(64) << 10));

		std::vector<Object> playbacks;
		playbacks.push_back(make_playback(stream));
		playbacks.back().call_virtual("_start", 0.0);
		mix(playbacks.back(), 4096);
		const int64_t one = heap_in_use();
		for (int i = 0; i < 32; i++) {
			playbacks.push_back(make_playback(stream));
			playbacks.back().call_virtual("_start", 0.01 * i);
			mix(playbacks.back(), 4096);
		}
		per_playback.push_back((heap_in_use() - one) / 32);
		EXPECT_LT(per_playback.back(), int64_t(16) << 10);
	}
	// The same for a second of the file and for ten.
	EXPECT_LT(std::abs(per_playback[2] - per_playback[1]), 512);
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadModeTest, ::testing::ValuesIn(formats()), format_test_name);

} // namespace
