/*
 * Forwards AudioServer calls to the engine singleton through one shared static wrapper.
 * get_singleton fills in its owner, and the other methods pass that owner to a method bind, which
 * each looks up once and keeps.
 */
#include <godot_cpp/classes/audio_server.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

AudioServer *AudioServer::get_singleton() {
	static AudioServer server(static_cast<GodotObject *>(nullptr));
	const StringName name("AudioServer");
	// Asked again on each call, so the shared wrapper follows the engine; without a singleton the
	// caller gets null, not a wrapper with no owner.
	server._owner = internal::gdextension_interface_global_get_singleton(name._native_ptr());
	return server._owner ? &server : nullptr;
}

static double call_double(GDExtensionMethodBindPtr p_method_bind, GodotObject *p_owner) {
	// A ptrcall writes floats as double, so even get_mix_rate needs an eight-byte slot here and
	// narrows afterwards.
	double result = 0.0;
	internal::call_method_bind(p_method_bind, p_owner, nullptr, &result);
	return result;
}

float AudioServer::get_mix_rate() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("AudioServer", "get_mix_rate", 1740695150);
	return static_cast<float>(call_double(method_bind, _owner));
}

double AudioServer::get_time_to_next_mix() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("AudioServer", "get_time_to_next_mix", 1740695150);
	return call_double(method_bind, _owner);
}

double AudioServer::get_time_since_last_mix() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("AudioServer", "get_time_since_last_mix", 1740695150);
	return call_double(method_bind, _owner);
}

// Each lock needs a matching unlock, since audio mixing is held up meanwhile.
void AudioServer::lock() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("AudioServer", "lock", 3218959716);
	internal::call_method_bind(method_bind, _owner, nullptr, nullptr);
}

void AudioServer::unlock() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("AudioServer", "unlock", 3218959716);
	internal::call_method_bind(method_bind, _owner, nullptr, nullptr);
}

} // namespace godot
