// One playback used from two threads the way the engine uses it: the audio thread mixes while the
// main thread asks its position (AudioStreamPlayer's get_playback_position), a script seeks,
// stops and starts it, and the stream's loop settings change. Built into the ThreadSanitizer test
// target as well, where any unguarded access fails the run.

#include "support/formats.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Player;
using corvane_host::Value;
namespace audio_server = corvane_host::audio_server;
namespace output = corvane_host::output;

namespace {

class PlaybackThreadsTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {};

TEST_P(PlaybackThreadsTest, MixesWhileAnotherThreadAsksSeeksStopsAndChangesTheLoop) {
	// Through the engine's resampler the audio thread owns the resampler's state, so it is the one
	// that starts a stopped playback again; mixing directly, the main thread starts it.
	for (const bool through_resampler : { true, false }) {
		SCOPED_TRACE(through_resampler ? "through the resampler" : "directly");
		const Watchdog watchdog;
		Object stream = make_stream(GetParam().stream_class, GetParam().make(static_cast<size_t>(GetParam().rate), 2));
		stream.call("set_loop", true);
		stream.call("set_loop_offset", 0.25);
		Player player(stream);
		player.play(0.0f);
		const Object playback = player.playback();
		ASSERT_FALSE(playback.is_null());

		std::atomic<bool> mixing{ true };
		std::atomic<int64_t> mixed{ 0 };
		std::atomic<int> bad_counts{ 0 };
		std::atomic<int64_t> asked{ 0 };
		std::thread audio([&] {
			std::vector<AudioFrame> buffer(512);
			// The blocks must overlap the other thread's calls, which may not have begun when they
			// are done, and directly, a stop and the start after it are two calls: a thread that
			// loses the processor (or the lock) between them can leave every block to a stopped
			// playback. So the thread goes on until both happened (the watchdog bounds it).
			for (int block = 0; block < 2000 || mixed == 0 || asked < 16; block++) {
				int64_t written = 0;
				if (through_resampler) {
					if (!playback.call_virtual("_is_playing").as_bool()) {
						playback.call_virtual("_start", 0.0);
					}
					written = audio_server::mix(playback, buffer.data(), 1.0f, 512);
				} else {
					written = playback.call_virtual("_mix_resampled", Value::pointer(buffer.data()), 512).as_int();
				}
				bad_counts += written < 0 || written > 512;
				mixed += written;
			}
			mixing = false;
		});

		bool position_in_range = true;
		while (mixing) {
			const double at = position(playback);
			position_in_range = position_in_range && at >= 0.0 && at <= 1.0;
			loops(playback);
			playing(playback);
			playback.call_virtual("_get_stream_sampling_rate");
			switch (asked.load() % 8) {
				case 0:
					playback.call_virtual("_seek", 0.1 * static_cast<double>(asked % 10));
					break;
				case 2:
					stream.call("set_loop_offset", 0.01 * static_cast<double>(asked % 50));
					break;
				case 3:
					// Now past the offset, now at or before it (the end of the data then).
					stream.call("set_loop_end", 0.3 + 0.01 * static_cast<double>(asked % 60));
					break;
				case 4:
					if (asked % 16 == 4) {
						playback.call_virtual("_stop");
						if (!through_resampler) {
							playback.call_virtual("_start", 0.5);
						}
					}
					break;
				case 6:
					stream.call("set_loop", true);
					break;
				default:
					break;
			}
			asked++;
		}
		audio.join();

		EXPECT_TRUE(position_in_range);
		EXPECT_EQ(bad_counts.load(), 0);
		EXPECT_GT(mixed.load(), 0);
		EXPECT_GT(asked.load(), 0);
		if (!through_resampler) {
			// Every stop was followed by a start.
			EXPECT_TRUE(playing(playback));
		}
		player.stop();
		EXPECT_EQ(output::take_printerr(), Lines());
	}
}

INSTANTIATE_TEST_SUITE_P(Formats, PlaybackThreadsTest, ::testing::ValuesIn(formats()), format_test_name);

} // namespace
