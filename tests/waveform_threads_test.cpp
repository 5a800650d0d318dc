// The inspector preview's peaks thread stopped while it decodes: cancel() from several threads at
// once (the preview closing as the waveform's last reference goes elsewhere) and the waveform
// freed mid-decode. Two joins of one std::thread at once end the process or hang it.
// Built into the ThreadSanitizer test target as well.

#include "support/formats.h"
#include "support/watchdog.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using corvane_host::Engine;
using corvane_host::EngineOptions;
using corvane_host::Object;
namespace output = corvane_host::output;

namespace {

class WaveformThreadsTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	EngineOptions engine_options() const override {
		EngineOptions options;
		options.run = corvane_host::Run::EDITOR;
		return options;
	}
};

TEST_P(WaveformThreadsTest, CancelledFromSeveralThreadsAtOnceAndFreedWhileDecoding) {
	const Watchdog watchdog;
	// Long enough that the decode is still going when the threads get to it.
	const Object stream = make_stream(GetParam().stream_class, GetParam().make(static_cast<size_t>(GetParam().rate * 10), 2));
	for (int round = 0; round < 10; round++) {
		SCOPED_TRACE(round);
		{
			Object waveform = Object::create("CorvaneWaveform");
			ASSERT_TRUE(waveform.call("start", stream).as_bool());
			std::atomic<int> ready{ 0 };
			std::vector<std::thread> cancellers;
			for (int t = 0; t < 4; t++) {
				cancellers.emplace_back([&] {
					ready++;
					while (ready < 4) {
					}
					waveform.call("cancel");
				});
			}
			for (std::thread &canceller : cancellers) {
				canceller.join();
			}
			EXPECT_TRUE(waveform.call("is_cancelled").as_bool());
		}
		// Freed with the thread still decoding: the last reference goes, and the thread with it.
		Object waveform = Object::create("CorvaneWaveform");
		ASSERT_TRUE(waveform.call("start", stream).as_bool());
	}
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveformThreadsTest, ::testing::ValuesIn(formats()), format_test_name);

} // namespace
