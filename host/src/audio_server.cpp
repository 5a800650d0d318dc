// Models the AudioServer: the mix rate and speed scale the resampler reads, the list of started playbacks with its
// graveyard, its update and its drop at shutdown, the audio thread at quit, and _mix_step over a player's playbacks:
// servers/audio_server.cpp, servers/audio/audio_driver_dummy.cpp, core/templates/safe_list.h, main/main.cpp.
#include "internal.h"

#include "corvane_host/player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane_host {
namespace internal {

// AudioServer::get_mix_rate and get_playback_speed_scale.
static std::atomic<float> mix_rate{ 44100.0f };
static std::atomic<float> playback_speed_scale{ 1.0f };

// The audio driver as the AudioServer singleton tells of it (AudioDriver::get_time_since_last_mix, get_time_to_next_mix,
// lock): the audio thread at quit holds the driver's lock through each mix and marks when it began; one mix is one step.
static std::mutex driver_mutex;
static std::atomic<int64_t> last_mix_began_us{ 0 };

static int64_t now_us() {
	return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void audio_server_setup() {
	mix_rate = 44100.0f;
	playback_speed_scale = 1.0f;
	last_mix_began_us = now_us();
}

// AudioServer::playback_list: each node holds a Ref to its playback. A node leaves the list only in a mix step of the
// audio thread (_mix_step: the one that fades it out or sees it end), and then waits in the list's graveyard for the
// next main-loop update (AudioServer::update) or the server's destructor (SafeList::maybe_cleanup), which drop the Ref.
// At quit the audio thread stops (AudioServer::finish) before that destructor: a node it did not mix again since its
// player stopped it or went is never dropped, and the engine reports its playback leaked (main/main.cpp,
// Main::cleanup).
struct ListNode {
	HostObject *playback;
	// Its player went (AudioStreamPlayerInternal's NOTIFICATION_PREDELETE stopped it): only the audio thread mixes it.
	bool orphan = false;
	// Taken off the list by a mix step: in the graveyard.
	bool erased = false;
};
static std::mutex playback_list_mutex;
static std::vector<ListNode> playback_list;

void audio_server_start_playback(HostObject *p_playback) {
	std::lock_guard<std::mutex> lock(playback_list_mutex);
	for (const ListNode &node : playback_list) {
		if (node.playback == p_playback) {
			return;
		}
	}
	ref_reference(p_playback);
	playback_list.push_back(ListNode{ p_playback });
}

template <typename Change>
static void change_node(HostObject *p_playback, Change p_change) {
	std::lock_guard<std::mutex> lock(playback_list_mutex);
	for (ListNode &node : playback_list) {
		if (node.playback == p_playback) {
			p_change(node);
		}
	}
}

void audio_server_erase_playback(HostObject *p_playback) {
	change_node(p_playback, [](ListNode &r_node) { r_node.erased = true; });
}

void audio_server_orphan_playback(HostObject *p_playback) {
	change_node(p_playback, [](ListNode &r_node) { r_node.orphan = true; });
}

// Drops the graveyard, outside the lock: a playback's destructor may call back into the engine.
static void drop_erased() {
	std::vector<HostObject *> dropped;
	{
		std::lock_guard<std::mutex> lock(playback_list_mutex);
		for (auto it = playback_list.begin(); it != playback_list.end();) {
			if (it->erased) {
				dropped.push_back(it->playback);
				it = playback_list.erase(it);
			} else {
				++it;
			}
		}
	}
	for (HostObject *playback : dropped) {
		ref_release(playback);
	}
}

// The audio thread's step over the nodes whose player went: each is mixed once more, fading out, and leaves the list.
static void mix_orphans() {
	std::vector<Object> fading;
	{
		std::lock_guard<std::mutex> lock(playback_list_mutex);
		for (const ListNode &node : playback_list) {
			if (node.orphan && !node.erased) {
				fading.push_back(Object(node.playback));
			}
		}
	}
	std::vector<AudioFrame> scratch(Player::BLOCK);
	for (const Object &playback : fading) {
		audio_server::mix(playback, scratch.data(), 1.0f, Player::BLOCK);
		audio_server_erase_playback(reinterpret_cast<HostObject *>(playback.ptr()));
	}
}

static double time_since_last_mix() {
	std::lock_guard<std::mutex> lock(driver_mutex);
	return double(now_us() - last_mix_began_us.load()) / 1e6;
}

static HostObject *server_object = nullptr;

HostObject *audio_server_singleton() {
	return server_object;
}

static void ret_double(void *r_ret, double p_value) {
	*reinterpret_cast<double *>(r_ret) = p_value;
}

void declare_audio_server_class() {
	ClassInfo &server = declare_engine_class("AudioServer", "Object", nullptr);
	declare_engine_method(server, "get_mix_rate", 1740695150u, {}, GDEXTENSION_VARIANT_TYPE_FLOAT, {}, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *, const void *const *, void *r_ret) { ret_double(r_ret, mix_rate.load()); });
	declare_engine_method(server, "get_time_since_last_mix", 1740695150u, {}, GDEXTENSION_VARIANT_TYPE_FLOAT, {}, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *, const void *const *, void *r_ret) { ret_double(r_ret, time_since_last_mix()); });
	declare_engine_method(server, "get_time_to_next_mix", 1740695150u, {}, GDEXTENSION_VARIANT_TYPE_FLOAT, {}, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *, const void *const *, void *r_ret) { ret_double(r_ret, Player::BLOCK / double(mix_rate.load()) - time_since_last_mix()); });
	declare_engine_method(server, "lock", 3218959716u, {}, GDEXTENSION_VARIANT_TYPE_NIL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *, void *) { driver_mutex.lock(); });
	declare_engine_method(server, "unlock", 3218959716u, {}, GDEXTENSION_VARIANT_TYPE_NIL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *, void *) { driver_mutex.unlock(); });
	server_object = new HostObject(find_class_info("AudioServer"));
	mark_persistent(server_object);
}

