#pragma once

#include "audio_stream_flac.h"
#include "common/beat_loop.h"
#include "common/last_mix.h"
#include "common/looping_parameter.h"
#include "common/printed_faults.h"
#include "flac_memory_reader.h"

#include <godot_cpp/classes/audio_frame.hpp>
#include <godot_cpp/classes/audio_stream_playback_resampled.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace godot {

// Leaves new elements uninitialised: the write callback overwrites every frame it adds, so zeroing
// them first would be wasted work on the audio thread.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
	template <typename U>
	struct rebind {
		using other = UninitializedAllocator<U>;
	};
	template <typename U>
	void construct(U *p_ptr) noexcept {
		::new (static_cast<void *>(p_ptr)) U;
	}
	template <typename U, typename... Args>
	void construct(U *p_ptr, Args &&...p_args) {
		::new (static_cast<void *>(p_ptr)) U(std::forward<Args>(p_args)...);
	}
};

class AudioStreamPlaybackFLAC : public AudioStreamPlaybackResampled {
	GDCLASS(AudioStreamPlaybackFLAC, AudioStreamPlaybackResampled)

	Ref<AudioStreamFLAC> stream;
	PackedByteArray data;
	// Of data, taken with it.
	int32_t sample_rate = 0;
	double length = 0.0;
	FLAC__StreamDecoder *decoder = nullptr;
	// The stream's decoded audio when it had some at set_stream: read in place of a decoder.
	std::shared_ptr<const DecodedAudio> decoded;
	FLACMemoryReader reader;
	std::vector<AudioFrame, UninitializedAllocator<AudioFrame>> frame_buffer;
	uint64_t frame_buffer_pos = 0;
	uint64_t frame_position = 0;
	bool playing = false;
	// Sought to the end, where libFLAC cannot seek: the next decode ends the data.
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
	void close_decoder();
	// To p_position clamped to 0..length. False without a rate, and, its line printed, when libFLAC
	// refuses: the playback then stays where it stood.
	bool seek_locked(double p_position);
	int32_t decode_locked(AudioFrame *p_dst_buffer, int32_t p_frame_count);
	// Up to p_frames frames from the decoded block, decoding the next one when it is used up: the
	// count, or 0 at the end of the data.
	int32_t read_locked(AudioFrame *p_dst, int32_t p_frames);

	static FLAC__StreamDecoderWriteStatus write_callback(const FLAC__StreamDecoder *p_decoder, const FLAC__Frame *p_frame, const FLAC__int32 *const p_buffer[], void *p_data);
	static void metadata_callback(const FLAC__StreamDecoder *p_decoder, const FLAC__StreamMetadata *p_metadata, void *p_data);
	static void error_callback(const FLAC__StreamDecoder *p_decoder, FLAC__StreamDecoderErrorStatus p_status, void *p_data);

protected:
	static void _bind_methods();

public:
	void set_stream(const Ref<AudioStreamFLAC> &p_stream);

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

	~AudioStreamPlaybackFLAC();
};

} // namespace godot
