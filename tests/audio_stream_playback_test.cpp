// Both playbacks driven the way the engine drives them: _instantiate_playback, _start,
// _mix_resampled on the audio thread's behalf (directly, and through the engine's resampler),
// seeks and loops, each compared with a reference decode of the same bytes. The cases only one
// format has are beside this in its own file.

#include "support/decoded_frames.h"
#include "support/formats.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Player;
using corvane_host::Value;
namespace audio_server = corvane_host::audio_server;
namespace output = corvane_host::output;

namespace {

class AudioStreamPlaybackTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	static size_t frames_of(double p_seconds) { return static_cast<size_t>(GetParam().rate * p_seconds); }
	static int64_t sample_at(double p_seconds) { return static_cast<int64_t>(std::floor(GetParam().rate * p_seconds)); }

	// A tone of p_frames frames on p_channels channels.
	static std::vector<uint8_t> file(size_t p_frames, int p_channels = 1) { return GetParam().make(p_frames, p_channels); }
	static Frames decode(const std::vector<uint8_t> &p_bytes, int64_t p_from = 0) { return GetParam().decode(p_bytes, p_from); }
	static ::testing::AssertionResult same_frames(const Frames &p_got, const Frames &p_want) {
		return frames_within(p_got, p_want, GetParam().tolerance);
	}

	static Object stream_of(const std::vector<uint8_t> &p_bytes) { return make_stream(GetParam().stream_class, p_bytes); }
	// A playback of the bytes, started at p_from.
	static Object start(const std::vector<uint8_t> &p_bytes, double p_from = 0.0, bool p_loop = false, double p_loop_offset = 0.0) {
		Object stream = stream_of(p_bytes);
		stream.call("set_loop", p_loop);
		stream.call("set_loop_offset", p_loop_offset);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", p_from);
		return playback;
	}
	static double rate_of(const Object &p_playback) { return p_playback.call_virtual("_get_stream_sampling_rate").as_float(); }
};

TEST_P(AudioStreamPlaybackTest, MonoComesOutOnBothSides) {
	Object playback = start(file(frames_of(1.0)));
	const Frames got = mix_to_end(playback, 4096);
	ASSERT_FALSE(got.empty());
	size_t differing = 0;
	for (const AudioFrame &frame : got) {
		differing += frame.left != frame.right;
	}
	EXPECT_EQ(differing, 0u);
}

TEST_P(AudioStreamPlaybackTest, CallThatReachesTheEndReturnsWhatWasLeftThenStops) {
	const std::vector<uint8_t> bytes = file(10000, 2);
	const Frames want = decode(bytes);
	ASSERT_EQ(want.size(), 10000u);
	Object stream = stream_of(bytes);
	struct Case {
		size_t first;
		size_t second_gets;
	};
	// The end falls inside the second request, or exactly at the end of the first.
	const Case cases[] = { { 9000 - RESAMPLER_BLOCK, 1000 }, { 10000 - RESAMPLER_BLOCK, 0 } };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.first);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		EXPECT_TRUE(same_frames(mix(playback, static_cast<int>(c.first)), slice(want, RESAMPLER_BLOCK, c.first)));
		EXPECT_TRUE(playing(playback));
		const Frames last = mix(playback, 4096);
		EXPECT_EQ(last.size(), c.second_gets);
		EXPECT_TRUE(same_frames(last, slice(want, RESAMPLER_BLOCK + c.first)));
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(mix(playback, 4096).size(), 0u);
		EXPECT_EQ(position(playback), 10000.0 / GetParam().rate);
		EXPECT_EQ(loops(playback), 0);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

