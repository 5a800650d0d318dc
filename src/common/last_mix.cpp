#include "last_mix.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace godot {

static std::mutex live_mutex;
static std::vector<LastMix *> live;

// A playback mixed this recently is taken to be on a list the audio thread still mixes. The
// engine's Dummy driver, the one a headless run has, mixes in bursts about 93 ms apart.
static constexpr std::chrono::milliseconds RECENT{ 250 };

static int64_t now_ns() {
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LastMix::LastMix() {
	std::lock_guard<std::mutex> lock(live_mutex);
	live.push_back(this);
}

LastMix::~LastMix() {
	std::lock_guard<std::mutex> lock(live_mutex);
	live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void LastMix::mixed(bool p_playing) {
	playing.store(p_playing, std::memory_order_relaxed);
	mixed_at.store(now_ns(), std::memory_order_relaxed);
	mixes.fetch_add(1, std::memory_order_release);
}

void wait_for_last_mixes(std::chrono::milliseconds p_limit) {
	struct Waiting {
		const LastMix *mix;
		uint64_t mixes;
	};
	std::vector<Waiting> waiting;
	const int64_t start = now_ns();
	{
		std::lock_guard<std::mutex> lock(live_mutex);
		for (const LastMix *mix : live) {
			const bool recent = start - mix->mixed_at.load(std::memory_order_relaxed) < std::chrono::nanoseconds(RECENT).count();
			if (mix->playing.load(std::memory_order_relaxed) || (mix->mixes.load() > 0 && recent)) {
				waiting.push_back({ mix, mix->mixes.load(std::memory_order_acquire) });
			}
		}
	}
	const int64_t deadline = start + std::chrono::nanoseconds(p_limit).count();
	while (!waiting.empty() && now_ns() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		std::lock_guard<std::mutex> lock(live_mutex);
		// Done with a playback once it is mixed again or freed. The thread finishes the step it is
		// in before the engine's join returns, so the server's list is clean of it by then.
		waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting &p_waiting) {
			return std::find(live.begin(), live.end(), p_waiting.mix) == live.end() ||
					p_waiting.mix->mixes.load(std::memory_order_acquire) != p_waiting.mixes;
		}),
				waiting.end());
	}
}

} // namespace godot
