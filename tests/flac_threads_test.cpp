// The audio thread mixes a FLAC playback while another thread asks its position, seeks, stops
// and starts it and changes the stream's loop settings. Run under ThreadSanitizer too.

#include "support/flac_fixture.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Value;
namespace output = corvane_host::output;

namespace {

// Builds a looping one-second stream, then lets a worker thread mix a fixed number of buffers
// while the test's own thread queries and controls the same playback until an atomic flag drops.
// Only ranges are checked during the overlap, since the interleaving varies. After the join, the
// playback must still be playing with no error printed.
class FlacThreadsTest : public corvane_host::EngineTest {};

TEST_F(FlacThreadsTest, MixingWhileAnotherThreadSeeksAndAsks) {
	FlacFixtureOptions options;
	options.blocksize = 1152;
	const std::vector<int32_t> samples = flac_test_signal(options, 44100);
	Object stream = Object::create("AudioStreamFLAC");
	stream.call("set_data", make_flac_fixture(options, samples).bytes);
	// Without looping, 44100 frames would run out by the 87th mix of 512, leaving little to
	// contend over.
	stream.call("set_loop", true);
	const Object playback = stream.call_virtual("_instantiate_playback").as_object();
	ASSERT_FALSE(playback.is_null());
	playback.call_virtual("_start", 0.0);

	std::atomic<bool> mixing{ true };
	std::thread audio([&]() {
		std::vector<AudioFrame> buffer(512);
		for (int i = 0; i < 3000; i++) {
			const int64_t n = playback.call_virtual("_mix_resampled", Value::pointer(buffer.data()), 512).as_int();
			ASSERT_GE(n, 0);
			ASSERT_LE(n, 512);
		}
		mixing = false;
	});

	int round = 0;
	while (mixing) {
		const double position = playback.call_virtual("_get_playback_position").as_float();
		EXPECT_GE(position, 0.0);
		EXPECT_LE(position, 1.0);
		playback.call_virtual("_get_loop_count");
		playback.call_virtual("_is_playing");
		playback.call_virtual("_get_stream_sampling_rate");
		// The switch tests the old value but the cases see the incremented one: the first seek has
		// round 1 and goes to 0.1, the next has round 9 and goes to 0.9.
		switch (round++ % 8) {
			case 0:
				playback.call_virtual("_seek", 0.1 * (round % 10));
				break;
			case 2:
				stream.call("set_loop_offset", 0.01 * (round % 50));
				break;
			case 4:
				playback.call_virtual("_stop");
				// Restarting straight after the stop is what lets the final check expect a playing
				// playback.
				playback.call_virtual("_start", 0.5);
				break;
			case 6:
				stream.call("set_loop", true);
				break;
			default:
				break;
		}
	}
	audio.join();
	EXPECT_TRUE(playback.call_virtual("_is_playing").as_bool());
	EXPECT_EQ(output::take_printerr(), std::vector<std::string>());
}

} // namespace
