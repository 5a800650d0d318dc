// What both stream classes offer music the way the engine's own music streams do: the loop answer
// for playlists and interactive music, bpm, beat count and bar beats with beat-length loops and
// their crossfade, the player's "looping" switch, tags, and loading from a buffer or a file. One
// suite over both formats; each expectation is built from a direct decode of the same bytes.

#include "support/decoded_frames.h"
#include "support/flac_fixture.h"
#include "support/opus_fixture.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace corvane_host;

namespace {

constexpr int FADE = 256;

// The frames a playback must give, from any frame it seeks to: a decode of the same bytes from
// the start (for FLAC, the encoded samples themselves, as it decodes exactly).
class Reference {
	Frames frames;
	size_t position = 0;

public:
	explicit Reference(Frames p_frames) :
			frames(std::move(p_frames)) {}
	void seek(int64_t p_frame) { position = size_t(p_frame); }
	// Up to p_frames frames; fewer at the end of the data.
	Frames read(size_t p_frames) {
		const size_t end = position + p_frames < frames.size() ? position + p_frames : frames.size();
		Frames out(frames.begin() + std::ptrdiff_t(position), frames.begin() + std::ptrdiff_t(end));
		position = end;
		return out;
	}
};

Frames flac_expected_frames(const FlacFixtureOptions &p_options, const std::vector<int32_t> &p_samples) {
	Frames frames;
	for (size_t i = 0; i + 1 < p_samples.size(); i += p_options.channels) {
		frames.push_back({ flac_expected_float(p_samples[i], p_options.bits_per_sample), flac_expected_float(p_samples[i + 1], p_options.bits_per_sample) });
	}
	return frames;
}

struct Format {
	const char *name;
	const char *stream_class;
	const char *extension;
	double rate;
	// A file of p_frames frames with these comments, and a reference decoder over the same bytes.
	std::vector<uint8_t> (*make)(size_t p_frames, const Lines &p_comments);
	std::unique_ptr<Reference> (*reference)(size_t p_frames);
	// The lines the loader prints for a file that opens but is not of the format.
	Lines (*not_valid_file_lines)(const std::string &p_path);
	Lines not_valid_buffer_lines;
	std::string comment_warning_prefix;
	// How far a decode may differ from the reference's.
	float tolerance;
};

FlacFixtureOptions flac_options() {
	FlacFixtureOptions options;
	options.channels = 2;
	options.sample_rate = 44100;
	options.blocksize = 1024;
	return options;
}

const Format FORMATS[] = {
	{ "OggOpus", "AudioStreamOggOpus", "opus", 48000.0,
			[](size_t p_frames, const Lines &p_comments) {
				OpusFixtureOptions options;
				options.channels = 2;
				options.samples = int64_t(p_frames);
				options.comments = p_comments;
				return make_opus_fixture(options);
			},
			[](size_t p_frames) -> std::unique_ptr<Reference> {
				OpusFixtureOptions options;
				options.channels = 2;
				options.samples = int64_t(p_frames);
				return std::make_unique<Reference>(opus_reference_decode(make_opus_fixture(options)));
			},
			[](const std::string &p_path) {
				return Lines{ "AudioStreamOggOpus: invalid Ogg Opus data (opusfile error -132)", "ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: " + p_path };
			},
			{ "AudioStreamOggOpus: invalid Ogg Opus data (opusfile error -132)", "AudioStreamOggOpus: load_from_buffer: not valid Ogg Opus data" },
			"Invalid comment in Ogg Opus data", OPUS_DECODE_TOLERANCE },
	{ "FLAC", "AudioStreamFLAC", "flac", 44100.0,
			[](size_t p_frames, const Lines &p_comments) {
				FlacFixtureOptions options = flac_options();
				options.comments = p_comments;
				return make_flac_fixture(options, flac_test_signal(options, p_frames)).bytes;
			},
			[](size_t p_frames) -> std::unique_ptr<Reference> {
				const FlacFixtureOptions options = flac_options();
				return std::make_unique<Reference>(flac_expected_frames(options, flac_test_signal(options, p_frames)));
			},
			[](const std::string &p_path) {
				return Lines{ "AudioStreamFLAC: invalid FLAC data", "ResourceFormatLoaderFLAC: not a valid FLAC file: " + p_path };
			},
			{ "AudioStreamFLAC: invalid FLAC data", "AudioStreamFLAC: load_from_buffer: not valid FLAC data" },
			"Invalid comment in FLAC data", 0.0f },
};

void PrintTo(const Format &p_format, std::ostream *p_os) {
	*p_os << p_format.name;
}

class MusicTest : public EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	static constexpr size_t FRAMES = 30000;

