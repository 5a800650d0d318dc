// A decompressed stream's data and mode changed on the main thread while the audio thread mixes a
// playback of it: the playback plays on, exactly, the audio it started with. Built into the
// ThreadSanitizer test target as well, where any unguarded access fails the run.

#include "support/formats.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Value;
namespace output = corvane_host::output;

namespace {

class LoadModeThreadsTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {};

TEST_P(LoadModeThreadsTest, DataAndModeChangeWhileAnotherThreadMixes) {
	const Watchdog watchdog;
	const std::vector<uint8_t> first = GetParam().make(static_cast<size_t>(GetParam().rate / 2), 2);
	const std::vector<uint8_t> second = GetParam().other();
	Object stream = make_stream(GetParam().stream_class, first);
	// Once through, as a straight decode: what every pass of the looping playback must give.
	Frames pass;
	{
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		playback.call_virtual("_seek", 0.0);
		pass = mix_to_end(playback, 4096);
	}
	ASSERT_FALSE(pass.empty());
	stream.call("set_load_mode", 1);
	stream.call("set_loop", true);
	const Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	playback.call_virtual("_seek", 0.0);

	std::atomic<bool> mixing{ true };
	std::atomic<int64_t> changes{ 0 };
	std::vector<AudioFrame> got;
	std::thread audio([&] {
		std::vector<AudioFrame> buffer(512);
		// Until the other thread has made a round of its changes while this one mixed.
		for (int block = 0; block < 400 || changes < 8; block++) {
			const int64_t written = playback.call_virtual("_mix_resampled", Value::pointer(buffer.data()), 512).as_int();
			got.insert(got.end(), buffer.begin(), buffer.begin() + (written > 0 ? written : 0));
			if (written != 512) {
				break;
			}
		}
		mixing = false;
	});

	while (mixing) {
		switch (changes.load() % 4) {
			case 0:
				stream.call("set_data", second);
				break;
			case 1:
				stream.call("set_load_mode", 0);
				break;
			case 2:
				stream.call("set_data", first);
				break;
			default:
				stream.call("set_load_mode", 1);
				break;
		}
		// And a voice of the stream as it stands, started and mixed on this thread.
		Object voice = make_playback(stream);
		voice.call_virtual("_start", 0.0);
		mix(voice, 256);
		changes++;
	}
	audio.join();

	EXPECT_GT(changes.load(), 0);
	ASSERT_GT(got.size(), pass.size());
	size_t differing = 0;
	for (size_t i = 0; i < got.size(); i++) {
		const AudioFrame &want = pass[i % pass.size()];
		differing += got[i].left != want.left || got[i].right != want.right;
	}
	EXPECT_EQ(differing, 0u);
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadModeThreadsTest, ::testing::ValuesIn(formats()), format_test_name);

} // namespace
