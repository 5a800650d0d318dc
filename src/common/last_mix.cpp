#include "last_mix.h"

#include <godot_cpp/classes/audio_server.hpp>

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

// AudioServer's buffer_size, the frames of one _mix_step: the engine has it fixed.
static constexpr double SERVER_STEP_FRAMES = 512.0;

// Counts the audio driver's mixes (each one call into the server, of one or more steps) that began
// after it was made, from the server's time since the last one.
class DriverMixes {
	const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
	double last_began = 0.0;
	int began = 0;
	int needed = 0;

public:
	// True once the driver has begun enough mixes since the start that one server step surely ran
	// in full after it; the caller then waits out the last of them with the driver's lock.
	bool enough(AudioServer *p_server) {
		const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		const double since = p_server->get_time_since_last_mix();
		const double began_at = elapsed - since;
		if (began_at <= last_began + 0.0002) {
			return false;
		}
		last_began = began_at;
		began++;
		if (needed == 0) {
			// A mix shorter than a step need not run one: the server steps when its block runs out.
			const double mix_seconds = since + p_server->get_time_to_next_mix();
			const double step_seconds = SERVER_STEP_FRAMES / std::max(1.0f, p_server->get_mix_rate());
			needed = mix_seconds > 0.0 ? 1 + static_cast<int>(std::min(64.0, step_seconds / mix_seconds)) : 2;
		}
		return began >= needed;
	}
};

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
	if (waiting.empty()) {
		return;
	}
	DriverMixes driver;
	const double limit_seconds = std::chrono::duration<double>(p_limit).count();
	const auto deadline = std::chrono::steady_clock::now() + p_limit;
	while (std::chrono::steady_clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		{
			std::lock_guard<std::mutex> lock(live_mutex);
			// Done with a playback once it is mixed again or freed. The thread finishes the step
			// it is in before the engine's join returns, so the server's list is clean of it then.
			waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](const Waiting &p_waiting) {
				return std::find(live.begin(), live.end(), p_waiting.mix) == live.end() ||
						p_waiting.mix->mixes.load(std::memory_order_acquire) != p_waiting.mixes;
			}),
					waiting.end());
			if (waiting.empty()) {
				return;
			}
		}
		// What is still waiting is off the server's list already (a step took it off before the
		// wait began) or on no list: once a whole step ran, nothing of it can be left there.
		AudioServer *server = AudioServer::get_singleton();
		if (!server) {
			return;
		}
		// A driver silent for the whole limit has stopped: its thread ended or its device went.
		if (server->get_time_since_last_mix() > limit_seconds) {
			return;
		}
		if (driver.enough(server)) {
			server->lock();
			server->unlock();
			return;
		}
	}
}

} // namespace godot
