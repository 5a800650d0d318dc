/*
 * Lets a library class act as an audio stream of the engine and tells the engine which of the
 * stream's virtuals that class answers. The empty defaults let a subclass implement only what it
 * needs. Registration compares each method's type in the subclass T with its type in the base B,
 * and binds those that differ.
 */
#pragma once

#include <godot_cpp/classes/audio_stream_playback.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <cstdint>
#include <type_traits>

namespace godot {

class AudioStream : public Resource {
	GDEXTENSION_CLASS(AudioStream, Resource)

public:
	// The default is a null Ref, so a stream that is to be played must override this and return a
	// playback of its own.
	virtual Ref<AudioStreamPlayback> _instantiate_playback() const { return Ref<AudioStreamPlayback>(); }
	virtual String _get_stream_name() const { return String(); }
	virtual double _get_length() const { return 0.0; }
	virtual bool _is_monophonic() const { return false; }
	virtual double _get_bpm() const { return 0.0; }
	virtual int32_t _get_beat_count() const { return 0; }
	virtual Dictionary _get_tags() const { return Dictionary(); }
	virtual TypedArray<Dictionary> _get_parameter_list() const { return TypedArray<Dictionary>(); }
	virtual bool _has_loop() const { return false; }
	virtual int32_t _get_bar_beats() const { return 0; }

	template <typename T, typename B>
	static void register_virtuals() {
		Resource::register_virtuals<T, B>();
		// A pointer to an inherited member keeps the class that declares it. If T has no override,
		// both types name the same class and the block is dropped; if it has one, &T:: names T,
		// the types differ and the method is bound.
		if constexpr (!std::is_same_v<decltype(&B::_instantiate_playback), decltype(&T::_instantiate_playback)>) {
			BIND_VIRTUAL_METHOD(T, _instantiate_playback, 3093715447);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_stream_name), decltype(&T::_get_stream_name)>) {
			BIND_VIRTUAL_METHOD(T, _get_stream_name, 201670096);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_length), decltype(&T::_get_length)>) {
			BIND_VIRTUAL_METHOD(T, _get_length, 1740695150);
		}
		if constexpr (!std::is_same_v<decltype(&B::_is_monophonic), decltype(&T::_is_monophonic)>) {
			BIND_VIRTUAL_METHOD(T, _is_monophonic, 36873697);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_bpm), decltype(&T::_get_bpm)>) {
			BIND_VIRTUAL_METHOD(T, _get_bpm, 1740695150);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_beat_count), decltype(&T::_get_beat_count)>) {
			BIND_VIRTUAL_METHOD(T, _get_beat_count, 3905245786);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_tags), decltype(&T::_get_tags)>) {
			BIND_VIRTUAL_METHOD(T, _get_tags, 3102165223);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_parameter_list), decltype(&T::_get_parameter_list)>) {
			BIND_VIRTUAL_METHOD(T, _get_parameter_list, 3995934104);
		}
		if constexpr (!std::is_same_v<decltype(&B::_has_loop), decltype(&T::_has_loop)>) {
			BIND_VIRTUAL_METHOD(T, _has_loop, 36873697);
		}
		// Each virtual needs its own test like this one; without it an override in T would compile
		// but not be bound here.
		if constexpr (!std::is_same_v<decltype(&B::_get_bar_beats), decltype(&T::_get_bar_beats)>) {
			BIND_VIRTUAL_METHOD(T, _get_bar_beats, 3905245786);
		}
	}
};

} // namespace godot
