// Settings at the edges of a stream (loop offsets at and around the end, files of nothing, one
// sample, one packet or block, data swapped under a playback, a seek before every mix, beat
// loops of no frame, one frame or more than any file, from bpm and beat counts at their limits,
// loop ends one frame past the offset, at or before it, at and past the length, beside a beat
// loop, loop points from tags of one sample, of the last sample, as times): every
// _mix_resampled returns, and a short count always means the playback stopped. A loop of one
// sample restarts (and seeks) for every frame, so those cases ask for fewer frames; so do the Ogg
// Opus ones whose restarts land far into a file, each decoding half a second before its target.

#include "support/flac_fixture.h"
#include "support/opus_fixture.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace corvane_host;

namespace {

std::vector<uint8_t> opus_file(int64_t p_samples, const std::vector<std::string> &p_comments = {}) {
	OpusFixtureOptions options;
	options.samples = p_samples;
	options.comments = p_comments;
	return make_opus_fixture(options);
}

std::vector<uint8_t> flac_file(size_t p_frames, unsigned p_blocksize = 192, bool p_total = true, const std::vector<std::string> &p_comments = {}) {
	FlacFixtureOptions options;
	options.channels = 2;
	options.sample_rate = 44100;
	options.blocksize = p_blocksize;
	options.total_samples_in_streaminfo = p_total;
	options.comments = p_comments;
	return make_flac_fixture(options, flac_test_signal(options, p_frames)).bytes;
}

std::vector<uint8_t> not_audio() {
	return std::vector<uint8_t>(100, 0x5a);
}

enum class Offset {
	ZERO,
	BEFORE_END, // the largest double below the length
	AT_END,
	PAST_END, // set on a longer file, then the data is replaced by this one
	NOT_A_NUMBER,
};

enum class LoopEnd {
	NONE,
	ONE_FRAME, // one frame past the loop offset
	AT_OFFSET,
	HALF_LENGTH,
	BEFORE_LENGTH, // the largest double below the length
	PAST_END, // set on a longer file, then the data is replaced by this one
	NOT_A_NUMBER,
	INFINITE,
};

enum class Seek {
	NONE,
	START,
	END,
	PAST_END,
	NOT_A_NUMBER,
	LATE, // three quarters into the file
};

struct Case {
	std::string name;
	std::string stream_class;
	std::function<std::vector<uint8_t>()> file;
	bool loop;
	Offset offset;
	Seek seek_each_call;
	int request;
	// Data the stream gets once the playback exists (the playback keeps its own copy).
	std::function<std::vector<uint8_t>()> later_data;
	double bpm = 0.0;
	int64_t beat_count = 0;
	LoopEnd loop_end = LoopEnd::NONE;
};

void PrintTo(const Case &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

std::vector<Case> cases() {
	const std::string opus = "AudioStreamOggOpus";
	const std::string flac = "AudioStreamFLAC";
	auto opus_one_packet = [] { return opus_file(100); };
	auto opus_one_sample = [] { return opus_file(1); };
	// The two header pages and no audio page.
	auto opus_empty = [] {
		std::vector<uint8_t> bytes = opus_file(960);
		const std::vector<OggPage> pages = opus_fixture_pages(bytes);
		bytes.resize(pages.at(1).offset + pages.at(1).size);
		return bytes;
	};
	auto opus_short = [] { return opus_file(4800); };
	auto opus_long = [] { return opus_file(96000); };
	auto flac_one_block = [] { return flac_file(192); };
	auto flac_one_sample = [] { return flac_file(1); };
	auto flac_empty = [] { return flac_file(0); };
	auto flac_short = [] { return flac_file(2000); };
	auto flac_no_total = [] { return flac_file(2000, 256, false); };
	std::vector<Case> list = {
		{ "OpusOnePacketLoopAtEnd", opus, opus_one_packet, true, Offset::AT_END, Seek::NONE, 4096, nullptr },
		{ "OpusOnePacketLoopBeforeEnd", opus, opus_one_packet, true, Offset::BEFORE_END, Seek::NONE, 256, nullptr },
		{ "OpusOnePacketLoopFromStart", opus, opus_one_packet, true, Offset::ZERO, Seek::NONE, 4096, nullptr },
		{ "OpusOneSampleLoop", opus, opus_one_sample, true, Offset::ZERO, Seek::NONE, 256, nullptr },
		{ "OpusOneSampleLoopAtEnd", opus, opus_one_sample, true, Offset::AT_END, Seek::NONE, 1, nullptr },
		{ "OpusEmptyFileLoop", opus, opus_empty, true, Offset::ZERO, Seek::NONE, 4096, nullptr },
		{ "OpusLoopPastEnd", opus, opus_short, true, Offset::PAST_END, Seek::NONE, 4096, nullptr },
		{ "OpusLoopNaN", opus, opus_short, true, Offset::NOT_A_NUMBER, Seek::NONE, 4096, nullptr },
		{ "OpusSeekEndEachCall", opus, opus_short, true, Offset::AT_END, Seek::END, 512, nullptr },
		{ "OpusSeekPastEndEachCall", opus, opus_short, false, Offset::ZERO, Seek::PAST_END, 512, nullptr },
		{ "OpusSeekStartEachCall", opus, opus_one_packet, true, Offset::BEFORE_END, Seek::START, 3, nullptr },
		{ "OpusSeekNaNEachCall", opus, opus_short, true, Offset::ZERO, Seek::NOT_A_NUMBER, 700, nullptr },
		{ "OpusLongLoopBeforeEnd", opus, opus_long, true, Offset::BEFORE_END, Seek::NONE, 2, nullptr },
		{ "OpusSeekLateEachCall", opus, opus_long, true, Offset::BEFORE_END, Seek::LATE, 512, nullptr },
		{ "OpusDataReplacedByEmpty", opus, opus_short, true, Offset::BEFORE_END, Seek::NONE, 4096, [] { return std::vector<uint8_t>(); } },
		{ "OpusDataReplacedByGarbage", opus, opus_short, true, Offset::ZERO, Seek::NONE, 4096, not_audio },
		{ "FlacOneBlockLoopAtEnd", flac, flac_one_block, true, Offset::AT_END, Seek::NONE, 4096, nullptr },
		{ "FlacOneBlockLoopBeforeEnd", flac, flac_one_block, true, Offset::BEFORE_END, Seek::NONE, 256, nullptr },
		{ "FlacOneBlockLoopFromStart", flac, flac_one_block, true, Offset::ZERO, Seek::NONE, 4096, nullptr },
		{ "FlacOneSampleLoop", flac, flac_one_sample, true, Offset::ZERO, Seek::NONE, 256, nullptr },
		{ "FlacOneSampleLoopAtEnd", flac, flac_one_sample, true, Offset::AT_END, Seek::NONE, 1, nullptr },
		{ "FlacEmptyFileLoop", flac, flac_empty, true, Offset::ZERO, Seek::NONE, 4096, nullptr },
		{ "FlacNoTotalLoop", flac, flac_no_total, true, Offset::AT_END, Seek::NONE, 4096, nullptr },
		{ "FlacLoopPastEnd", flac, flac_short, true, Offset::PAST_END, Seek::NONE, 4096, nullptr },
		{ "FlacLoopNaN", flac, flac_short, true, Offset::NOT_A_NUMBER, Seek::NONE, 4096, nullptr },
		{ "FlacSeekEndEachCall", flac, flac_short, true, Offset::AT_END, Seek::END, 512, nullptr },
		{ "FlacSeekPastEndEachCall", flac, flac_short, false, Offset::ZERO, Seek::PAST_END, 512, nullptr },
		{ "FlacSeekStartEachCall", flac, flac_one_block, true, Offset::BEFORE_END, Seek::START, 3, nullptr },
		{ "FlacSeekNaNEachCall", flac, flac_short, true, Offset::ZERO, Seek::NOT_A_NUMBER, 700, nullptr },
		{ "FlacDataReplacedByEmpty", flac, flac_short, true, Offset::BEFORE_END, Seek::NONE, 4096, [] { return std::vector<uint8_t>(); } },
		{ "FlacDataReplacedByGarbage", flac, flac_short, true, Offset::ZERO, Seek::NONE, 4096, not_audio },
	};
	// Beat loops: a point past any file, at frame 0 (huge or infinite bpm), one frame long,
	// before the loop offset, and NaN (no beat loop).
	const double inf = std::numeric_limits<double>::infinity();
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const int64_t most_beats = std::numeric_limits<int32_t>::max();
	struct Beats {
		const char *name;
		Offset offset;
		int request;
		double bpm;
		int64_t beat_count;
		double flac_bpm; // the same loop point at the FLAC file's rate, where it matters
	};
	const Beats beats[] = {
		{ "BeatsTinyBpm", Offset::ZERO, 4096, 1e-300, 4, 1e-300 },
		{ "BeatsHugeBpm", Offset::ZERO, 4096, 1e300, 1, 1e300 },
		{ "BeatsInfiniteBpm", Offset::ZERO, 4096, inf, 1, inf },
		{ "BeatsNaNBpm", Offset::ZERO, 4096, nan, 4, nan },
		{ "BeatsMostBeats", Offset::ZERO, 4096, 400.0, most_beats, 400.0 },
		{ "BeatsMostBeatsTinyBpm", Offset::BEFORE_END, 4096, 1e-300, most_beats, 1e-300 },
		{ "BeatsOneFrame", Offset::ZERO, 64, 48000.0 * 60.0, 1, 44100.0 * 60.0 },
		{ "BeatsPointBeforeOffset", Offset::AT_END, 4096, 1200.0, 1, 1200.0 },
		{ "BeatsPointBeforeOffsetOneFrame", Offset::BEFORE_END, 4096, 48000.0 * 60.0, 1, 44100.0 * 60.0 },
	};
	for (const Beats &b : beats) {
		list.push_back({ std::string("Opus") + b.name, opus, opus_short, true, b.offset, Seek::NONE, b.request, nullptr, b.bpm, b.beat_count });
		list.push_back({ std::string("Flac") + b.name, flac, flac_short, true, b.offset, Seek::NONE, b.request, nullptr, b.flac_bpm, b.beat_count });
	}
	list.push_back({ "OpusBeatsSeekStartEachCall", opus, opus_short, true, Offset::ZERO, Seek::START, 700, nullptr, 48000.0 * 60.0 / 100.0, 1 });
	list.push_back({ "FlacBeatsSeekStartEachCall", flac, flac_short, true, Offset::ZERO, Seek::START, 700, nullptr, 44100.0 * 60.0 / 100.0, 1 });
	struct Ends {
		const char *name;
		Offset offset;
		Seek seek;
		int request;
		LoopEnd loop_end;
		bool beats; // with a one-frame beat loop beside it
	};
	const Ends ends[] = {
		{ "LoopEndOneFrame", Offset::ZERO, Seek::NONE, 64, LoopEnd::ONE_FRAME, false },
		{ "LoopEndOneFrameBeforeTheEnd", Offset::BEFORE_END, Seek::NONE, 64, LoopEnd::ONE_FRAME, false },
		{ "LoopEndAtOffset", Offset::BEFORE_END, Seek::NONE, 4096, LoopEnd::AT_OFFSET, false },
		{ "LoopEndBeforeOffset", Offset::AT_END, Seek::NONE, 4096, LoopEnd::HALF_LENGTH, false },
		{ "LoopEndBeforeLength", Offset::ZERO, Seek::NONE, 4096, LoopEnd::BEFORE_LENGTH, false },
		{ "LoopEndPastEnd", Offset::ZERO, Seek::NONE, 4096, LoopEnd::PAST_END, false },
		{ "LoopEndNaN", Offset::NOT_A_NUMBER, Seek::NONE, 4096, LoopEnd::NOT_A_NUMBER, false },
		{ "LoopEndInfinite", Offset::ZERO, Seek::NONE, 4096, LoopEnd::INFINITE, false },
		{ "LoopEndSeekEndEachCall", Offset::ZERO, Seek::END, 512, LoopEnd::HALF_LENGTH, false },
		{ "LoopEndSeekPastEndEachCall", Offset::ZERO, Seek::PAST_END, 512, LoopEnd::ONE_FRAME, false },
		{ "LoopEndBesideBeats", Offset::ZERO, Seek::NONE, 64, LoopEnd::ONE_FRAME, true },
		{ "LoopEndBesideBeatsPastIt", Offset::ZERO, Seek::NONE, 64, LoopEnd::HALF_LENGTH, true },
	};
	// Loop points from the tags, which the stream takes after the settings above.
	struct Tags {
		const char *name;
		int request;
		std::vector<std::string> opus;
		std::vector<std::string> flac;
	};
	const Tags tags[] = {
		{ "TagsOneSampleLoop", 64, { "LOOPSTART=0", "LOOPEND=1" }, { "LOOPSTART=0", "LOOPEND=1" } },
		{ "TagsLastSample", 64, { "LOOPSTART=4799" }, { "LOOPSTART=1999" } },
		{ "TagsLastSampleToTheEnd", 64, { "LOOPSTART=4799", "LOOPEND=4800" }, { "LOOPSTART=1999", "LOOPLENGTH=1" } },
		{ "TagsTimes", 4096, { "LOOPSTART=00:00.05", "LOOPLENGTH=0:0:0.001" }, { "LOOPSTART=00:00.02", "LOOPEND=00:00.0221" } },
		{ "TagsRefused", 4096, { "LOOPSTART=-1" }, { "LOOPSTART=0", "LOOPEND=0" } },
	};
	for (const Tags &t : tags) {
		const std::vector<std::string> opus_tags = t.opus;
		const std::vector<std::string> flac_tags = t.flac;
		list.push_back({ std::string("Opus") + t.name, opus, [opus_tags] { return opus_file(4800, opus_tags); }, false, Offset::ZERO, Seek::NONE, t.request, nullptr });
		list.push_back({ std::string("Flac") + t.name, flac, [flac_tags] { return flac_file(2000, 192, true, flac_tags); }, false, Offset::ZERO, Seek::NONE, t.request, nullptr });
	}
	for (const Ends &e : ends) {
		list.push_back({ std::string("Opus") + e.name, opus, opus_short, true, e.offset, e.seek, e.request, nullptr, e.beats ? 48000.0 * 60.0 : 0.0, e.beats ? 1 : 0, e.loop_end });
		list.push_back({ std::string("Flac") + e.name, flac, flac_short, true, e.offset, e.seek, e.request, nullptr, e.beats ? 44100.0 * 60.0 : 0.0, e.beats ? 1 : 0, e.loop_end });
	}
	return list;
}

class BoundedMixTest : public EngineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(BoundedMixTest, EveryMixReturns) {
	const Case &c = GetParam();
	Watchdog watchdog;
	const std::vector<uint8_t> file = c.file();
	Object stream = Object::create(c.stream_class);
	if (c.offset == Offset::PAST_END || c.loop_end == LoopEnd::PAST_END) {
		stream.call("set_data", c.stream_class == "AudioStreamFLAC" ? flac_file(44100) : opus_file(96000));
		stream.call(c.offset == Offset::PAST_END ? "set_loop_offset" : "set_loop_end", stream.call_virtual("_get_length").as_float());
	}
	stream.call("set_data", file);
	const double length = stream.call_virtual("_get_length").as_float();
	switch (c.offset) {
		case Offset::ZERO:
			stream.call("set_loop_offset", 0.0);
			break;
		case Offset::BEFORE_END:
			stream.call("set_loop_offset", std::nextafter(length, 0.0));
			break;
		case Offset::AT_END:
			stream.call("set_loop_offset", length);
			break;
		case Offset::PAST_END:
			break;
		case Offset::NOT_A_NUMBER:
			stream.call("set_loop_offset", std::numeric_limits<double>::quiet_NaN());
			break;
	}
	const double rate = c.stream_class == "AudioStreamFLAC" ? 44100.0 : 48000.0;
	const double offset = stream.call("get_loop_offset").as_float();
	switch (c.loop_end) {
		case LoopEnd::NONE:
		case LoopEnd::PAST_END:
			break;
		case LoopEnd::ONE_FRAME:
			stream.call("set_loop_end", (std::floor(offset * rate) + 1.5) / rate);
			break;
		case LoopEnd::AT_OFFSET:
			stream.call("set_loop_end", offset);
			break;
		case LoopEnd::HALF_LENGTH:
			stream.call("set_loop_end", length / 2.0);
			break;
		case LoopEnd::BEFORE_LENGTH:
			stream.call("set_loop_end", std::nextafter(length, 0.0));
			break;
		case LoopEnd::NOT_A_NUMBER:
			stream.call("set_loop_end", std::numeric_limits<double>::quiet_NaN());
			break;
		case LoopEnd::INFINITE:
			stream.call("set_loop_end", std::numeric_limits<double>::infinity());
			break;
	}
	stream.call("set_loop", c.loop);
	stream.call("set_bpm", c.bpm);
	stream.call("set_beat_count", c.beat_count);
	stream.call("apply_loop_tags");

	Object playback = stream.call_virtual("_instantiate_playback").as_object();
	ASSERT_FALSE(playback.is_null());
	playback.call_virtual("_start", 0.0);
	if (c.later_data) {
		stream.call("set_data", c.later_data());
	}

	const double seek_to[] = { 0.0, 0.0, length, length + 1.0, std::numeric_limits<double>::quiet_NaN(), 0.75 * length };
	std::vector<AudioFrame> frames(c.request);
	for (int call = 0; call < 50; call++) {
		if (c.seek_each_call != Seek::NONE) {
			playback.call_virtual("_seek", seek_to[static_cast<int>(c.seek_each_call)]);
		}
		const int64_t written = playback.call_virtual("_mix_resampled", Value::pointer(frames.data()), c.request).as_int();
		ASSERT_GE(written, 0) << "call " << call;
		ASSERT_LE(written, c.request) << "call " << call;
		if (written < c.request) {
			ASSERT_FALSE(playback.call_virtual("_is_playing").as_bool()) << "call " << call << " returned " << written;
		}
		const double position = playback.call_virtual("_get_playback_position").as_float();
		ASSERT_TRUE(std::isfinite(position) && position >= 0.0) << "position " << position;
	}
	output::clear_all();
}

INSTANTIATE_TEST_SUITE_P(Edges, BoundedMixTest, ::testing::ValuesIn(cases()),
		[](const ::testing::TestParamInfo<Case> &p_info) { return p_info.param.name; });

} // namespace
