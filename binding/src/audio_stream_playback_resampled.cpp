/*
 * Forwards begin_resample to the engine through a method bind looked up on the first call and kept
 * for later ones.
 */
#include <godot_cpp/classes/audio_stream_playback_resampled.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>

namespace godot {

void AudioStreamPlaybackResampled::begin_resample() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("AudioStreamPlaybackResampled", "begin_resample", 3218959716);
	internal::call_method_bind(method_bind, _owner, nullptr, nullptr);
}

} // namespace godot
