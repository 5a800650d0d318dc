#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace godot {

// At quit the engine frees a playback that a player stopped, or that went with its player, only
// once its audio thread has mixed it again: AudioServer::_mix_step takes it off the server's list
// and the server's destructor frees it. Main::cleanup stops that thread soon after the scene level
// goes, and a playback it did not reach by then is never freed, nor the stream it holds: the
// engine reports both as leaked at exit (its own Ogg Vorbis stream too). Each playback of this
// library carries one of these, so that leaving the scene level can wait for that mix.
class LastMix {
	std::atomic<uint64_t> mixes{ 0 };
	std::atomic<bool> playing{ false };
	// Started and not mixed since: the server mixes a playback it started even with nothing to play.
	std::atomic<bool> unmixed_start{ false };

	friend void wait_for_last_mixes(std::chrono::milliseconds p_limit);

public:
	LastMix();
	~LastMix();
	LastMix(const LastMix &) = delete;
	LastMix &operator=(const LastMix &) = delete;

	// From every _mix_resampled, on the audio thread. A mix that ends the playback returns fewer
	// frames than asked, and the server takes the playback off its list in that same step.
	void mixed(bool p_playing);
	void started(bool p_playing);
	void stopped() { playing.store(false, std::memory_order_relaxed); }
};

// Waits until the audio thread has mixed again every playback that plays, or was started and not
// mixed since, or has run a whole server step since the wait began (a playback it did not mix then
// is on none of its lists), or until p_limit has passed or the driver has been silent that long,
// should that thread not mix at all.
void wait_for_last_mixes(std::chrono::milliseconds p_limit);

} // namespace godot
