// Both playbacks as the engine's AudioStreamPlayer and AudioServer drive them: a new playback for
// every play, the start position as a float, the end of a sound and a stop as the server mixes
// them block by block, a seek to the end, and a stream whose data changes under a playback.

#include "support/formats.h"
#include "support/opus_fixture.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

constexpr int BLOCK = Player::BLOCK;
// Enough blocks for any fixture here to end; a playback that does not end fails instead of hanging.
constexpr int MAX_BLOCKS = 2000;

class AudioStreamPlayerTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	static Object stream_of(const std::vector<uint8_t> &p_bytes) { return make_stream(GetParam().stream_class, p_bytes); }
	// Half a second of a tone, a length that a float holds exactly.
	static std::vector<uint8_t> half_second() { return GetParam().make(static_cast<size_t>(GetParam().rate / 2), 2); }

	// Mixes blocks until the server drops the playback; returns every block it played.
	static Frames play_to_end(Player &p_player) {
		Frames all;
		for (int i = 0; i < MAX_BLOCKS; i++) {
			const Player::Block block = p_player.mix_block();
			all.insert(all.end(), block.frames.begin(), block.frames.end());
			if (block.mixed < BLOCK) {
				return all;
			}
		}
		ADD_FAILURE() << "the playback did not end";
		return all;
	}
};

// The server fades out the rest of the block a sound ends in: past the last frames the resampler
// interpolates across the end, that is silence, not a piece of an earlier block.
TEST_P(AudioStreamPlayerTest, EndOfASoundIsSilentInTheRestOfTheBlock) {
	for (const float mix_rate : { 44100.0f, 48000.0f }) {
		SCOPED_TRACE(mix_rate);
		audio_server::set_mix_rate(mix_rate);
		Player player(stream_of(half_second()));
		player.play(0.0f);
		Player::Block block;
		for (int i = 0; i < MAX_BLOCKS && player.is_playing(); i++) {
			block = player.mix_block();
		}
		ASSERT_FALSE(player.is_playing());
		// The resampler's interpolation reaches a few frames past the count.
		const int tail = block.mixed + 8;
		ASSERT_LT(tail, BLOCK - 32) << "the sound ends too late in its block to tell";
		for (int i = tail; i < BLOCK; i++) {
			ASSERT_EQ(block.frames[i].left, 0.0f) << "frame " << i << " of the block, " << block.mixed << " reported";
			ASSERT_EQ(block.frames[i].right, 0.0f) << "frame " << i << " of the block, " << block.mixed << " reported";
		}
		EXPECT_EQ(output::take_printerr(), Lines());
	}
}

// New, empty or invalid data while a playback plays: it goes on with its own bytes at their rate,
// seeks within their length, and ends as it would have.
TEST_P(AudioStreamPlayerTest, PlaybackKeepsItsDataRateAndLengthWhenTheStreamChanges) {
	const Watchdog watchdog;
	const Format &f = GetParam();
	const std::vector<uint8_t> bytes = half_second();
	const auto run = [&](const std::vector<uint8_t> *p_new_data) {
		Object stream = stream_of(bytes);
		Player player(stream);
		player.play(0.0f);
		Frames all;
		for (int i = 0; i < 4; i++) {
			const Player::Block block = player.mix_block();
			all.insert(all.end(), block.frames.begin(), block.frames.end());
		}
		if (p_new_data) {
			stream.call("set_data", *p_new_data);
		}
		player.playback().call_virtual("_seek", 0.25);
		const Frames rest = play_to_end(player);
		all.insert(all.end(), rest.begin(), rest.end());
		EXPECT_FALSE(player.is_playing());
		EXPECT_EQ(player.playback().call_virtual("_get_stream_sampling_rate").as_float(), f.rate);
		EXPECT_EQ(position(player.playback()), 0.5);
		return all;
	};
	const Frames undisturbed = run(nullptr);
	ASSERT_GT(undisturbed.size(), size_t(10 * BLOCK));

	const std::vector<uint8_t> cases[] = { f.other(), std::vector<uint8_t>(), f.invalid() };
	for (const std::vector<uint8_t> &data : cases) {
		SCOPED_TRACE(data.size());
		const Frames got = run(&data);
		ASSERT_EQ(got.size(), undisturbed.size());
		for (size_t i = 0; i < got.size(); i++) {
			ASSERT_EQ(got[i].left, undisturbed[i].left) << "frame " << i;
			ASSERT_EQ(got[i].right, undisturbed[i].right) << "frame " << i;
		}
		output::clear_printerr();
	}
}

