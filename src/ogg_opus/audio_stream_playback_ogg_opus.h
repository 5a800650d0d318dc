#pragma once

#include "audio_stream_ogg_opus.h"
#include "common/beat_loop.h"
#include "common/last_mix.h"
#include "common/looping_parameter.h"
#include "common/printed_faults.h"

#include <godot_cpp/classes/audio_frame.hpp>
#include <godot_cpp/classes/audio_stream_playback_resampled.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <memory>
#include <mutex>

struct OggOpusFile;

namespace godot {

class AudioStreamPlaybackOggOpus : public AudioStreamPlaybackResampled {
	GDCLASS(AudioStreamPlaybackOggOpus, AudioStreamPlaybackResampled)

	Ref<AudioStreamOggOpus> stream;
	PackedByteArray data;
	// Of data, taken with it.
	double length = 0.0;
	OggOpusFile *decoder = nullptr;
	// The stream's decoded audio when it had some at set_stream: read in place of a decoder.
	std::shared_ptr<const DecodedAudio> decoded;
	int64_t decoded_position = 0;
	bool playing = false;
	// Sought to the end, where opusfile cannot seek: the next read ends the data.
	bool at_end = false;
	int32_t loop_count = 0;
	LoopingParameter looping;
	LoopFade loop_fade;
	// Of every decoder this playback opens, whatever data it plays.
	PrintedFaults printed_faults;
	// The audio thread mixes while the main thread asks the position and scripts seek or stop
	// from theirs; the decoder is not safe against that.
	mutable std::mutex mutex;
	LastMix last_mix;

	// Callers hold the mutex.
	bool open_decoder();
	int64_t position_locked() const;
	void close_decoder();
	// To p_position clamped to 0..length. False, its line printed, when opusfile refuses: the
	// decoder is then wherever opusfile left it.
	bool seek_locked(double p_position);
	// Lands on p_sample with libopus's state as a straight decode has it there. False when
	// opusfile refuses the seek or the decode before p_sample.
	bool seek_converged_locked(int64_t p_sample);
	int32_t decode_locked(AudioFrame *p_dst_buffer, int32_t p_frame_count);
	// Up to p_frames frames at the decoder's position: the count, 0 at the end of the data, -1
	// after a decode error (its line printed).
	int32_t read_locked(AudioFrame *p_dst, int32_t p_frames);

protected:
	static void _bind_methods();

public:
	void set_stream(const Ref<AudioStreamOggOpus> &p_stream);

	void _start(double p_from_pos) override;
	void _stop() override;
	bool _is_playing() const override;
	int32_t _get_loop_count() const override;
	double _get_playback_position() const override;
	void _seek(double p_position) override;
	void _tag_used_streams() override;
	int32_t _mix_resampled(AudioFrame *p_dst_buffer, int32_t p_frame_count) override;
	float _get_stream_sampling_rate() const override;
	void _set_parameter(const StringName &p_name, const Variant &p_value) override;
	Variant _get_parameter(const StringName &p_name) const override;

	~AudioStreamPlaybackOggOpus();
};

} // namespace godot