	Object make_stream(size_t p_frames = FRAMES, const Lines &p_comments = {}) const {
		Object stream = Object::create(GetParam().stream_class);
		stream.call("set_data", GetParam().make(p_frames, p_comments));
		return stream;
	}
};

// ---- The loop answer and the beat information ----

TEST_P(MusicTest, HasLoopAnswersLoop) {
	Object stream = make_stream();
	EXPECT_FALSE(stream.call_virtual("_has_loop").as_bool());
	stream.call("set_loop", true);
	EXPECT_TRUE(stream.call_virtual("_has_loop").as_bool());
	stream.call("set_loop", false);
	EXPECT_FALSE(stream.call_virtual("_has_loop").as_bool());
}

TEST_P(MusicTest, BeatInformationDefaultsKeepTodaysAnswers) {
	Object stream = Object::create(GetParam().stream_class);
	EXPECT_EQ(stream.get("bpm").as_float(), 0.0);
	EXPECT_EQ(stream.get("beat_count").as_int(), 0);
	EXPECT_EQ(stream.get("bar_beats").as_int(), 4);
	EXPECT_EQ(stream.call_virtual("_get_bpm").as_float(), 0.0);
	EXPECT_EQ(stream.call_virtual("_get_beat_count").as_int(), 0);
	EXPECT_EQ(stream.call_virtual("_get_bar_beats").as_int(), 4);
	EXPECT_TRUE(stream.get("tags").as_dictionary().empty());
}

struct SetterCase {
	const char *property;
	const char *setter;
	const char *virtual_name;
	Value good;
	Value bad;
	Value kept_after_bad;
	const char *condition;
};

// Each setter emits changed; a refused value keeps the old one, prints the engine's error (as
// ERR_FAIL_COND prints it) and emits nothing. NaN bpm is not negative: stored, as the engine's.
TEST_P(MusicTest, SettersEmitChangedAndRefuseWhatTheEnginesStreamsRefuse) {
	const SetterCase cases[] = {
		{ "bpm", "set_bpm", "_get_bpm", Value(120.5), Value(-0.01), Value(120.5), "Condition \"p_bpm < 0\" is true." },
		{ "beat_count", "set_beat_count", "_get_beat_count", Value(16), Value(-1), Value(16), "Condition \"p_count < 0\" is true." },
		{ "bar_beats", "set_bar_beats", "_get_bar_beats", Value(3), Value(1), Value(3), "Condition \"p_count < 2\" is true." },
	};
	for (const SetterCase &c : cases) {
		SCOPED_TRACE(c.property);
		Object stream = make_stream();
		stream.reset_changed_count();
		stream.call(c.setter, c.good);
		EXPECT_EQ(stream.changed_count(), 1);
		EXPECT_EQ(stream.get(c.property).stringify(), c.good.stringify());
		EXPECT_EQ(stream.call_virtual(c.virtual_name).stringify(), c.good.stringify());

		output::clear_all();
		stream.call(c.setter, c.bad);
		EXPECT_EQ(stream.changed_count(), 1);
		EXPECT_EQ(stream.get(c.property).stringify(), c.kept_after_bad.stringify());
		const std::vector<ErrorRecord> errors = output::extension_errors();
		ASSERT_EQ(errors.size(), 1u);
		EXPECT_EQ(errors[0].description, c.condition);
		EXPECT_EQ(errors[0].function, c.setter);
		EXPECT_FALSE(errors[0].warning);
		EXPECT_EQ(output::take_printerr(), Lines());
		output::clear_all();
	}
	Object stream = make_stream();
	stream.call("set_bpm", std::numeric_limits<double>::quiet_NaN());
	EXPECT_TRUE(std::isnan(stream.call_virtual("_get_bpm").as_float()));
	stream.call("set_bpm", 0.0);
	stream.call("set_beat_count", 0);
	stream.call("set_bar_beats", 2);
	EXPECT_TRUE(output::extension_errors().empty());
}