// A seek at or past the end lands there without a line: the next mix ends the playback, or wraps
// it when it loops; a loop offset at the end ends a looping playback after one empty wrap.
TEST_P(AudioStreamPlayerTest, SeekToTheEndEndsOrWrapsWithoutALine) {
	const Watchdog watchdog;
	const std::vector<uint8_t> bytes = half_second();
	{
		SCOPED_TRACE("_seek to the length and past it");
		for (const double target : { 0.5, 3.0 }) {
			Player player(stream_of(bytes));
			player.play(0.0f);
			player.mix_block();
			player.playback().call_virtual("_seek", target);
			EXPECT_EQ(position(player.playback()), 0.5);
			// What the resampler already holds still plays.
			EXPECT_LE(player.mix_block().mixed, static_cast<int>(RESAMPLER_BLOCK));
			EXPECT_FALSE(player.is_playing());
		}
	}
	{
		SCOPED_TRACE("start at the length and past it");
		for (const float from : { 0.5f, 3.0f }) {
			Player player(stream_of(bytes));
			player.play(from);
			EXPECT_FALSE(playing(player.playback()));
			EXPECT_EQ(position(player.playback()), 0.5);
			// The resampler's cleared first block still plays before it sees the end.
			EXPECT_LT(player.mix_block().mixed, BLOCK);
			EXPECT_FALSE(player.is_playing());
		}
	}
	{
		SCOPED_TRACE("_seek to the end of a looping playback");
		Object stream = stream_of(bytes);
		stream.call("set_loop", true);
		Player player(stream);
		player.play(0.0f);
		player.playback().call_virtual("_seek", 0.5);
		EXPECT_EQ(player.mix_block().mixed, BLOCK);
		EXPECT_TRUE(player.is_playing());
		EXPECT_EQ(player.get_loop_count(), 1);
	}
	{
		SCOPED_TRACE("loop offset at the end");
		Object stream = stream_of(bytes);
		stream.call("set_loop", true);
		stream.call("set_loop_offset", 0.5);
		Player player(stream);
		player.play(0.0f);
		play_to_end(player);
		EXPECT_FALSE(player.is_playing());
		EXPECT_EQ(player.get_loop_count(), 1);
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

// play() and seek() start a new playback each; the start position travels as a float.
TEST_P(AudioStreamPlayerTest, EveryPlayAndSeekStartsANewPlaybackFromAFloatPosition) {
	Player player(stream_of(GetParam().other()));
	EXPECT_TRUE(player.playback().is_null());
	player.play(0.0f);
	const Object first = player.playback();
	ASSERT_FALSE(first.is_null());
	const double rate = first.call_virtual("_get_stream_sampling_rate").as_float();
	player.mix_block();

	player.seek(0.2f);
	const Object second = player.playback();
	EXPECT_NE(second, first);
	EXPECT_EQ(audio_server::begin_resample_count(second), 1);
	EXPECT_EQ(position(second), (std::floor(double(0.2f) * rate) + RESAMPLER_BLOCK) / rate);

	// 0.7 as a float is 0.69999998...: Ogg Opus starts at sample 33599, FLAC at 96000 Hz at 67199.
	player.play(0.7f);
	const Object third = player.playback();
	EXPECT_NE(third, second);
	EXPECT_EQ(position(third), (std::floor(double(0.7f) * rate) + RESAMPLER_BLOCK) / rate);
	EXPECT_EQ(std::floor(double(0.7f) * 48000.0), 33599.0);
	EXPECT_EQ(std::floor(double(0.7f) * 96000.0), 67199.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// stop() on a playing playback leaves it playing for one more mix, faded to silence over the
// block; then the server drops it. One that has ended is stopped at once.
TEST_P(AudioStreamPlayerTest, StopFadesThePlaybackOverOneMoreMix) {
	Player player(stream_of(half_second()));
	player.play(0.0f);
	const Object playback = player.playback();
	player.mix_block();
	player.stop();
	EXPECT_FALSE(player.is_playing());
	EXPECT_TRUE(player.playback().is_null());
	EXPECT_TRUE(playing(playback));
	const double before = position(playback);

	const Player::Block fading = player.mix_block();
	EXPECT_GT(position(playback), before);
	float loudest_start = 0.0f;
	for (int i = 0; i < 64; i++) {
		loudest_start = std::fmax(loudest_start, std::fabs(fading.frames[i].left));
	}
	EXPECT_GT(loudest_start, 0.01f);
	for (int i = 0; i < BLOCK; i++) {
		const float volume = 1.0f - float(i) / float(BLOCK);
		ASSERT_LE(std::fabs(fading.frames[i].left), volume + 1e-6f) << "frame " << i;
	}

	const double after = position(playback);
	const Player::Block next = player.mix_block();
	EXPECT_EQ(position(playback), after);
	for (const AudioFrame &frame : next.frames) {
		ASSERT_EQ(frame.left, 0.0f);
		ASSERT_EQ(frame.right, 0.0f);
	}
	// The server never stopped it: it only stopped mixing it.
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioStreamPlayerTest, ::testing::ValuesIn(formats()), format_test_name);

// GDVIRTUAL's required call: a missing override is reported once, named after the engine class
// that declares the virtual. A resampled playback never has _mix called by the engine.
class RequiredVirtualTest : public corvane_host::EngineTest {};

TEST_F(RequiredVirtualTest, MissingOverrideIsReportedOnce) {
	OpusFixtureOptions options;
	Object stream = Object::create("AudioStreamOggOpus");
	stream.call("set_data", make_opus_fixture(options));
	const Object playback = stream.call_virtual("_instantiate_playback").as_object();
	AudioFrame frames[4];
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(playback.call_virtual("_mix", Value::pointer(frames), 1.0, 4).as_int(), 0);
	}
	EXPECT_EQ(output::engine_errors(), Lines({ "Required virtual method AudioStreamPlayback::_mix must be overridden before calling." }));
	output::clear_engine_errors();
}

} // namespace
