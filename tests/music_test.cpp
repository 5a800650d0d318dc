// What both stream classes offer music the way the engine's own music streams do: the loop answer
// for playlists and interactive music, bpm, beat count and bar beats with beat-length loops and
// their crossfade, the player's "looping" switch, tags, and loading from a buffer or a file; and
// beyond them, a loop end and loop points taken from the file's tags. One suite over both
// formats; each expectation is built from a direct decode of the same bytes.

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

// ---- The loop end ----

// What a looping playback gives from frame 0 when it goes back without a fade: the data up to
// p_point, then passes from p_offset to p_point, each read after a seek as the playback seeks.
Frames exact_loop_reference(Reference &p_reference, int64_t p_point, int64_t p_offset, size_t p_frames) {
	p_reference.seek(0);
	Frames out = p_reference.read(size_t(p_point));
	while (out.size() < p_frames) {
		p_reference.seek(p_offset);
		const Frames pass = p_reference.read(size_t(p_point - p_offset));
		out.insert(out.end(), pass.begin(), pass.end());
	}
	out.resize(p_frames);
	return out;
}

// With loop_end set a looping playback goes back to loop_offset there, inside the mix call that
// reaches it and sample for sample (FLAC bit for bit: its reference is the encoded samples); a loop end at or before the offset or at the length loops at
// the end of the data, and with a beat loop the earlier point is where it loops.
TEST_P(MusicTest, LoopEndIsWhereALoopingPlaybackGoesBackToTheOffset) {
	const Format &f = GetParam();
	struct Case {
		const char *name;
		double loop_offset;
		double loop_end;
		double bpm; // with 2 beats
		// Where it goes back (seconds; the length: the end of the data), and whether the tail
		// past it fades over the next pass, as a beat loop's does.
		double point;
		bool fades;
	};
	const double length = double(FRAMES) / f.rate;
	const Case cases[] = {
		{ "FromTheStart", 0.0, 0.25, 0.0, 0.25, false },
		{ "FromAnOffset", 0.1, 0.4, 0.0, 0.4, false },
		{ "AtTheOffset", 0.1, 0.1, 0.0, length, false },
		{ "BeforeTheOffset", 0.3, 0.1, 0.0, length, false },
		{ "AtTheLength", 0.1, length, 0.0, length, false },
		// Two beats at 480 bpm end at 0.25 s.
		{ "BeatPointEarlier", 0.1, 0.4, 480.0, 0.25, true },
		{ "LoopEndEarlier", 0.1, 0.2, 480.0, 0.2, false },
		{ "LoopEndOnTheBeatPoint", 0.1, 0.25, 480.0, 0.25, false },
	};
	std::unique_ptr<Reference> reference = f.reference(FRAMES);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Object stream = make_stream();
		stream.call("set_loop", true);
		stream.call("set_loop_offset", c.loop_offset);
		stream.call("set_loop_end", c.loop_end);
		stream.call("set_bpm", c.bpm);
		stream.call("set_beat_count", 2);
		const int64_t point = int64_t(f.rate * c.point);
		const int64_t offset = int64_t(f.rate * c.loop_offset);

		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		// Up to one frame before the point, then a call that crosses it: it wraps inside.
		Frames got = mix(playback, int(point - 1 - int64_t(RESAMPLER_BLOCK)));
		EXPECT_EQ(loops(playback), 0);
		Frames more = mix(playback, 2);
		got.insert(got.end(), more.begin(), more.end());
		EXPECT_EQ(loops(playback), 1);
		EXPECT_DOUBLE_EQ(position(playback), double(offset + 1) / f.rate);
		// Two more passes, in odd-sized requests, each filled whole.
		const size_t total = size_t(point) + 2 * size_t(point - offset) + 100;
		while (got.size() + RESAMPLER_BLOCK < total) {
			const int wanted = int(std::min<size_t>(total - RESAMPLER_BLOCK - got.size(), 777));
			more = mix(playback, wanted);
			ASSERT_EQ(more.size(), size_t(wanted));
			got.insert(got.end(), more.begin(), more.end());
		}
		EXPECT_EQ(loops(playback), 3);
		EXPECT_TRUE(playing(playback));

		const Frames want = c.fades ? beat_loop_reference(*reference, point, offset, total) : exact_loop_reference(*reference, point, offset, total);
		EXPECT_TRUE(frames_within(got, Frames(want.begin() + RESAMPLER_BLOCK, want.end()), f.tolerance));
		EXPECT_EQ(output::take_printerr(), Lines());
	}
}

