// Models the engine's AudioStream, AudioStreamPlayback and AudioStreamPlaybackResampled (their virtuals with the engine's
// defaults, begin_resample, the cubic resampler of mix): servers/audio/audio_stream.cpp.
#include "audio_stream.h"

#include "corvane_host/player.h"

#include <mutex>

namespace corvane_host {
namespace internal {

// Declares the audio stream and playback classes with the answers their virtuals give without an
// override, and turns a playback into output frames. audio_server::mix sends a resampled playback
// to resampled_mix and asks the _mix virtual of any other. resampled_mix steps a fixed-point
// position through the playback's internal buffer and refills it through mix_internal, which calls
// _mix_resampled. begin_resample prepares the buffer and position that resampled_mix carries from
// one call to the next, so it belongs before the first mix.
static Value constant(const Value &p_value) {
	return p_value;
}

// Looks the override up once per playback, then calls it through raw pointers without building a
// Value. The reported count is returned as it is; resampled_mix gives a short one its meaning.
int mix_internal(ResampledPlayback *p_playback, AudioFrame *p_buffer, int p_frames) {
	// The acquire load pairs with the release store below: a thread that sees true also sees
	// mix_data and mix_name filled in, and skips the mutex.
	if (!p_playback->mix_looked_up.load(std::memory_order_acquire)) {
		std::lock_guard<std::mutex> lock(p_playback->mix_lookup_mutex);
		if (!p_playback->mix_looked_up.load(std::memory_order_relaxed)) {
			const VirtualInfo *v = find_virtual_info(p_playback->get_class_info(), "_mix_resampled");
			if (v && p_playback->extension_class) {
				p_playback->mix_data = lookup_extension_virtual(p_playback->extension_class, v->record.name, v->record.hash);
			}
			p_playback->mix_name.data = intern_name_utf8("_mix_resampled");
			// Set even when no override was found, so a null mix_data is a remembered answer. It
			// must come last, since a true flag lets other threads read both fields without the
			// mutex.
			p_playback->mix_looked_up.store(true, std::memory_order_release);
		}
	}
	if (!p_playback->mix_data) {
		// No override: the engine's default, with its error.
		const Value ret = call_virtual(p_playback, "_mix_resampled", { Value::pointer(p_buffer), Value(p_frames) });
		return ret.type() == Value::Type::INT ? int(ret.as_int()) : 0;
	}
	// PtrToArg: the AudioFrame * as a pointer to it, the int32 count and result as int64.
	AudioFrame *buffer = p_buffer;
	// The extension reads eight bytes through this argument; a pointer to the int itself would let
	// it read past the end.
	int64_t frames = p_frames;
	int64_t ret = 0;
	const void *args[2] = { &buffer, &frames };
	const GDExtensionClassCreationInfo5 &ext = p_playback->extension_class->extension;
	// With this callback, mix_data is userdata handed back to the extension; without it, mix_data
	// is itself the function to call.
	if (ext.call_virtual_with_data_func) {
		ext.call_virtual_with_data_func(p_playback->extension_instance, &p_playback->mix_name, p_playback->mix_data,
				reinterpret_cast<const GDExtensionConstTypePtr *>(args), &ret);
	} else {
		reinterpret_cast<GDExtensionClassCallVirtual>(p_playback->mix_data)(p_playback->extension_instance,
				reinterpret_cast<const GDExtensionConstTypePtr *>(args), &ret);
	}
	return int(int32_t(ret));
}

// AudioStreamPlaybackResampled::begin_resample.
static void begin_resample(HostObject *p_self) {
	ResampledPlayback *playback = dynamic_cast<ResampledPlayback *>(p_self);
	if (!playback) {
		engine_error("stand-in: begin_resample on an object that is no AudioStreamPlaybackResampled");
		return;
	}
	// Counted before the pull, so an override running inside mix_internal already finds this call
	// in begin_resample_count.
	playback->begin_resample_calls.fetch_add(1);
	// Stale history would bleed into the new sound. At position 0 the mixer reads slots 1 to 4 and
	// puts out slot 2, so output opens with silence, and source frame 0, in slot 4, comes out at
	// position 2.
	for (int i = 0; i < ResampledPlayback::CUBIC_INTERP_HISTORY; i++) {
		playback->internal_buffer[i] = AudioFrame();
	}
	mix_internal(playback, playback->internal_buffer + ResampledPlayback::CUBIC_INTERP_HISTORY, ResampledPlayback::INTERNAL_BUFFER_LEN);
	playback->mix_offset = 0;
}

// AudioStreamPlaybackResampled::mix: cubic Hermite interpolation over the internal buffer, refilled through
// _mix_resampled one block at a time; the count stops at the first position that reaches past the frames the last
// refill got. The arithmetic keeps the engine's types so the frames come out as the engine's do.
static int resampled_mix(ResampledPlayback *p, AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
	using R = ResampledPlayback;
	const float target_rate = audio_server::get_mix_rate();
	const float speed_scale = audio_server::get_playback_speed_scale();
	const float stream_rate = float(call_virtual(p, "_get_stream_sampling_rate", {}).as_float());
	// Source frames to advance per output frame, in units of 1/65536, truncated. A 22050 Hz stream
	// into 44100 Hz with both scales at 1 gives 0.5 * 65536 = 32768. A stream rate of 0, the
	// virtual's default, gives 0, and the position stands still.
	const uint64_t mix_increment = uint64_t(((stream_rate * p_rate_scale * speed_scale) / double(target_rate)) * double(R::FP_LEN));

	int mixed_frames_total = -1;
	int i;
	for (i = 0; i < p_frames; i++) {
		// The high bits pick the slot, the low 16 the fraction. An offset of 98304 is position
		// 1.5: idx is 4 + 1 = 5, mu is 0.5, and y0 to y3 are slots 2 to 5. The position stays
		// below 128 here, so idx is at most 131, the last slot.
		const uint32_t idx = R::CUBIC_INTERP_HISTORY + uint32_t(p->mix_offset >> R::FP_BITS);
		const float mu = (p->mix_offset & R::FP_MASK) / float(R::FP_LEN);
		const AudioFrame y0 = p->internal_buffer[idx - 3];
		const AudioFrame y1 = p->internal_buffer[idx - 2];
		const AudioFrame y2 = p->internal_buffer[idx - 1];
		const AudioFrame y3 = p->internal_buffer[idx - 0];

		// Only the first such frame sets the count. The loop still writes all p_frames frames,
		// because Player::mix_block fades the ones after the count instead of dropping them.
		if (idx >= p->internal_buffer_end && mixed_frames_total == -1) {
			mixed_frames_total = i;
		}

		// h01 weighs the step from y1 to y2; h10 and h11 weigh the slopes at y1 and y2. At mu 0
		// all three are 0 and the result is y1. At mu 0.5 they are 0.5, 0.125 and -0.125, so y1
		// and y2 each weigh 0.5625 and y0 and y3 each -0.0625.
		const float mu2 = mu * mu;
		const float h11 = mu2 * (mu - 1);
		const float z = mu2 - h11;
		const float h01 = z - h11;
		const float h10 = mu - z;
		p_buffer[i].left = y1.left + (y2.left - y1.left) * h01 + ((y2.left - y0.left) * h10 + (y3.left - y1.left) * h11) * 0.5f;
		p_buffer[i].right = y1.right + (y2.right - y1.right) * h01 + ((y2.right - y0.right) * h10 + (y3.right - y1.right) * h11) * 0.5f;

		p->mix_offset += mix_increment;

		// Refilling after the step keeps the position below 128 for the next frame and the next
		// call. It loops because one large step can cross several blocks.
		while ((p->mix_offset >> R::FP_BITS) >= uint64_t(R::INTERNAL_BUFFER_LEN)) {
			// The last four frames must move to the front before the refill overwrites them, so
			// that interpolation continues across the seam.
			for (int h = 0; h < R::CUBIC_INTERP_HISTORY; h++) {
				p->internal_buffer[h] = p->internal_buffer[R::INTERNAL_BUFFER_LEN + h];
			}
			const int mixed_frames = mix_internal(p, p->internal_buffer + R::CUBIC_INTERP_HISTORY, R::INTERNAL_BUFFER_LEN);
			// Not a count of good frames but where silence starts; -1 when it does not start in this block.
			p->internal_buffer_end = mixed_frames != R::INTERNAL_BUFFER_LEN ? unsigned(mixed_frames) : unsigned(-1);
			// Position 128.5 becomes 0.5: the same source point, now read from slots 1 to 4.
			p->mix_offset -= uint64_t(R::INTERNAL_BUFFER_LEN) << R::FP_BITS;
		}
	}
	// No end was met, so the whole block counts. A p_frames of 0 gives 0; a negative one skips the
	// loop and returns -1.
	if (mixed_frames_total == -1 && i == p_frames) {
		mixed_frames_total = p_frames;
	}
	return mixed_frames_total;
}

void declare_audio_classes() {
	const auto T_NIL = GDEXTENSION_VARIANT_TYPE_NIL;
	const auto T_BOOL = GDEXTENSION_VARIANT_TYPE_BOOL;
	const auto T_INT = GDEXTENSION_VARIANT_TYPE_INT;
	const auto T_FLOAT = GDEXTENSION_VARIANT_TYPE_FLOAT;
	const auto T_STRING = GDEXTENSION_VARIANT_TYPE_STRING;
	const auto T_OBJECT = GDEXTENSION_VARIANT_TYPE_OBJECT;
	const auto T_STRING_NAME = GDEXTENSION_VARIANT_TYPE_STRING_NAME;
	const auto T_DICTIONARY = GDEXTENSION_VARIANT_TYPE_DICTIONARY;
	const auto T_ARRAY = GDEXTENSION_VARIANT_TYPE_ARRAY;
	const auto T_VARIANT = GDEXTENSION_VARIANT_TYPE_VARIANT_MAX;
	using Args = std::vector<Value>;

	ClassInfo &stream = declare_engine_class("AudioStream", "Resource", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(stream, "_instantiate_playback", 3093715447u, true, true, T_OBJECT, false, {}, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(stream, "_get_stream_name", 201670096u, true, false, T_STRING, false, {}, [](HostObject *, const Args &) { return constant(Value("")); });
	declare_engine_virtual(stream, "_get_length", 1740695150u, true, false, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
	declare_engine_virtual(stream, "_is_monophonic", 36873697u, true, false, T_BOOL, false, {}, [](HostObject *, const Args &) { return constant(Value(true)); });
	declare_engine_virtual(stream, "_get_bpm", 1740695150u, true, false, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
	declare_engine_virtual(stream, "_get_beat_count", 3905245786u, true, false, T_INT, true, {}, [](HostObject *, const Args &) { return constant(Value(0)); });
	declare_engine_virtual(stream, "_get_tags", 3102165223u, true, false, T_DICTIONARY, false, {}, [](HostObject *, const Args &) { return Value::dictionary({}); });
	declare_engine_virtual(stream, "_get_parameter_list", 3995934104u, true, false, T_ARRAY, false, {}, [](HostObject *, const Args &) { return Value::array({}); });
	declare_engine_virtual(stream, "_has_loop", 36873697u, true, false, T_BOOL, false, {}, [](HostObject *, const Args &) { return constant(Value(false)); });
	declare_engine_virtual(stream, "_get_bar_beats", 3905245786u, true, false, T_INT, true, {}, [](HostObject *, const Args &) { return constant(Value(0)); });

	ClassInfo &playback = declare_engine_class("AudioStreamPlayback", "RefCounted", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(playback, "_start", 373806689u, false, true, T_NIL, false, { T_FLOAT }, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(playback, "_stop", 3218959716u, false, true, T_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(playback, "_is_playing", 36873697u, true, true, T_BOOL, false, {}, [](HostObject *, const Args &) { return constant(Value(false)); });
	declare_engine_virtual(playback, "_get_loop_count", 3905245786u, true, false, T_INT, true, {}, [](HostObject *, const Args &) { return constant(Value(0)); });
	declare_engine_virtual(playback, "_get_playback_position", 1740695150u, true, true, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
	declare_engine_virtual(playback, "_seek", 373806689u, false, false, T_NIL, false, { T_FLOAT }, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(playback, "_tag_used_streams", 3218959716u, false, false, T_NIL, false, {}, [](HostObject *, const Args &) { return Value(); });
	// The AudioFrame pointer is declared as T_NIL because it is no Variant type;
	// Value::variant_type reports NIL for a pointer as well.
	declare_engine_virtual(playback, "_mix", 925936155u, false, true, T_INT, true, { T_NIL, T_FLOAT, T_INT }, [](HostObject *, const Args &) { return constant(Value(0)); });
	declare_engine_virtual(playback, "_set_parameter", 3776071444u, false, false, T_NIL, false, { T_STRING_NAME, T_VARIANT }, [](HostObject *, const Args &) { return Value(); });
	declare_engine_virtual(playback, "_get_parameter", 2760726917u, true, false, T_VARIANT, false, { T_STRING_NAME }, [](HostObject *, const Args &) { return Value(); });

	// Has to create a ResampledPlayback: begin_resample and mix recognise the class by
	// dynamic_cast, and a plain HostObject would get an error from the one and the _mix path from
	// the other.
	ClassInfo &resampled = declare_engine_class("AudioStreamPlaybackResampled", "AudioStreamPlayback", [](const ClassInfo *c) { return new ResampledPlayback(c); });
	declare_engine_method(resampled, "begin_resample", 3218959716u, {}, T_NIL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *self, const void *const *, void *) { begin_resample(self); });
	declare_engine_virtual(resampled, "_mix_resampled", 50157827u, false, true, T_INT, true, { T_NIL, T_INT }, [](HostObject *, const Args &) { return constant(Value(0)); });
	declare_engine_virtual(resampled, "_get_stream_sampling_rate", 1740695150u, true, true, T_FLOAT, false, {}, [](HostObject *, const Args &) { return constant(Value(0.0)); });
}

} // namespace internal

namespace audio_server {

// AudioStreamPlayback::mix: the resampler for a resampled playback, the _mix virtual for any other.
int mix(const Object &p_playback, AudioFrame *p_buffer, float p_rate_scale, int p_frames) {
	internal::HostObject *object = reinterpret_cast<internal::HostObject *>(p_playback.ptr());
	// The caller's buffer is left untouched here.
	if (!object) {
		return 0;
	}
	// Tested first, so a resampled playback is fed through _mix_resampled even if its class also
	// overrides _mix.
	if (internal::ResampledPlayback *resampled = dynamic_cast<internal::ResampledPlayback *>(object)) {
		return internal::resampled_mix(resampled, p_buffer, p_rate_scale, p_frames);
	}
	const Value ret = internal::call_virtual(object, "_mix", { Value::pointer(p_buffer), Value(double(p_rate_scale)), Value(p_frames) });
	return ret.type() == Value::Type::INT ? int(ret.as_int()) : 0;
}

// Lets the override write straight into the caller's buffer, past the resampler, so
// internal_buffer and mix_offset stay as they are. A null object or one of another class gives 0.
int mix_resampled(const Object &p_playback, AudioFrame *p_buffer, int p_frames) {
	internal::ResampledPlayback *playback = dynamic_cast<internal::ResampledPlayback *>(reinterpret_cast<internal::HostObject *>(p_playback.ptr()));
	return playback ? internal::mix_internal(playback, p_buffer, p_frames) : 0;
}

// Counts the calls over the playback's whole life; a null object or one of another class gives 0.
int begin_resample_count(const Object &p_playback) {
	const internal::ResampledPlayback *playback = dynamic_cast<const internal::ResampledPlayback *>(reinterpret_cast<internal::HostObject *>(p_playback.ptr()));
	return playback ? playback->begin_resample_calls.load() : 0;
}

} // namespace audio_server

} // namespace corvane_host