// ---- Beat-length loops ----

struct BeatCase {
	const char *name;
	double bpm;
	int beat_count;
	double loop_offset;
};

// The expected output from frame 0: the first pass to the loop point, then each pass from the
// loop offset with the 256 frames past the previous loop point faded out over its start.
Frames beat_loop_reference(Reference &p_reference, int64_t p_loop_end, int64_t p_offset, size_t p_frames) {
	Frames out;
	p_reference.seek(0);
	Frames pass = p_reference.read(size_t(p_loop_end) + FADE);
	Frames tail;
	while (true) {
		const size_t keep = size_t(out.empty() ? p_loop_end : p_loop_end - p_offset);
		for (size_t i = 0; i < tail.size() && i < pass.size(); i++) {
			const float gain = float(FADE - int(i)) / float(FADE);
			pass[i].left += tail[i].left * gain;
			pass[i].right += tail[i].right * gain;
		}
		out.insert(out.end(), pass.begin(), pass.begin() + std::ptrdiff_t(keep));
		if (out.size() >= p_frames) {
			out.resize(p_frames);
			return out;
		}
		tail.assign(pass.begin() + std::ptrdiff_t(keep), pass.end());
		tail.resize(FADE, AudioFrame{ 0.0f, 0.0f });
		p_reference.seek(p_offset);
		pass = p_reference.read(size_t(p_loop_end - p_offset) + FADE);
	}
}

TEST_P(MusicTest, BeatLoopsEndOnTheBeatAndCrossfadeIntoTheNextPass) {
	const Format &f = GetParam();
	// Loop points inside a 30000-frame file: 0.25 s (two beats at 480 bpm), 0.4 s (one beat at
	// 150 bpm), from the start and from an offset.
	const BeatCase cases[] = {
		{ "TwoBeatsFromStart", 480.0, 2, 0.0 },
		{ "OneBeatFromOffset", 150.0, 1, 0.1 },
	};
	for (const BeatCase &c : cases) {
		SCOPED_TRACE(c.name);
		Object stream = make_stream();
		stream.call("set_loop", true);
		stream.call("set_loop_offset", c.loop_offset);
		stream.call("set_bpm", c.bpm);
		stream.call("set_beat_count", c.beat_count);
		const int64_t loop_end = int64_t(std::floor(double(c.beat_count) * f.rate * 60.0 / c.bpm));
		const int64_t offset = int64_t(f.rate * c.loop_offset);

		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		// Just before the first loop point: no loop yet.
		const size_t before = size_t(loop_end) - RESAMPLER_BLOCK - 1;
		Frames got = mix(playback, int(before));
		EXPECT_EQ(loops(playback), 0);
		EXPECT_DOUBLE_EQ(position(playback), double(loop_end - 1) / f.rate);
		// One frame to the loop point, one past it: the first frame of the next pass.
		Frames more = mix(playback, 2);
		got.insert(got.end(), more.begin(), more.end());
		EXPECT_EQ(loops(playback), 1);
		EXPECT_DOUBLE_EQ(position(playback), double(offset + 1) / f.rate);
		// Two more passes, in odd-sized requests.
		const size_t total = size_t(loop_end) + 2 * size_t(loop_end - offset) + 100;
		while (got.size() + RESAMPLER_BLOCK < total) {
			more = mix(playback, int(total - RESAMPLER_BLOCK - got.size() < 777 ? total - RESAMPLER_BLOCK - got.size() : 777));
			ASSERT_FALSE(more.empty());
			got.insert(got.end(), more.begin(), more.end());
		}
		EXPECT_EQ(loops(playback), 3);
		EXPECT_DOUBLE_EQ(position(playback), double(offset + 100) / f.rate);
		EXPECT_TRUE(playing(playback));

		std::unique_ptr<Reference> reference = f.reference(FRAMES);
		const Frames want = beat_loop_reference(*reference, loop_end, offset, total);
		EXPECT_TRUE(frames_within(got, Frames(want.begin() + RESAMPLER_BLOCK, want.end()), f.tolerance));
		EXPECT_EQ(output::take_printerr(), Lines());
	}
}

