// An engine audio player over one stream, the way AudioStreamPlayer and the AudioServer drive a
// playback (scene/audio/audio_stream_player.cpp, servers/audio_server.cpp): the playback comes
// from the stream's _instantiate_playback, is started, stopped, sought and asked through the
// playback's virtuals, and is mixed through the engine's AudioStreamPlaybackResampled::mix
// (servers/audio/audio_stream.cpp), which pulls _mix_resampled at _get_stream_sampling_rate and
// converts to the mix rate with its cubic interpolation.
//
//   corvane_host::Player player(stream);
//   player.play(0.0);
//   std::vector<corvane_host::AudioFrame> frames = player.mix(44100); // one second at 44100 Hz
#pragma once

#include "audio_frame.h"
#include "object.h"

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

// How many times the library called begin_resample on the playback object.
int begin_resample_count(const Object &p_playback);

} // namespace audio_server

class Player {
public:
	// AudioStream::instantiate_playback on the stream (its _instantiate_playback override).
	explicit Player(const Object &p_stream);

	const Object &stream() const { return stream_object; }
	// Null when the stream gave none (then every call below does nothing or answers 0).
	const Object &playback() const { return playback_object; }

	// AudioStreamPlayback::start, stop, seek, is_playing, get_playback_position, get_loop_count
	// on the one playback; play() after stop() restarts the same playback.
	void play(double p_from_position = 0.0);
	void stop();
	void seek(double p_position);
	bool is_playing() const;
	double get_playback_position() const;
	int get_loop_count() const;

	// The player's pitch scale, passed to mix as its rate scale (1.0 by default).
	void set_pitch_scale(float p_scale) { pitch_scale = p_scale; }
	float get_pitch_scale() const { return pitch_scale; }

	// One mix of p_frames frames at the mix rate. The vector holds the frames the resampler
	// reported (as AudioStreamPlayback::mix_audio does): fewer than p_frames once the stream's
	// audio has ended.
	std::vector<AudioFrame> mix(int p_frames);
	// The same into a caller's buffer of p_frames frames; returns the reported count.
	int mix(AudioFrame *p_buffer, int p_frames);

private:
	Object stream_object;
	Object playback_object;
	float pitch_scale = 1.0f;
};

} // namespace corvane_host
