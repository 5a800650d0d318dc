#include "last_mix.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace godot {

static std::mutex live_mutex;
static std::vector<LastMix *> live;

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
	unmixed_start.store(false, std::memory_order_relaxed);
	mixes.fetch_add(1, std::memory_order_release);
}

void LastMix::started(bool p_playing) {
	playing.store(p_playing, std::memory_order_relaxed);
	unmixed_start.store(true, std::memory_order_relaxed);
}

void wait_for_last_mixes(std::chrono::milliseconds p_limit) {
	struct Waiting {
		const LastMix *mix;
		uint64_t mixes;
	};
	std::vector<Waiting> waiting;
	{
		std::lock_guard<std::mutex> lock(live_mutex);
		for (const LastMix *mix : live) {
			if (mix->playing.load(std::memory_order_relaxed) || mix->unmixed_start.load(std::memory_order_relaxed)) {
				waiting.push_back({ mix, mix->mixes.load(std::memory_order_acquire) });
			}
		}
	}
	const auto deadline = std::chrono::steady_clock::now() + p_limit;
	while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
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
