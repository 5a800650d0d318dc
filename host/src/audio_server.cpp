// Models the AudioServer: the mix rate and speed scale the resampler reads, the list of started playbacks with its update
// and its drop at shutdown, and _mix_step over a player's playbacks: servers/audio_server.cpp, main/main.cpp.
#include "internal.h"

#include "corvane_host/player.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace corvane_host {
namespace internal {

// AudioServer::get_mix_rate and get_playback_speed_scale.
static std::atomic<float> mix_rate{ 44100.0f };
static std::atomic<float> playback_speed_scale{ 1.0f };

void audio_server_setup() {
	mix_rate = 44100.0f;
	playback_speed_scale = 1.0f;
}

// AudioServer::playback_list: each node holds a Ref to its playback. A playback that stopped or ended waits there
// for the next main-loop update (AudioServer::update); whatever is left goes with the server, after the extensions
// have left the servers level and before they leave the core level (main/main.cpp, Main::cleanup).
static std::mutex playback_list_mutex;
static std::vector<HostObject *> playback_list;

void audio_server_start_playback(HostObject *p_playback) {
	std::lock_guard<std::mutex> lock(playback_list_mutex);
	if (std::find(playback_list.begin(), playback_list.end(), p_playback) == playback_list.end()) {
		ref_reference(p_playback);
		playback_list.push_back(p_playback);
	}
}

// Drops what the predicate picks, outside the lock: a playback's destructor may call back into the engine.
template <typename Pick>
static void drop_playbacks(Pick p_pick) {
	std::vector<HostObject *> dropped;
	{
		std::lock_guard<std::mutex> lock(playback_list_mutex);
		for (auto it = playback_list.begin(); it != playback_list.end();) {
			if (p_pick(*it)) {
				dropped.push_back(*it);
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

void audio_server_finish() {
	drop_playbacks([](HostObject *) { return true; });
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

// A playback no player holds any more (the node faded it out) or that no longer plays.
void update() {
	internal::drop_playbacks([](internal::HostObject *p_playback) {
		return p_playback->refcount.load() <= 1 || !internal::call_virtual(p_playback, "_is_playing", {}).as_bool();
	});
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
