#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class AudioServer : public Object {
	GDEXTENSION_CLASS(AudioServer, Object)

public:
	// The engine's singleton; null if the engine has none. Its wrapper is no instance binding: the
	// engine deletes the server before the library leaves the core level, where the binding frees
	// the bindings it made on the other singletons.
	static AudioServer *get_singleton();

	float get_mix_rate() const;
	double get_time_to_next_mix() const;
	double get_time_since_last_mix() const;
	// The audio driver's lock, which its thread holds while it mixes.
	void lock();
	void unlock();
};

} // namespace godot
