// An engine audio player over one stream, the way AudioStreamPlayer and the AudioServer drive its
// playbacks (scene/audio/audio_stream_player.cpp, scene/audio/audio_stream_player_internal.cpp,
// servers/audio_server.cpp): each playback comes from the stream's _instantiate_playback, is
// started, stopped and asked through the playback's virtuals, and is mixed through the engine's
// AudioStreamPlaybackResampled::mix (servers/audio/audio_stream.cpp), which pulls _mix_resampled
// at _get_stream_sampling_rate and converts to the mix rate with its cubic interpolation.
//
//   corvane_host::Player player(stream);
//   player.play(0.0f);
//   std::vector<corvane_host::AudioFrame> frames = player.mix(44100); // one second at 44100 Hz
#pragma once

#include "audio_frame.h"
#include "class_db.h"
#include "object.h"

#include <string>
#include <vector>

namespace corvane_host {

namespace audio_server {

// AudioServer::get_mix_rate and get_playback_speed_scale as the resampler reads them on every
// mix. Each new Engine starts at 44100 Hz and 1.0.
void set_mix_rate(float p_rate);
float get_mix_rate();
void set_playback_speed_scale(float p_scale);
float get_playback_speed_scale();

// AudioStreamPlaybackResampled::mix on a playback object whose class derives from
// AudioStreamPlaybackResampled: writes p_frames frames at the mix rate into p_buffer and returns
// how many of them came from the stream (fewer once the stream has stopped delivering; the rest
// are what the resampler made of its silence).
int mix(const Object &p_playback, AudioFrame *p_buffer, float p_rate_scale, int p_frames);

// AudioStreamPlaybackResampled::_mix_internal, as the resampler calls it on the audio thread: the
// playback's _mix_resampled override, looked up once per playback and then called with the raw
// ptrcall arguments (no Value conversion, no allocation). Returns the frames it wrote.
int mix_resampled(const Object &p_playback, AudioFrame *p_buffer, int p_frames);

// AudioServer::update, once per main-loop iteration: drops the playbacks a mix step took off the
// server's list (its graveyard, SafeList::maybe_cleanup). A Player's mix_block takes off the ones it
// faded out or saw end; mix_step, the audio thread's, takes off those whose Player went. At quit the
// stand-in runs that thread as Main::cleanup does, from the main loop's end until the AudioServer
// goes, its first mix 20 ms after the cleanup began: the server then drops what a mix step took off,
// and what is still on the list leaks, as in the engine, which reports it.
void mix_step();
void update();

// How many times the library called begin_resample on the playback object.
int begin_resample_count(const Object &p_playback);

} // namespace audio_server

// AudioStreamPlayer with the AudioServer behind it. Every play() instantiates a new playback and
// starts it through AudioServer::start_playback_stream, which takes the start position as a float;
// seek() is a stop and a play() from there; stop() leaves a playing playback on the server's list
// for one more, fading, mix and then drops it. The server mixes each playback on its list one
// block at a time (mix_block), fades out what follows the frames a playback reported once it ends,
// and drops it after that block.
class Player {
public:
	// AudioServer's block: buffer_size in servers/audio_server.cpp.
	static constexpr int BLOCK = 512;

	// AudioStreamPlayerInternal::set_stream: the stream's playback parameters at their defaults.
	explicit Player(const Object &p_stream);
	// As the node's NOTIFICATION_PREDELETE: its playbacks stay on the server's list, to be faded out
	// and taken off by the audio thread's next mix (audio_server::mix_step).
	~Player();
	Player(const Player &) = delete;
	Player &operator=(const Player &) = delete;

	// The playback parameters the stream lists (its _get_parameter_list), as the player's
	// properties "parameters/<name>": set() keeps the value and hands it to the playback's
	// _set_parameter (every new playback gets every value, nil included, before it starts); get()
	// answers the kept value.
	// Both return false for a name the stream does not list.
	bool set(const std::string &p_property, const Value &p_value);
	bool get(const std::string &p_property, Value &r_value) const;
	// The player's property list entries for them; storage is dropped while a value is its default.
	std::vector<PropertyRecord> parameter_properties() const;

	const Object &stream() const { return stream_object; }
	// The most recently started playback (AudioStreamPlayer::get_stream_playback): null before the
	// first play(), after stop(), and when the stream gave none.
	const Object &playback() const { return current; }

	void play(float p_from_position = 0.0f);
	void stop();
	void seek(float p_position);
	// Whether the current playback is on the server's list and playing there.
	bool is_playing() const;
	double get_playback_position() const;
	// The current playback's loop count (0 without one); the engine's player has no such call.
	int get_loop_count() const;

	// The player's pitch scale, passed to mix as its rate scale (1.0 by default).
	void set_pitch_scale(float p_scale) { pitch_scale = p_scale; }
	float get_pitch_scale() const { return pitch_scale; }

	// One server mix of p_frames frames (the engine's is BLOCK) over every playback of this player
	// on the server's list, summed as the server plays them: frames holds the whole block,
	// mixed how many frames the last of them reported (AudioStreamPlayback::mix).
	struct Block {
		std::vector<AudioFrame> frames;
		int mixed = 0;
	};
	Block mix_block(int p_frames = BLOCK);

	// mix_block's frames cut to the reported count: fewer than p_frames once the audio has ended.
	std::vector<AudioFrame> mix(int p_frames);
	// The same into a caller's buffer of p_frames frames (all of them written); returns the count.
	int mix(AudioFrame *p_buffer, int p_frames);

private:
	// AudioServer::AudioStreamPlaybackListNode.
	struct Node {
		enum State {
			PLAYING,
			FADE_OUT_TO_DELETION,
			AWAITING_DELETION,
		};
		Object playback;
		State state = PLAYING;
		// The volume the last mix ended on; none before the first.
		float previous_volume = -1.0f;
	};
	struct Parameter {
		std::string key; // "parameters/" + path
		std::string path;
		Value value;
	};
	// AudioStream::get_parameter_list: each Dictionary through PropertyInfo::from_dict, with its default.
	std::vector<std::pair<PropertyRecord, Value>> stream_parameters() const;
	std::vector<Parameter> parameters;

	Object stream_object;
	Object current;
	std::vector<Node> server_list;
	std::vector<AudioFrame> scratch;
	float pitch_scale = 1.0f;

	Node *find(const Object &p_playback);
	const Node *find(const Object &p_playback) const;
};

} // namespace corvane_host
