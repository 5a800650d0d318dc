#pragma once

#include "common/printed_faults.h"

#include <godot_cpp/classes/audio_stream.hpp>
#include <godot_cpp/classes/audio_stream_playback.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <atomic>
#include <cstdint>
#include <memory>

namespace godot {

class DecodedAudio;

class AudioStreamFLAC : public AudioStream {
	GDCLASS(AudioStreamFLAC, AudioStream)

	friend class AudioStreamPlaybackFLAC;

	PackedByteArray data;
	// Playbacks read these on the audio thread while scripts may write them.
	std::atomic<double> length{ 0.0 };
	std::atomic<int32_t> sample_rate{ 0 };
	int32_t channel_count = 0;
	int32_t bits_per_sample = 0;
	std::atomic<bool> loop{ false };
	std::atomic<double> loop_offset{ 0.0 };
	// 0.0: the end of the data.
	std::atomic<double> loop_end{ 0.0 };
	std::atomic<double> bpm{ 0.0 };
	std::atomic<int32_t> beat_count{ 0 };
	int32_t bar_beats = 4;
	Dictionary tags;
	int32_t load_mode = 0;
	// The data decoded whole, while load_mode asks for it and it fits; what new playbacks read.
	std::shared_ptr<const DecodedAudio> decoded;
	// Of every decode on load of the data in hand, as the mode goes back and forth.
	PrintedFaults printed_faults;

	void update_decoded();

protected:
	static void _bind_methods();

public:
	enum LoadMode {
		LOAD_MODE_COMPRESSED,
		LOAD_MODE_DECOMPRESSED,
	};

	static Ref<AudioStreamFLAC> load_from_buffer(const PackedByteArray &p_stream_data);
	static Ref<AudioStreamFLAC> load_from_file(const String &p_path);
	// load_from_file, saying why it gave null: the loader's _load returns that.
	static Ref<AudioStreamFLAC> load_file(const String &p_path, Error *r_error);

	void set_data(const PackedByteArray &p_data);
	PackedByteArray get_data() const;
	bool is_valid() const;
	int32_t get_channel_count() const;
	int32_t get_sample_rate() const;
	int32_t get_bits_per_sample() const;

	void set_loop(bool p_enabled);
	bool has_loop() const;
	void set_loop_offset(double p_seconds);
	double get_loop_offset() const;
	void set_loop_end(double p_seconds);
	double get_loop_end() const;
	// Takes the loop points the file's tags name; false, changing nothing, when they name none.
	bool apply_loop_tags();
	void set_bpm(double p_bpm);
	double get_bpm() const;
	void set_beat_count(int32_t p_count);
	int32_t get_beat_count() const;
	void set_bar_beats(int32_t p_count);
	int32_t get_bar_beats() const;
	void set_tags(const Dictionary &p_tags);
	Dictionary get_tags() const;
	// Decompressed On Load decodes the data here, in the caller's thread, so that no playback decodes.
	void set_load_mode(int32_t p_mode);
	int32_t get_load_mode() const;

	Ref<AudioStreamPlayback> _instantiate_playback() const override;
	String _get_stream_name() const override;
	double _get_length() const override;
	bool _is_monophonic() const override;
	double _get_bpm() const override;
	int32_t _get_beat_count() const override;
	Dictionary _get_tags() const override;
	TypedArray<Dictionary> _get_parameter_list() const override;
	bool _has_loop() const override;
	int32_t _get_bar_beats() const override;
};

} // namespace godot
