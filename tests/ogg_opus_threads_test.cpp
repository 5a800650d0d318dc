// One playback used from two threads the way the engine uses it: the audio thread mixes through
// the resampler while the main thread asks the position (AudioStreamPlayer's
// get_playback_position) and a script seeks and stops it. Built into the ThreadSanitizer test
// target as well, where any unguarded access fails the run.

#include "support/opus_fixture.h"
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
namespace audio_server = corvane_host::audio_server;
namespace output = corvane_host::output;

namespace {

class OggOpusThreadsTest : public corvane_host::EngineTest {};

TEST_F(OggOpusThreadsTest, MixesWhileAnotherThreadAsksSeeksAndStops) {
	const Watchdog watchdog;
	OpusFixtureOptions options;
	options.channels = 2;
	options.samples = 48000;
	Object stream = Object::create("AudioStreamOggOpus");
	stream.call("set_data", make_opus_fixture(options));
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 0.25);

	Player player(stream);
	player.play(0.0f);
	const Object playback = player.playback();

	std::atomic<bool> mixing{ true };
	std::atomic<int64_t> mixed{ 0 };
	std::thread audio([&] {
		std::vector<AudioFrame> buffer(512);
		for (int block = 0; block < 2000; block++) {
			// A stopped playback is started again here, on the thread that owns the resampler.
			if (!playback.call_virtual("_is_playing").as_bool()) {
				playback.call_virtual("_start", 0.0);
			}
			mixed += audio_server::mix(playback, buffer.data(), 1.0f, 512);
		}
		mixing = false;
	});

	int64_t asked = 0;
	bool position_in_range = true;
	while (mixing) {
		const double position = playback.call_virtual("_get_playback_position").as_float();
		position_in_range = position_in_range && position >= 0.0 && position <= 1.0;
		playback.call_virtual("_get_loop_count");
		switch (asked % 4) {
			case 0:
				playback.call_virtual("_seek", 0.1 * static_cast<double>(asked % 9));
				break;
			case 2:
				if (asked % 8 == 2) {
					playback.call_virtual("_stop");
				}
				break;
			default:
				break;
		}
		asked++;
	}
	audio.join();

	EXPECT_TRUE(position_in_range);
	EXPECT_GT(mixed.load(), 0);
	EXPECT_GT(asked, 0);
	EXPECT_EQ(output::take_printerr(), std::vector<std::string>());
}

} // namespace