// Loop settings made while playing reach the playback at the end of the data, and the wrap
// happens inside the call that reaches it.
TEST_P(AudioStreamPlaybackTest, LoopWrapsInsideTheCallAndCountsTheLoop) {
	const std::vector<uint8_t> bytes = file(frames_of(2.0));
	const Frames whole = decode(bytes);
	for (const double offset : { 0.0, 0.5 }) {
		SCOPED_TRACE(offset);
		const Frames after_wrap = decode(bytes, sample_at(offset));
		Object stream = stream_of(bytes);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		const size_t before_end = whole.size() - RESAMPLER_BLOCK - 1000;
		ASSERT_EQ(mix(playback, static_cast<int>(before_end)).size(), before_end);
		stream.call("set_loop", true);
		stream.call("set_loop_offset", offset);
		EXPECT_EQ(loops(playback), 0);

		const Frames got = mix(playback, 5000);
		ASSERT_EQ(got.size(), 5000u);
		EXPECT_TRUE(playing(playback));
		EXPECT_EQ(loops(playback), 1);
		EXPECT_TRUE(same_frames(slice(got, 0, 1000), slice(whole, whole.size() - 1000)));
		// The first frame after the wrap is the sample at the offset.
		EXPECT_TRUE(same_frames(slice(got, 1000), slice(after_wrap, 0, 4000)));
		EXPECT_EQ(position(playback), static_cast<double>(sample_at(offset) + 4000) / GetParam().rate);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamPlaybackTest, ShortLoopWrapsManyTimesInOneCall) {
	const std::vector<uint8_t> bytes = file(2000);
	const Frames whole = decode(bytes);
	Object playback = start(bytes, 0.0, true, 0.0);
	const Frames got = mix(playback, 20000);
	ASSERT_EQ(got.size(), 20000u);
	EXPECT_EQ(loops(playback), 10);
	EXPECT_TRUE(playing(playback));
	// Every turn after the first plays the whole data again.
	EXPECT_TRUE(same_frames(slice(got, 2000 - RESAMPLER_BLOCK, 2000), whole));
	EXPECT_TRUE(same_frames(slice(got, 16000 - RESAMPLER_BLOCK, 2000), whole));
	EXPECT_EQ(output::take_printerr(), Lines());
}

// A loop offset at the very end: the wrap lands where nothing is left, and playback ends.
TEST_P(AudioStreamPlaybackTest, LoopOffsetAtTheEndEndsPlaybackAfterOneWrap) {
	const Watchdog watchdog;
	const std::vector<uint8_t> bytes = file(frames_of(1.0));
	const Frames want = decode(bytes);
	Object playback = start(bytes, 0.0, true, 1.0);
	const Frames got = mix_to_end(playback, 4096);
	EXPECT_TRUE(same_frames(got, slice(want, RESAMPLER_BLOCK)));
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(loops(playback), 1);
	EXPECT_EQ(mix(playback, 4096).size(), 0u);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamPlaybackTest, SeekLandsOnTheSampleAtTheClampedTime) {
	const std::vector<uint8_t> bytes = file(frames_of(2.0));
	Object playback = start(bytes, 1.0);
	mix(playback, 1000);
	struct Case {
		double asked;
		double landed;
	};
	const Case cases[] = {
		{ 1.5, 1.5 },
		{ -5.0, 0.0 },
		{ 0.25, 0.25 },
		{ 1.999, 1.999 },
		{ std::numeric_limits<double>::quiet_NaN(), 0.0 },
		{ -std::numeric_limits<double>::infinity(), 0.0 },
		{ 0.0, 0.0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.asked);
		playback.call_virtual("_seek", c.asked);
		const int64_t sample = sample_at(c.landed);
		EXPECT_EQ(position(playback), static_cast<double>(sample) / GetParam().rate);
		EXPECT_TRUE(playing(playback));
		// Up to 3000 frames, short of the end.
		const int64_t count = std::min<int64_t>(3000, static_cast<int64_t>(frames_of(2.0)) - sample - 1);
		EXPECT_TRUE(same_frames(mix(playback, static_cast<int>(count)), slice(decode(bytes, sample), 0, static_cast<size_t>(count))));
		EXPECT_EQ(position(playback), static_cast<double>(sample + count) / GetParam().rate);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

// Past the end the target is the length: the playback stands at its end, from where seeks and
// starts still land.
TEST_P(AudioStreamPlaybackTest, SeekAtOrPastTheEndStandsAtTheEnd) {
	const std::vector<uint8_t> bytes = file(frames_of(2.0));
	const Frames whole = decode(bytes);
	for (const double target : { 2.0, 10.0, std::numeric_limits<double>::infinity() }) {
		SCOPED_TRACE(target);
		Object playback = start(bytes);
		mix(playback, 100);
		playback.call_virtual("_seek", target);
		EXPECT_EQ(position(playback), 2.0);
		EXPECT_TRUE(playing(playback));
		EXPECT_EQ(loops(playback), 0);

		playback.call_virtual("_seek", 1.0);
		EXPECT_EQ(position(playback), 1.0);
		EXPECT_TRUE(same_frames(mix(playback, 50), slice(decode(bytes, sample_at(1.0)), 0, 50)));
		playback.call_virtual("_seek", target);
		EXPECT_TRUE(mix(playback, 50).empty());
		EXPECT_FALSE(playing(playback));
		playback.call_virtual("_start", 0.0);
		EXPECT_TRUE(playing(playback));
		EXPECT_TRUE(same_frames(mix(playback, 50), slice(whole, RESAMPLER_BLOCK, 50)));
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamPlaybackTest, StartResetsTheLoopCountStopAndSeekKeepIt) {
	const std::vector<uint8_t> bytes = file(20000);
	const Frames whole = decode(bytes);
	Object playback = start(bytes, 0.0, true, 0.0);
	mix(playback, 50000);
	ASSERT_EQ(loops(playback), 2);

	playback.call_virtual("_stop");
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 100).size(), 0u);
	EXPECT_EQ(loops(playback), 2);
	playback.call_virtual("_seek", 0.01);
	EXPECT_EQ(loops(playback), 2);

	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(loops(playback), 0);
	EXPECT_EQ(position(playback), RESAMPLER_BLOCK / GetParam().rate);
	EXPECT_TRUE(same_frames(mix(playback, 30), slice(whole, RESAMPLER_BLOCK, 30)));

	// Starting again while playing also begins where it is asked to.
	playback.call_virtual("_start", 0.25);
	const int64_t from = sample_at(0.25);
	EXPECT_EQ(position(playback), static_cast<double>(from + RESAMPLER_BLOCK) / GetParam().rate);
	EXPECT_TRUE(same_frames(mix(playback, 30), slice(decode(bytes, from), RESAMPLER_BLOCK, 30)));
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamPlaybackTest, MixBeforeStartGivesSilenceAndOfNothingWritesNothing) {
	const std::vector<uint8_t> bytes = file(4096, 2);
	Object playback = make_playback(stream_of(bytes));
	AudioFrame sentinel[4] = { { 7.0f, 7.0f }, { 7.0f, 7.0f }, { 7.0f, 7.0f }, { 7.0f, 7.0f } };
	EXPECT_EQ(playback.call_virtual("_mix_resampled", Value::pointer(sentinel), 4).as_int(), 0);
	for (const AudioFrame &frame : sentinel) {
		EXPECT_EQ(frame.left, 0.0f);
		EXPECT_EQ(frame.right, 0.0f);
	}
	for (AudioFrame &frame : sentinel) {
		frame = { 7.0f, 7.0f };
	}
	playback.call_virtual("_start", 0.0);
	EXPECT_EQ(playback.call_virtual("_mix_resampled", Value::pointer(sentinel), 0).as_int(), 0);
	EXPECT_EQ(playback.call_virtual("_mix_resampled", Value::pointer(sentinel), -4).as_int(), 0);
	for (const AudioFrame &frame : sentinel) {
		EXPECT_EQ(frame.left, 7.0f);
		EXPECT_EQ(frame.right, 7.0f);
	}
	EXPECT_EQ(position(playback), RESAMPLER_BLOCK / GetParam().rate);
	EXPECT_TRUE(same_frames(mix(playback, 10), slice(decode(bytes), RESAMPLER_BLOCK, 10)));

	playback.call_virtual("_stop");
	EXPECT_FALSE(playing(playback));
	EXPECT_TRUE(mix(playback, 64).empty());
	EXPECT_EQ(position(playback), (RESAMPLER_BLOCK + 10.0) / GetParam().rate);
}

TEST_P(AudioStreamPlaybackTest, StreamWithoutDataGivesAPlaybackThatNeverPlays) {
	Object stream = Object::create(GetParam().stream_class);
	Object playback = make_playback(stream);
	ASSERT_FALSE(playback.is_null());
	EXPECT_EQ(playback.get_class(), GetParam().playback_class);

	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 512).size(), 0u);
	playback.call_virtual("_seek", 1.0);
	EXPECT_EQ(position(playback), 0.0);
	// Never 0, which would stall the engine's resampler: the rate of a playback without one.
	EXPECT_EQ(rate_of(playback), 48000.0);
	EXPECT_EQ(audio_server::begin_resample_count(playback), 0);
	// Nor through a player.
	Player player(stream);
	player.play(0.0f);
	ASSERT_FALSE(player.playback().is_null());
	EXPECT_FALSE(playing(player.playback()));
	EXPECT_EQ(audio_server::begin_resample_count(player.playback()), 0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamPlaybackTest, PlaybackCreatedByClassNameHasNothingToPlay) {
	Object playback = Object::create(GetParam().playback_class);
	ASSERT_FALSE(playback.is_null());
	EXPECT_EQ(rate_of(playback), 48000.0);
	EXPECT_EQ(position(playback), 0.0);
	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 512).size(), 0u);
	playback.call_virtual("_seek", 1.0);
	playback.call_virtual("_stop");
	playback.call_virtual("_tag_used_streams");
	EXPECT_EQ(loops(playback), 0);
	EXPECT_EQ(position(playback), 0.0);
	EXPECT_EQ(audio_server::begin_resample_count(playback), 0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamPlaybackTest, BytesThatDoNotOpenReportAtEveryStart) {
	Object stream = stream_of(GetParam().invalid());
	output::clear_printerr();
	Object playback = make_playback(stream);
	ASSERT_FALSE(playback.is_null());
	EXPECT_EQ(output::take_printerr(), GetParam().open_failure_lines);
	for (int i = 0; i < 2; i++) {
		playback.call_virtual("_start", 0.0);
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(output::take_printerr(), GetParam().reopen_failure_lines);
	}
	EXPECT_EQ(mix(playback, 512).size(), 0u);
	EXPECT_EQ(audio_server::begin_resample_count(playback), 0);
}