// A playback that does not loop plays on past the loop end to the end of the data, as the
// engine's WAV stream does; so does one whose player's switch turns the stream's loop off.
TEST_P(MusicTest, APlaybackThatDoesNotLoopPlaysPastTheLoopEnd) {
	const Format &f = GetParam();
	std::unique_ptr<Reference> reference = f.reference(FRAMES);
	reference->seek(0);
	const Frames all = reference->read(FRAMES);
	for (const bool stream_loop : { false, true }) {
		SCOPED_TRACE(stream_loop ? "switched off" : "no loop");
		Object stream = make_stream();
		stream.call("set_loop", stream_loop);
		stream.call("set_loop_end", 0.25);
		Object playback = make_playback(stream);
		playback.call_virtual("_set_parameter", Value::string_name("looping"), stream_loop ? Value(false) : Value());
		playback.call_virtual("_start", 0.0);
		const Frames got = mix(playback, int(FRAMES));
		EXPECT_EQ(loops(playback), 0);
		EXPECT_FALSE(playing(playback));
		EXPECT_TRUE(frames_within(got, Frames(all.begin() + RESAMPLER_BLOCK, all.end()), f.tolerance));
	}
}

// ---- Loop points from the tags ----

// The first sample from p_from on whose plain time, sample / rate, turns back into the sample
// before it: a loop point there plays one sample early unless its time is taken with care.
int64_t sample_whose_time_comes_back_short(int64_t p_from, double p_rate) {
	int64_t sample = p_from;
	while (int64_t(p_rate * (double(sample) / p_rate)) == sample) {
		sample++;
	}
	return sample;
}