// A loop point past the data, or no bpm or beat count, or no loop: the data plays to its end as today.
TEST_P(MusicTest, WithoutABeatLoopTheDataPlaysToItsEnd) {
	const Format &f = GetParam();
	struct Case {
		const char *name;
		bool loop;
		double bpm;
		int beat_count;
		int64_t loops_after;
	};
	const Case cases[] = {
		{ "PointPastTheEnd", true, 60.0, 4, 1 },
		{ "NoBeatCount", true, 480.0, 0, 1 },
		{ "NoBpm", true, 0.0, 4, 1 },
		{ "NaNBpm", true, std::numeric_limits<double>::quiet_NaN(), 4, 1 },
		{ "NoLoop", false, 480.0, 2, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Object stream = make_stream();
		stream.call("set_loop", c.loop);
		stream.call("set_bpm", c.bpm);
		stream.call("set_beat_count", c.beat_count);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		const Frames got = mix(playback, int(FRAMES - RESAMPLER_BLOCK + 10));
		EXPECT_EQ(loops(playback), c.loops_after);
		std::unique_ptr<Reference> reference = f.reference(FRAMES);
		reference->seek(0);
		const Frames first = reference->read(FRAMES);
		ASSERT_EQ(got.size(), c.loop ? FRAMES - RESAMPLER_BLOCK + 10 : FRAMES - RESAMPLER_BLOCK);
		EXPECT_TRUE(frames_within(Frames(got.begin(), got.begin() + std::ptrdiff_t(FRAMES - RESAMPLER_BLOCK)), Frames(first.begin() + RESAMPLER_BLOCK, first.end()), f.tolerance));
	}
}

// A beat loop that yields no frame (loop point at 0 from an infinite bpm, a loop offset at or past
// the loop point) ends playback instead of spinning.
TEST_P(MusicTest, BeatLoopsThatYieldNoFrameEndPlayback) {
	struct Case {
		const char *name;
		double bpm;
		double loop_offset;
	};
	const Case cases[] = {
		{ "InfiniteBpm", std::numeric_limits<double>::infinity(), 0.0 },
		{ "HugeBpm", 1e300, 0.0 },
		{ "OffsetPastThePoint", 480.0, 0.5 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Watchdog watchdog;
		Object stream = make_stream();
		stream.call("set_loop", true);
		stream.call("set_loop_offset", c.loop_offset);
		stream.call("set_bpm", c.bpm);
		stream.call("set_beat_count", 1);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		mix(playback, 100000);
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(mix(playback, 512).size(), 0u);
		output::clear_all();
	}
}

// ---- The player's looping switch ----

TEST_P(MusicTest, StreamListsTheLoopingParameter) {
	Object stream = make_stream();
	const Value list = stream.call_virtual("_get_parameter_list");
	EXPECT_EQ(list.array_element_type(), GDEXTENSION_VARIANT_TYPE_DICTIONARY);
	const std::vector<Value> items = list.as_array();
	ASSERT_EQ(items.size(), 1u);
	EXPECT_EQ(items[0].get("name").as_string(), "looping");
	EXPECT_EQ(items[0].get("type").as_int(), GDEXTENSION_VARIANT_TYPE_BOOL);
	EXPECT_EQ(items[0].get("hint").as_int(), 0);
	EXPECT_EQ(items[0].get("usage").as_int(), 6 | 8); // default and checkable

	Player player(stream);
	const std::vector<PropertyRecord> properties = player.parameter_properties();
	ASSERT_EQ(properties.size(), 1u);
	EXPECT_EQ(properties[0].name, "parameters/looping");
	EXPECT_EQ(properties[0].type, GDEXTENSION_VARIANT_TYPE_BOOL);
	// At its default (nil) the player does not store it.
	EXPECT_EQ(properties[0].usage, 4u | 8u);
	Value value = Value(true);
	ASSERT_TRUE(player.get("parameters/looping", value));
	EXPECT_TRUE(value.is_nil());
}

TEST_P(MusicTest, LoopingParameterOverridesTheStreamsLoopForOnePlayersPlaybacks) {
	Object stream = make_stream(4000);
	Player player(stream);
	Object other = make_playback(stream);

	// Every new playback gets the player's value before it starts, nil included.
	player.play(0.0f);
	EXPECT_TRUE(player.playback().call_virtual("_get_parameter", Value::string_name("looping")).is_nil());
	ASSERT_TRUE(player.set("parameters/looping", Value(true)));
	EXPECT_TRUE(player.playback().call_virtual("_get_parameter", Value::string_name("looping")).as_bool());
	EXPECT_TRUE(other.call_virtual("_get_parameter", Value::string_name("looping")).is_nil());
	EXPECT_EQ(player.parameter_properties()[0].usage, 6u | 8u);
	player.play(0.0f);
	EXPECT_TRUE(player.playback().call_virtual("_get_parameter", Value::string_name("looping")).as_bool());
	other.call_virtual("_start", 0.0);
	EXPECT_EQ(mix(player.playback(), 10000).size(), 10000u);
	EXPECT_GE(player.get_loop_count(), 2);
	EXPECT_LT(mix(other, 10000).size(), 10000u);
	EXPECT_FALSE(playing(other));

	// False wins over the stream's loop; nil gives the stream's loop back.
	stream.call("set_loop", true);
	player.set("parameters/looping", Value(false));
	player.play(0.0f);
	EXPECT_LT(mix(player.playback(), 10000).size(), 10000u);
	EXPECT_FALSE(playing(player.playback()));
	player.set("parameters/looping", Value());
	player.play(0.0f);
	EXPECT_TRUE(player.playback().call_virtual("_get_parameter", Value::string_name("looping")).is_nil());
	EXPECT_EQ(mix(player.playback(), 10000).size(), 10000u);
	// Other names are not the playback's.
	player.playback().call_virtual("_set_parameter", Value::string_name("volume"), Value(true));
	EXPECT_TRUE(player.playback().call_virtual("_get_parameter", Value::string_name("volume")).is_nil());
	EXPECT_FALSE(player.set("parameters/volume", Value(1.0)));
}

// ---- Tags ----

TEST_P(MusicTest, TagsComeFromTheFilesCommentsKeyedByLowerCaseField) {
	Object stream = make_stream(4000, { "TITLE=Night Drive", "Artist=Corvane", "ALBUM=Café Nuit", "comment=a=b" });
	const Value tags = stream.get("tags");
	EXPECT_EQ(tags.get("title").as_string(), "Night Drive");
	EXPECT_EQ(tags.get("artist").as_string(), "Corvane");
	EXPECT_EQ(tags.get("album").as_string(), "Café Nuit");
	EXPECT_EQ(tags.get("comment").as_string(), "a=b");
	EXPECT_EQ(stream.call_virtual("_get_tags").stringify(), tags.stringify());
	EXPECT_EQ(output::extension_errors().size(), 0u);

	// New data, new tags; none without data.
	stream.call("set_data", GetParam().make(4000, {}));
	EXPECT_TRUE(stream.get("tags").get("title").is_nil());
	stream.call("set_data", std::vector<uint8_t>());
	EXPECT_TRUE(stream.get("tags").as_dictionary().empty());
}

// A comment without '=' is skipped with a warning. The encoders refuse to write one, so one
// byte of a written comment is changed (FLAC metadata has no checksum; the Ogg page's is redone).
TEST_P(MusicTest, ACommentWithoutEqualsIsSkippedWithAWarning) {
	const Format &f = GetParam();
	std::vector<uint8_t> bytes = f.make(4000, { "TITLE=Song", "BROKEN=Xyz" });
	const std::string marker = "BROKEN=Xyz";
	size_t at = std::string::npos;
	for (size_t i = 0; i + marker.size() <= bytes.size() && at == std::string::npos; i++) {
		if (std::equal(marker.begin(), marker.end(), bytes.begin() + std::ptrdiff_t(i))) {
			at = i;
		}
	}
	ASSERT_NE(at, std::string::npos);
	bytes[at + 6] = '_';
	if (std::string(f.stream_class) == "AudioStreamOggOpus") {
		opus_fixture_fix_crc(bytes, 1);
	}
	Object stream = Object::create(f.stream_class);
	stream.call("set_data", bytes);
	ASSERT_TRUE(stream.call("is_valid").as_bool());
	const std::vector<std::pair<Value, Value>> tags = stream.get("tags").as_dictionary();
	ASSERT_EQ(tags.size(), 1u);
	EXPECT_EQ(tags[0].first.as_string(), "title");
	const std::vector<ErrorRecord> warnings = output::extension_errors();
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_TRUE(warnings[0].warning);
	EXPECT_EQ(warnings[0].description, f.comment_warning_prefix + ", should contain '=': \"BROKEN_Xyz\".");
	EXPECT_EQ(output::take_printerr(), Lines());
}

// ---- Loading from a buffer or a file ----

class ScratchFile {
public:
	explicit ScratchFile(const std::string &p_extension) {
		path = ::testing::TempDir() + "corvane_music_" + std::to_string(getpid()) + "." + p_extension;
	}
	~ScratchFile() { std::remove(path.c_str()); }
	std::string path;
};

TEST_P(MusicTest, LoadFromBufferAndFileGiveAStreamOrNullWithTheLoadersLines) {
	const Format &f = GetParam();
	const std::vector<uint8_t> bytes = f.make(FRAMES, { "TITLE=Loaded" });

	Object from_buffer = class_db::call_static(f.stream_class, "load_from_buffer", { Value(bytes) }).as_object();
	ASSERT_FALSE(from_buffer.is_null());
	EXPECT_EQ(from_buffer.get_class(), f.stream_class);
	EXPECT_DOUBLE_EQ(from_buffer.call_virtual("_get_length").as_float(), double(FRAMES) / f.rate);
	EXPECT_EQ(from_buffer.get("tags").get("title").as_string(), "Loaded");

	ScratchFile file(f.extension);
	ASSERT_TRUE(write_fixture_file(file.path, bytes));
	Object from_file = class_db::call_static(f.stream_class, "load_from_file", { Value(file.path) }).as_object();
	ASSERT_FALSE(from_file.is_null());
	EXPECT_EQ(from_file.call("get_data").as_bytes(), bytes);
	// The loader's own path gives the same.
	Object loaded = resource_loader::load(file.path);
	ASSERT_FALSE(loaded.is_null());
	EXPECT_EQ(loaded.call("get_data").as_bytes(), bytes);
	EXPECT_EQ(output::take_printerr(), Lines());

	const std::vector<uint8_t> garbage(64, 0x5a);
	EXPECT_TRUE(class_db::call_static(f.stream_class, "load_from_buffer", { Value(garbage) }).as_object().is_null());
	EXPECT_EQ(output::take_printerr(), f.not_valid_buffer_lines);

	ASSERT_TRUE(write_fixture_file(file.path, garbage));
	EXPECT_TRUE(class_db::call_static(f.stream_class, "load_from_file", { Value(file.path) }).as_object().is_null());
	const Lines file_lines = output::take_printerr();
	EXPECT_EQ(file_lines, f.not_valid_file_lines(file.path));
	// The stream loaded above is still alive, so only an uncached load reads the file again.
	EXPECT_TRUE(resource_loader::load(file.path, "", resource_loader::CACHE_MODE_IGNORE).is_null());
	EXPECT_EQ(output::take_printerr(), file_lines);

	const std::string missing = file.path + ".missing." + f.extension;
	EXPECT_TRUE(class_db::call_static(f.stream_class, "load_from_file", { Value(missing) }).as_object().is_null());
	const Lines missing_lines = output::take_printerr();
	EXPECT_FALSE(missing_lines.empty());
	EXPECT_TRUE(resource_loader::load(missing).is_null());
	EXPECT_EQ(output::take_printerr(), missing_lines);
	output::clear_all();
}

INSTANTIATE_TEST_SUITE_P(Formats, MusicTest, ::testing::ValuesIn(FORMATS),
		[](const ::testing::TestParamInfo<Format> &p_info) { return std::string(p_info.param.name); });

} // namespace