// New data in the stream does not reach a playback made before: it plays its own bytes to their
// end, and its seeks stop at their length.
TEST_P(AudioStreamPlaybackTest, ReplacedDataLeavesThePlaybackItsOwnBytes) {
	const std::vector<uint8_t> first = file(frames_of(2.0));
	Object stream = stream_of(first);
	Object playback = make_playback(stream);
	stream.call("set_data", file(frames_of(4.0), 2));
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 4.0);

	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(same_frames(mix(playback, 1000), slice(decode(first), RESAMPLER_BLOCK, 1000)));
	stream.call("set_data", GetParam().other());
	EXPECT_TRUE(same_frames(mix_to_end(playback, 4096), slice(decode(first), RESAMPLER_BLOCK + 1000)));
	EXPECT_EQ(rate_of(playback), GetParam().rate);
	playback.call_virtual("_seek", 3.0);
	EXPECT_EQ(position(playback), 2.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// ---- Through the engine's resampler, as an AudioStreamPlayer hears it ----

TEST_P(AudioStreamPlaybackTest, AtTheStreamRateTheMixIsTheDecodeTwoFramesLate) {
	// At the stream's rate the cubic interpolation lands on its second history frame: output
	// frame i is decoded frame i - 2, the first two being the cleared history.
	audio_server::set_mix_rate(static_cast<float>(GetParam().rate));
	const std::vector<uint8_t> bytes = file(frames_of(1.0), 2);
	const Frames want = decode(bytes);
	Player player(stream_of(bytes));
	player.play(0.0f);
	EXPECT_EQ(audio_server::begin_resample_count(player.playback()), 1);

	const Frames got = player.mix(10000);
	ASSERT_EQ(got.size(), 10000u);
	EXPECT_TRUE(same_frames(slice(got, 0, 2), Frames(2)));
	EXPECT_TRUE(same_frames(slice(got, 2), slice(want, 0, 9998)));

	// A restart plays from its new start at once, with nothing of the old position (once the old
	// playback has faded out).
	player.stop();
	player.mix_block();
	player.play(0.5f);
	const Frames restarted = player.mix(1000);
	ASSERT_EQ(restarted.size(), 1000u);
	EXPECT_TRUE(same_frames(slice(restarted, 2), slice(decode(bytes, sample_at(0.5)), 0, 998)));

	// Nor after a seek to the end.
	player.seek(1.0f);
	EXPECT_FALSE(playing(player.playback()));
	player.mix_block();
	player.play(0.0f);
	const Frames again = player.mix(1000);
	ASSERT_EQ(again.size(), 1000u);
	EXPECT_TRUE(same_frames(slice(again, 2), slice(want, 0, 998)));
	EXPECT_EQ(output::take_printerr(), Lines());
}

// At a mix rate that is not the stream's, the sound lasts its duration; looping keeps the
// resampler fed across the restarts.
TEST_P(AudioStreamPlaybackTest, PlaysForItsDurationAtAnotherMixRate) {
	const float mix_rate = 32000.0f;
	audio_server::set_mix_rate(mix_rate);
	Object stream = stream_of(file(frames_of(0.5)));
	Player player(stream);
	player.play(0.0f);
	size_t total = 0;
	while (true) {
		const Frames part = player.mix(512);
		total += part.size();
		if (part.size() < 512) {
			break;
		}
		EXPECT_TRUE(player.is_playing());
	}
	// Half a second at the mix rate, give or take one internal block of the resampler.
	EXPECT_NEAR(static_cast<double>(total), 0.5 * mix_rate, RESAMPLER_BLOCK * mix_rate / GetParam().rate);
	EXPECT_FALSE(player.is_playing());
	// Off the server's list the player reports 0; the playback itself stands at the end.
	EXPECT_EQ(player.get_playback_position(), 0.0);
	EXPECT_EQ(position(player.playback()), 0.5);

	// Three seconds of a half-second stream that loops its second half.
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 0.25);
	Player looping(stream);
	looping.play(0.1f);
	EXPECT_DOUBLE_EQ(looping.get_playback_position(), (std::floor(double(0.1f) * GetParam().rate) + RESAMPLER_BLOCK) / GetParam().rate);
	EXPECT_EQ(looping.mix(3 * 32000).size(), 3u * 32000);
	EXPECT_TRUE(looping.is_playing());
	EXPECT_GE(looping.get_loop_count(), 10);
	// A seek starts a new playback there, which has not looped yet.
	const Object before = looping.playback();
	looping.seek(0.3f);
	EXPECT_NE(looping.playback(), before);
	EXPECT_EQ(looping.get_loop_count(), 0);
	EXPECT_DOUBLE_EQ(looping.get_playback_position(), (std::floor(double(0.3f) * GetParam().rate) + RESAMPLER_BLOCK) / GetParam().rate);
	looping.stop();
	EXPECT_FALSE(looping.is_playing());
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioStreamPlaybackTest, ::testing::ValuesIn(formats()), format_test_name);

} // namespace
