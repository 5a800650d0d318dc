/*
 * Base for one playing instance of a stream: the engine starts, seeks, stops and polls it, and
 * pulls its sound through _mix. As in AudioStream, register_virtuals binds the methods that a
 * subclass T declares itself, and leaves the other defaults unbound.
 */
#pragma once

#include <godot_cpp/classes/audio_frame.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <type_traits>

namespace godot {

class AudioStreamPlayback : public RefCounted {
	GDEXTENSION_CLASS(AudioStreamPlayback, RefCounted)

public:
	virtual void _start(double) {}
	virtual void _stop() {}
	virtual bool _is_playing() const { return false; }
	virtual int32_t _get_loop_count() const { return 0; }
	virtual double _get_playback_position() const { return 0.0; }
	virtual void _seek(double) {}
	virtual void _tag_used_streams() {}
	// Takes the buffer to fill, the rate scale and the number of frames wanted, and returns how
	// many were mixed; the default 0 means none.
	virtual int32_t _mix(AudioFrame *, float, int32_t) { return 0; }
	virtual void _set_parameter(const StringName &, const Variant &) {}
	virtual Variant _get_parameter(const StringName &) const { return Variant(); }

	template <typename T, typename B>
	static void register_virtuals() {
		// T and B are passed up unchanged, so the base classes test the same pair.
		RefCounted::register_virtuals<T, B>();
		if constexpr (!std::is_same_v<decltype(&B::_start), decltype(&T::_start)>) {
			BIND_VIRTUAL_METHOD(T, _start, 373806689);
		}
		if constexpr (!std::is_same_v<decltype(&B::_stop), decltype(&T::_stop)>) {
			BIND_VIRTUAL_METHOD(T, _stop, 3218959716);
		}
		// The test sees types, not overriding: an _is_playing written in T without const only
		// hides the base's method, yet its type differs and the test still passes. Marking it
		// override in T makes the compiler catch that.
		if constexpr (!std::is_same_v<decltype(&B::_is_playing), decltype(&T::_is_playing)>) {
			BIND_VIRTUAL_METHOD(T, _is_playing, 36873697);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_loop_count), decltype(&T::_get_loop_count)>) {
			BIND_VIRTUAL_METHOD(T, _get_loop_count, 3905245786);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_playback_position), decltype(&T::_get_playback_position)>) {
			BIND_VIRTUAL_METHOD(T, _get_playback_position, 1740695150);
		}
		if constexpr (!std::is_same_v<decltype(&B::_seek), decltype(&T::_seek)>) {
			BIND_VIRTUAL_METHOD(T, _seek, 373806689);
		}
		if constexpr (!std::is_same_v<decltype(&B::_tag_used_streams), decltype(&T::_tag_used_streams)>) {
			BIND_VIRTUAL_METHOD(T, _tag_used_streams, 3218959716);
		}
		if constexpr (!std::is_same_v<decltype(&B::_mix), decltype(&T::_mix)>) {
			BIND_VIRTUAL_METHOD(T, _mix, 925936155);
		}
		if constexpr (!std::is_same_v<decltype(&B::_set_parameter), decltype(&T::_set_parameter)>) {
			BIND_VIRTUAL_METHOD(T, _set_parameter, 3776071444);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_parameter), decltype(&T::_get_parameter)>) {
			BIND_VIRTUAL_METHOD(T, _get_parameter, 2760726917);
		}
	}
};

} // namespace godot
