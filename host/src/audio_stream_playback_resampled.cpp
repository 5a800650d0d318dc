// Models the engine's AudioStream, AudioStreamPlayback and AudioStreamPlaybackResampled: their virtuals with the
// engine's defaults, and begin_resample (clears the history, pulls the first buffer): servers/audio/audio_stream.cpp.
#include "audio_stream_playback_resampled.h"

#include "corvane_host/player.h"

namespace corvane_host {
namespace internal {

// Declares the audio stream and playback classes with the answers their virtuals give without an
// override, and restarts a resampled playback's buffer. begin_resample, bound as a method of the
// resampled class, clears the history and pulls one block through mix_internal, which reaches
// _mix_resampled by way of call_virtual. Each restart is counted on the playback itself, where
// begin_resample_count reads it.
static Value constant(const Value &p_value) {
	return p_value;
}

// The buffer travels as a pointer Value, so frames are written straight into p_buffer and only the
// count comes back as a result. A result that is no INT counts as 0 frames.
int mix_internal(ResampledPlayback *p_playback, AudioFrame *p_buffer, int p_frames) {
	const Value ret = call_virtual(p_playback, "_mix_resampled", { Value::pointer(p_buffer), Value(p_frames) });
	return ret.type() == Value::Type::INT ? int(ret.as_int()) : 0;
}

// AudioStreamPlaybackResampled::begin_resample.
static void begin_resample(HostObject *p_self) {
	ResampledPlayback *playback = dynamic_cast<ResampledPlayback *>(p_self);
	// An object of another class has no resampler state to reset, so the call ends here,
	// uncounted.
	if (!playback) {
		engine_error("stand-in: begin_resample on an object that is no AudioStreamPlaybackResampled");
		return;
	}
	// Comes before the pull, so an override running inside mix_internal already finds this call
	// counted.
	playback->begin_resample_calls.fetch_add(1);
	// The history slots sit in front of the block. Left as they were, they would mix the end of
	// the earlier sound into the start of the new one.
	for (int i = 0; i < ResampledPlayback::CUBIC_INTERP_HISTORY; i++) {
		playback->internal_buffer[i] = AudioFrame();
	}
	// Writes behind the history slots and leaves them silent. The block must fit the space after
	// them, hence the offset and INTERNAL_BUFFER_LEN as the count.
	mix_internal(playback, playback->internal_buffer + ResampledPlayback::CUBIC_INTERP_HISTORY, ResampledPlayback::INTERNAL_BUFFER_LEN);
	playback->mix_offset = 0;
}

// Each virtual's lambda supplies its default: nil where there is nothing to return, otherwise a
// fixed value such as 0, false or an empty string. _is_monophonic is the one that answers true.
void declare_audio_classes() {
	const auto T_NIL = GDEXTENSION_VARIANT_TYPE_NIL;
	const auto T_BOOL = GDEXTENSION_VARIANT_TYPE_BOOL;
	const auto T_INT = GDEXTENSION_VARIANT_TYPE_INT;
	const auto T_FLOAT = GDEXTENSION_VARIANT_TYPE_FLOAT;
	const auto T_STRING = GDEXTENSION_VARIANT_TYPE_STRING;
	const auto T_OBJECT = GDEXTENSION_VARIANT_TYPE_OBJECT;
	using Args = std::vector<Value>;

	ClassInfo &stream = declare_engine_class("AudioStream", "Resource", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(stream, "_instantiate_playback", 3093715447u, true, false, T_OBJECT, false, {}, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(stream, "_get_stream_name", 201670096u, true, false, T_STRING, false, {}, [](HostObject *, const Args &) { return constant(Value("")); });
	declare_engine_virtual(stream, "_get_length", 1740695150u, true, false, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
	declare_engine_virtual(stream, "_is_monophonic", 36873697u, true, false, T_BOOL, false, {}, [](HostObject *, const Args &) { return constant(Value(true)); });
	declare_engine_virtual(stream, "_get_bpm", 1740695150u, true, false, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
	declare_engine_virtual(stream, "_get_beat_count", 3905245786u, true, false, T_INT, true, {}, [](HostObject *, const Args &) { return constant(Value(0)); });

	ClassInfo &playback = declare_engine_class("AudioStreamPlayback", "RefCounted", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(playback, "_start", 373806689u, false, false, T_NIL, false, { T_FLOAT }, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(playback, "_stop", 3218959716u, false, false, T_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(playback, "_is_playing", 36873697u, true, false, T_BOOL, false, {}, [](HostObject *, const Args &) { return constant(Value(false)); });
	declare_engine_virtual(playback, "_get_loop_count", 3905245786u, true, false, T_INT, true, {}, [](HostObject *, const Args &) { return constant(Value(0)); });
	declare_engine_virtual(playback, "_get_playback_position", 1740695150u, true, false, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
	declare_engine_virtual(playback, "_seek", 373806689u, false, false, T_NIL, false, { T_FLOAT }, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(playback, "_tag_used_streams", 3218959716u, false, false, T_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	// The first argument, the AudioFrame pointer, is declared as T_NIL because a native pointer
	// has no Variant type.
	declare_engine_virtual(playback, "_mix", 925936155u, false, true, T_INT, true, { T_NIL, T_FLOAT, T_INT }, [](HostObject *, const Args &) { return constant(Value(0)); });

	// The creator must build a ResampledPlayback, not a plain HostObject: begin_resample finds its
	// state by dynamic_cast and would otherwise report an error and do nothing.
	ClassInfo &resampled = declare_engine_class("AudioStreamPlaybackResampled", "AudioStreamPlayback", [](const ClassInfo *c) { return new ResampledPlayback(c); });
	declare_engine_method(resampled, "begin_resample", 3218959716u, {}, T_NIL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *self, const void *const *, void *) { begin_resample(self); });
	declare_engine_virtual(resampled, "_mix_resampled", 50157827u, false, true, T_INT, true, { T_NIL, T_INT }, [](HostObject *, const Args &) { return constant(Value(0)); });
	declare_engine_virtual(resampled, "_get_stream_sampling_rate", 1740695150u, true, true, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
}

} // namespace internal

namespace audio_server {

// dynamic_cast yields null for a null object as well as for one of another class, so both give 0,
// the same as a playback that was never restarted.
int begin_resample_count(const Object &p_playback) {
	const internal::ResampledPlayback *playback = dynamic_cast<const internal::ResampledPlayback *>(reinterpret_cast<internal::HostObject *>(p_playback.ptr()));
	return playback ? playback->begin_resample_calls.load() : 0;
}

} // namespace audio_server

} // namespace corvane_host
