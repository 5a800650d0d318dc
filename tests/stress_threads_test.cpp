// The engine's threads at once: two audio threads mix 64 playbacks of one stream while a third
// thread, as the main thread and scripts do, changes the stream's loop settings and data, seeks,
// stops and restarts playbacks, reads their positions and makes and drops new ones. Nothing may
// crash or hang; under ThreadSanitizer nothing may race. Bounded by iterations, not by time.

#include "support/flac_fixture.h"
#include "support/opus_fixture.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace corvane_host;

namespace {

constexpr int kPlaybacks = 64;
constexpr int kMixRounds = 60;
constexpr int kControlSteps = 3000;

struct Format {
	std::string stream_class;
	std::vector<uint8_t> (*long_file)();
	std::vector<uint8_t> (*short_file)();
};

std::vector<uint8_t> opus_file(int64_t p_samples) {
	OpusFixtureOptions options;
	options.channels = 2;
	options.samples = p_samples;
	return make_opus_fixture(options);
}

std::vector<uint8_t> flac_file(size_t p_frames) {
	FlacFixtureOptions options;
	options.blocksize = 1024;
	return make_flac_fixture(options, flac_test_signal(options, p_frames)).bytes;
}

const Format kFormats[] = {
	{ "AudioStreamOggOpus", [] { return opus_file(24000); }, [] { return opus_file(2000); } },
	{ "AudioStreamFLAC", [] { return flac_file(22050); }, [] { return flac_file(2000); } },
};

void PrintTo(const Format &p_format, std::ostream *p_os) {
	*p_os << p_format.stream_class;
}

class StressThreadsTest : public EngineTest, public ::testing::WithParamInterface<Format> {};

TEST_P(StressThreadsTest, MixWhileControlling) {
	Watchdog watchdog(std::chrono::seconds(300));
	const Format &format = GetParam();
	const std::vector<uint8_t> long_file = format.long_file();
	const std::vector<uint8_t> short_file = format.short_file();
	const std::vector<uint8_t> garbage(200, 0x33);

	Object stream = Object::create(format.stream_class);
	stream.call("set_data", long_file);
	stream.call("set_loop", true);
	std::vector<Object> playbacks;
	for (int i = 0; i < kPlaybacks; i++) {
		playbacks.push_back(stream.call_virtual("_instantiate_playback").as_object());
		playbacks.back().call_virtual("_start", 0.0);
	}

	std::atomic<int> bad_counts{ 0 };
	std::atomic<int64_t> frames_mixed{ 0 };
	std::atomic<bool> controller_done{ false };
	// Mixes on until the controller is done, and at least kMixRounds rounds.
	auto mixer = [&](int p_first) {
		std::vector<AudioFrame> frames(1024);
		for (int round = 0; round < kMixRounds || !controller_done; round++) {
			// The audio thread holds references too, while other threads take and drop theirs.
			const Object held = stream;
			for (int i = p_first; i < kPlaybacks; i += 2) {
				const int wanted = 128 + (round * 37 + i * 11) % 896;
				const int64_t written = playbacks[i].call_virtual("_mix_resampled", Value::pointer(frames.data()), wanted).as_int();
				if (written < 0 || written > wanted) {
					bad_counts++;
				}
				frames_mixed += written;
			}
		}
	};

	auto controller = [&] {
		std::mt19937 random(1234);
		auto pick = [&](int p_n) { return static_cast<int>(random() % p_n); };
		for (int step = 0; step < kControlSteps; step++) {
			const Object &playback = playbacks[pick(kPlaybacks)];
			const double length = stream.call_virtual("_get_length").as_float();
			switch (pick(10)) {
				case 0:
					stream.call("set_loop", pick(4) != 0);
					break;
				case 1:
					stream.call("set_loop_offset", length * pick(100) / 90.0);
					break;
				case 2: {
					const int which = pick(8);
					stream.call("set_data", which == 0 ? garbage : which == 1 ? std::vector<uint8_t>()
									: which < 5								  ? short_file
																			  : long_file);
				} break;
				case 3:
				case 4:
					playback.call_virtual("_seek", length * pick(110) / 100.0);
					break;
				case 5:
					playback.call_virtual("_stop");
					break;
				case 6:
					playback.call_virtual("_start", length * pick(100) / 100.0);
					break;
				case 7:
					playback.call_virtual("_get_playback_position");
					playback.call_virtual("_get_loop_count");
					playback.call_virtual("_is_playing");
					break;
				case 8: {
					// A player that starts and is dropped again while the others play.
					Object extra = stream.call_virtual("_instantiate_playback").as_object();
					extra.call_virtual("_start", 0.0);
				} break;
				case 9:
					stream.call("get_data");
					stream.call("is_valid");
					stream.call_virtual("_get_length");
					break;
			}
		}
		controller_done = true;
	};

	std::thread audio_a(mixer, 0);
	std::thread audio_b(mixer, 1);
	std::thread main_thread(controller);
	audio_a.join();
	audio_b.join();
	main_thread.join();

	EXPECT_EQ(bad_counts.load(), 0);
	EXPECT_GT(frames_mixed.load(), 0);
	playbacks.clear();
	// The garbage data prints its lines; what matters here is that nothing else went wrong.
	output::clear_printerr();
}

INSTANTIATE_TEST_SUITE_P(Formats, StressThreadsTest, ::testing::ValuesIn(kFormats),
		[](const ::testing::TestParamInfo<Format> &p_info) { return p_info.param.stream_class; });

} // namespace
