/*
 * Declares an engine audio stream that keeps Ogg Opus bytes in memory beside the length and
 * channel count read from them. The playback class is a friend and takes these fields directly,
 * without the getters.
 */
#pragma once

#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/classes/audio_stream_playback.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <atomic>
#include <cstdint>

namespace godot {

class AudioStreamOggOpus : public AudioStream {
	GDCLASS(AudioStreamOggOpus, AudioStream)

	friend class AudioStreamPlaybackOggOpus;

	// opusfile reads these bytes in place, so playbacks hold their own reference to the array
	// while a decoder is open.
	PackedByteArray data;
	// Playbacks read these on the audio thread while scripts may write them.
	std::atomic<double> length{ 0.0 };
	// Stays 0 until data opens, which is_valid relies on.
	int32_t channel_count = 0;
	std::atomic<bool> loop{ false };
	std::atomic<double> loop_offset{ 0.0 };

protected:
	static void _bind_methods();

public:
	void set_data(const PackedByteArray &p_data);
	PackedByteArray get_data() const;
	bool is_valid() const;
	int32_t get_channel_count() const;

	void set_loop(bool p_enabled);
	bool has_loop() const;
	void set_loop_offset(double p_seconds);
	double get_loop_offset() const;

	Ref<AudioStreamPlayback> _instantiate_playback() const override;
	String _get_stream_name() const override;
	double _get_length() const override;
	bool _is_monophonic() const override;
	double _get_bpm() const override;
	int32_t _get_beat_count() const override;
};

} // namespace godot