// A stream loaded from a file takes LOOPSTART with LOOPEND or LOOPLENGTH, sample positions at the
// stream's rate or times, fields in any case; a field it cannot use is ignored with one warning.
TEST_P(MusicTest, LoadedStreamsTakeTheLoopTheirTagsName) {
	const Format &f = GetParam();
	const double r = f.rate;
	const int64_t awkward = sample_whose_time_comes_back_short(1000, r);
	const std::string awkward_text = std::to_string(awkward);
	struct Case {
		std::string name;
		Lines comments;
		bool loops;
		int64_t start; // samples
		int64_t end; // samples; -1: loop_end stays 0, the end of the data
		std::string warning; // "" for none
	};
	const std::vector<Case> cases = {
		{ "StartAndLength", { "LOOPSTART=1000", "LOOPLENGTH=5000" }, true, 1000, 6000, "" },
		{ "StartAndEnd", { "LOOPSTART=1000", "LOOPEND=6000" }, true, 1000, 6000, "" },
		{ "StartOnly", { "loopstart=1000" }, true, 1000, -1, "" },
		{ "Times", { "LoopStart=00:00.5", "LoopEnd=00:00:00.55" }, true, llround(0.5 * r), llround(0.55 * r), "" },
		{ "EndBeforeLength", { "LOOPSTART=1000", "LOOPLENGTH=99", "LOOPEND=6000" }, true, 1000, 6000, "" },
		{ "EndAtTheEndOfTheData", { "LOOPSTART=0", "LOOPEND=30000" }, true, 0, 30000, "" },
		{ "SpacesAround", { "LOOPSTART= 1000 ", "LOOPEND=\t6000" }, true, 1000, 6000, "" },
		{ "SamplesWhosePlainTimeComesBackShort", { "LOOPSTART=" + awkward_text, "LOOPEND=" + std::to_string(awkward + 5000) }, true, awkward, awkward + 5000, "" },
		{ "NoStart", { "LOOPEND=6000", "LOOPLENGTH=5000" }, false, 0, -1, "" },
		{ "StartNotANumber", { "LOOPSTART=abc", "LOOPEND=6000" }, false, 0, -1, "Ignored loop tag LOOPSTART=\"abc\": not a sample position or a time." },
		{ "StartNotWhole", { "LOOPSTART=1000.5" }, false, 0, -1, "Ignored loop tag LOOPSTART=\"1000.5\": not a sample position or a time." },
		{ "StartNegative", { "LOOPSTART=-5" }, false, 0, -1, "Ignored loop tag LOOPSTART=\"-5\": negative." },
		{ "StartAtTheEndOfTheData", { "LOOPSTART=30000" }, false, 0, -1, "Ignored loop tag LOOPSTART=\"30000\": beyond the end of the data." },
		{ "StartHuge", { "LOOPSTART=99999999999999999999999" }, false, 0, -1, "Ignored loop tag LOOPSTART=\"99999999999999999999999\": beyond the end of the data." },
		{ "StartTimeBeyond", { "LOOPSTART=01:00" }, false, 0, -1, "Ignored loop tag LOOPSTART=\"01:00\": beyond the end of the data." },
		{ "TimeOfFourFields", { "LOOPSTART=0:0:0:1" }, false, 0, -1, "Ignored loop tag LOOPSTART=\"0:0:0:1\": not a sample position or a time." },
		{ "TimeWithoutFraction", { "LOOPSTART=00:01." }, false, 0, -1, "Ignored loop tag LOOPSTART=\"00:01.\": not a sample position or a time." },
		{ "EndNotANumber", { "LOOPSTART=1000", "LOOPEND=6k" }, true, 1000, -1, "Ignored loop tag LOOPEND=\"6k\": not a sample position or a time." },
		{ "EndAtTheStart", { "LOOPSTART=1000", "LOOPEND=1000" }, true, 1000, -1, "Ignored loop tag LOOPEND=\"1000\": ends the loop at or before LOOPSTART." },
		{ "EndBeyond", { "LOOPSTART=1000", "LOOPEND=30001" }, true, 1000, -1, "Ignored loop tag LOOPEND=\"30001\": beyond the end of the data." },
		{ "LengthZero", { "LOOPSTART=1000", "LOOPLENGTH=0" }, true, 1000, -1, "Ignored loop tag LOOPLENGTH=\"0\": ends the loop at or before LOOPSTART." },
		{ "LengthNegative", { "LOOPSTART=1000", "LOOPLENGTH=-1" }, true, 1000, -1, "Ignored loop tag LOOPLENGTH=\"-1\": negative." },
		{ "LengthBeyond", { "LOOPSTART=1000", "LOOPLENGTH=29001" }, true, 1000, -1, "Ignored loop tag LOOPLENGTH=\"29001\": beyond the end of the data." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Object stream = class_db::call_static(f.stream_class, "load_from_buffer", { Value(f.make(FRAMES, c.comments)) }).as_object();
		ASSERT_FALSE(stream.is_null());
		EXPECT_EQ(stream.get("loop").as_bool(), c.loops);
		const double offset = stream.get("loop_offset").as_float();
		const double end = stream.get("loop_end").as_float();
		// Each time turns back into its sample as a playback takes it.
		EXPECT_EQ(int64_t(r * offset), c.start);
		EXPECT_NEAR(offset, double(c.start) / r, 1e-12);
		if (c.end < 0) {
			EXPECT_EQ(end, 0.0);
		} else {
			EXPECT_EQ(std::min(int64_t(r * end), int64_t(FRAMES)), c.end);
			EXPECT_NEAR(end, double(c.end) / r, 1e-12);
		}
		const std::vector<ErrorRecord> errors = output::extension_errors();
		ASSERT_EQ(errors.size(), c.warning.empty() ? 0u : 1u);
		if (!c.warning.empty()) {
			EXPECT_TRUE(errors[0].warning);
			EXPECT_EQ(errors[0].description, c.warning);
		}
		EXPECT_EQ(output::take_printerr(), Lines());
		output::clear_all();
	}
}

// Loaded by path the same; set_data leaves the loop settings alone, and apply_loop_tags() takes
// the tags' loop when asked, saying whether there was one.
TEST_P(MusicTest, SetDataLeavesTheLoopAloneAndApplyLoopTagsTakesIt) {
	const Format &f = GetParam();
	const std::vector<uint8_t> tagged = f.make(FRAMES, { "LOOPSTART=3000", "LOOPLENGTH=9000" });
	auto expect_tagged_loop = [&](const Object &p_stream) {
		EXPECT_TRUE(p_stream.get("loop").as_bool());
		EXPECT_EQ(int64_t(f.rate * p_stream.get("loop_offset").as_float()), 3000);
		EXPECT_EQ(int64_t(f.rate * p_stream.get("loop_end").as_float()), 12000);
	};
	ScratchFile file(f.extension);
	ASSERT_TRUE(write_fixture_file(file.path, tagged));
	for (const Object &loaded : { class_db::call_static(f.stream_class, "load_from_file", { Value(file.path) }).as_object(), resource_loader::load(file.path) }) {
		ASSERT_FALSE(loaded.is_null());
		expect_tagged_loop(loaded);
	}

	Object stream = Object::create(f.stream_class);
	stream.call("set_data", tagged);
	EXPECT_FALSE(stream.get("loop").as_bool());
	EXPECT_EQ(stream.get("loop_offset").as_float(), 0.0);
	EXPECT_EQ(stream.get("loop_end").as_float(), 0.0);
	stream.reset_changed_count();
	EXPECT_TRUE(stream.call("apply_loop_tags").as_bool());
	EXPECT_EQ(stream.changed_count(), 1);
	expect_tagged_loop(stream);

	// Data without a loop keeps the settings a script made, and so does asking for its tags' loop.
	stream.call("set_loop_end", 0.5);
	stream.call("set_data", f.make(FRAMES, { "TITLE=No loop" }));
	stream.reset_changed_count();
	EXPECT_FALSE(stream.call("apply_loop_tags").as_bool());
	EXPECT_EQ(stream.changed_count(), 0);
	EXPECT_TRUE(stream.get("loop").as_bool());
	EXPECT_EQ(int64_t(f.rate * stream.get("loop_offset").as_float()), 3000);
	EXPECT_EQ(stream.get("loop_end").as_float(), 0.5);
	EXPECT_FALSE(Object::create(f.stream_class).call("apply_loop_tags").as_bool());
	EXPECT_EQ(output::take_printerr(), Lines());
	EXPECT_TRUE(output::extension_errors().empty());
}

// Tags a file names play as they say: the first pass runs to LOOPEND, every later one from
// LOOPSTART, sample for sample.
TEST_P(MusicTest, TaggedLoopPlaysFromItsStartToItsEnd) {
	const Format &f = GetParam();
	const int64_t start = sample_whose_time_comes_back_short(2000, f.rate);
	const int64_t end = sample_whose_time_comes_back_short(start + 6000, f.rate);
	Object stream = class_db::call_static(f.stream_class, "load_from_buffer", { Value(f.make(FRAMES, { "LOOPSTART=" + std::to_string(start), "LOOPEND=" + std::to_string(end) })) }).as_object();
	ASSERT_FALSE(stream.is_null());
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	const size_t total = size_t(end) + 3 * size_t(end - start);
	const Frames got = mix(playback, int(total - RESAMPLER_BLOCK));
	EXPECT_EQ(loops(playback), 3);
	std::unique_ptr<Reference> reference = f.reference(FRAMES);
	const Frames want = exact_loop_reference(*reference, end, start, total);
	EXPECT_TRUE(frames_within(got, Frames(want.begin() + RESAMPLER_BLOCK, want.end()), f.tolerance));
}

INSTANTIATE_TEST_SUITE_P(Formats, MusicTest, ::testing::ValuesIn(FORMATS),
		[](const ::testing::TestParamInfo<Format> &p_info) { return std::string(p_info.param.name); });

} // namespace