// The Dummy driver's thread as Main::cleanup leaves it running: from the main loop's end to AudioServer::finish.
// Its first mix comes a while after the cleanup began (the driver mixes in bursts far apart), then one every few ms.
static std::mutex audio_thread_mutex;
static std::condition_variable audio_thread_stop;
static bool audio_thread_stopping = false;
// On the heap: an Engine a test keeps until the process ends outlives this file's statics.
static std::thread *audio_thread = nullptr;

void audio_thread_start(std::chrono::milliseconds p_first_mix) {
	if (audio_thread) {
		return;
	}
	audio_thread_stopping = false;
	// The driver has mixed all along until now, as the engine's does in a running game.
	last_mix_began_us = now_us();
	audio_thread = new std::thread([p_first_mix]() {
		std::unique_lock<std::mutex> lock(audio_thread_mutex);
		std::chrono::milliseconds wait = p_first_mix;
		while (!audio_thread_stop.wait_for(lock, wait, []() { return audio_thread_stopping; })) {
			lock.unlock();
			{
				std::lock_guard<std::mutex> driver_lock(driver_mutex);
				last_mix_began_us = now_us();
				mix_orphans();
			}
			lock.lock();
			wait = std::chrono::milliseconds(5);
		}
	});
}

void audio_server_finish() {
	if (audio_thread) {
		{
			std::lock_guard<std::mutex> lock(audio_thread_mutex);
			audio_thread_stopping = true;
		}
		audio_thread_stop.notify_all();
		audio_thread->join();
		delete audio_thread;
		audio_thread = nullptr;
	}
	drop_erased();
	// What is left is the engine's leak: its references stay, and ObjectDB reports the playbacks.
	std::lock_guard<std::mutex> lock(playback_list_mutex);
	playback_list.clear();
}

} // namespace internal

namespace audio_server {

void set_mix_rate(float p_rate) {
	internal::mix_rate = p_rate;
}

float get_mix_rate() {
	return internal::mix_rate;
}

void set_playback_speed_scale(float p_scale) {
	internal::playback_speed_scale = p_scale;
}

float get_playback_speed_scale() {
	return internal::playback_speed_scale;
}

void mix_step() {
	internal::mix_orphans();
}

void update() {
	internal::drop_erased();
}

} // namespace audio_server

// AudioServer::_mix_step for this player's nodes: each is mixed for the whole block; one that reports fewer
// frames has the rest faded by 0.94 a frame and is done; one fading out has its volume ramped to 0 over the
// block. Done nodes leave the list, and the server's reference goes with them. The 64-frame lookahead, which
// only delays the output, is left out.
Player::Block Player::mix_block(int p_frames) {
	Block block;
	block.frames.assign(p_frames > 0 ? size_t(p_frames) : 0, AudioFrame());
	if (p_frames <= 0) {
		return block;
	}
	scratch.resize(size_t(p_frames));
	for (Node &node : server_list) {
		const bool fading_out = node.state == Node::FADE_OUT_TO_DELETION;
		const int mixed = audio_server::mix(node.playback, scratch.data(), pitch_scale, p_frames);
		block.mixed = mixed;
		if (mixed != p_frames) {
			float coefficient = 1.0f;
			for (int i = mixed > 0 ? mixed : 0; i < p_frames; i++) {
				coefficient *= 0.94f;
				scratch[i].left *= coefficient;
				scratch[i].right *= coefficient;
			}
			node.state = Node::AWAITING_DELETION;
		}
		// _mix_step_for_channel: from the volume the last mix ended on (none: the full one) to this one.
		const float volume = fading_out ? 0.0f : 1.0f;
		const float previous = node.previous_volume < 0.0f ? volume : node.previous_volume;
		for (int i = 0; i < p_frames; i++) {
			const float lerp = float(i) / float(p_frames);
			const float v = volume * lerp + (1.0f - lerp) * previous;
			block.frames[i].left += v * scratch[i].left;
			block.frames[i].right += v * scratch[i].right;
		}
		node.previous_volume = volume;
	}
	std::vector<Node> kept;
	for (Node &node : server_list) {
		if (node.state == Node::PLAYING) {
			kept.push_back(std::move(node));
		} else {
			internal::audio_server_erase_playback(reinterpret_cast<internal::HostObject *>(node.playback.ptr()));
		}
	}
	server_list.swap(kept);
	return block;
}

std::vector<AudioFrame> Player::mix(int p_frames) {
	Block block = mix_block(p_frames);
	block.frames.resize(block.mixed > 0 ? size_t(block.mixed) : 0);
	return std::move(block.frames);
}

int Player::mix(AudioFrame *p_buffer, int p_frames) {
	const Block block = mix_block(p_frames);
	std::copy(block.frames.begin(), block.frames.end(), p_buffer);
	return block.mixed > 0 ? block.mixed : 0;
}

} // namespace corvane_host
