/*
 * Lets a subclass supply frames at its own rate and leave the resampling to the engine.
 */
#pragma once

#include <godot_cpp/classes/audio_frame.hpp>
#include <godot_cpp/classes/audio_stream_playback.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cstdint>
#include <type_traits>

namespace godot {

// The engine's resampling playback: its own _mix converts the frames _mix_resampled gives, at
// _get_stream_sampling_rate, to the mix rate.
class AudioStreamPlaybackResampled : public AudioStreamPlayback {
	GDEXTENSION_CLASS(AudioStreamPlaybackResampled, AudioStreamPlayback)

public:
	// The engine clears its interpolation history and mixes a first buffer inside this call, so
	// the playback position must be set before it.
	void begin_resample();

	virtual int32_t _mix_resampled(AudioFrame *, int32_t) { return 0; }
	virtual float _get_stream_sampling_rate() const { return 0.0f; }

	template <typename T, typename B>
	static void register_virtuals() {
		// With only _mix_resampled overridden, &T::_mix and &B::_mix have the same type, so _mix
		// stays unbound and the engine's own is used.
		AudioStreamPlayback::register_virtuals<T, B>();
		if constexpr (!std::is_same_v<decltype(&B::_mix_resampled), decltype(&T::_mix_resampled)>) {
			BIND_VIRTUAL_METHOD(T, _mix_resampled, 50157827);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_stream_sampling_rate), decltype(&T::_get_stream_sampling_rate)>) {
			BIND_VIRTUAL_METHOD(T, _get_stream_sampling_rate, 1740695150);
		}
	}
};

} // namespace godot
