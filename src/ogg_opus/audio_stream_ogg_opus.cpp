/*
 * Keeps the bytes of an Ogg Opus file as an engine audio stream and hands out playbacks for them.
 * Setting the data opens it once with opusfile to read the length, channel count and comment tags,
 * and whether the stream is valid rests on what that probe found. In the decompressed mode the
 * bytes are also decoded whole, into audio that playbacks share instead of opening decoders. The
 * loaders set the data first and apply the loop tags after, since the loop times are worked out
 * from the tags and the length.
 */
#include "audio_stream_ogg_opus.h"

#include "audio_stream_playback_ogg_opus.h"
#include "common/clamp_time.h"
#include "common/comment_tags.h"
#include "common/decoded_audio.h"
#include "common/loop_tags.h"
#include "common/looping_parameter.h"
#include "common/read_file.h"
#include "opus_codec.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <cmath>
#include <cstddef>
#include <new>
#include <string>

namespace godot {

Ref<AudioStreamOggOpus> AudioStreamOggOpus::load_from_buffer(const PackedByteArray &p_stream_data) {
	Ref<AudioStreamOggOpus> stream;
	stream.instantiate();
	stream->set_data(p_stream_data);
	// Covers bytes that opusfile rejects and data that opens but holds no audio: the caller gets
	// null, not an unusable stream.
	if (!stream->is_valid()) {
		UtilityFunctions::printerr("AudioStreamOggOpus: load_from_buffer: not valid Ogg Opus data");
		return Ref<AudioStreamOggOpus>();
	}
	// A stream made from a file comes with the loop its tags name.
	stream->apply_loop_tags();
	return stream;
}

// With no error pointer, a caller learns of a failure from the null result and the printed line
// alone.
Ref<AudioStreamOggOpus> AudioStreamOggOpus::load_from_file(const String &p_path) {
	return load_file(p_path, nullptr);
}

// What the resource loader does for a path, lines included.
Ref<AudioStreamOggOpus> AudioStreamOggOpus::load_file(const String &p_path, Error *r_error) {
	PackedByteArray bytes;
	if (!read_file(p_path, bytes)) {
		UtilityFunctions::printerr("ResourceFormatLoaderOggOpus: cannot open ", p_path);
		// Written on failure only: a caller that passes r_error gives it its success value
		// beforehand.
		if (r_error) {
			*r_error = ERR_FILE_CANT_OPEN;
		}
		return Ref<AudioStreamOggOpus>();
	}
	Ref<AudioStreamOggOpus> stream;
	stream.instantiate();
	stream->set_data(bytes);
	if (!stream->is_valid()) {
		UtilityFunctions::printerr("ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: ", p_path);
		if (r_error) {
			*r_error = ERR_FILE_CORRUPT;
		}
		return Ref<AudioStreamOggOpus>();
	}
	// A stream made from a file comes with the loop its tags name.
	stream->apply_loop_tags();
	return stream;
}

// The data decoded as a playback from the start decodes it: null, its line printed, when it does not
// fit. A decode error ends the audio there, as it ends such a playback.
static std::shared_ptr<const DecodedAudio> decode_whole(const PackedByteArray &p_data, int64_t p_total, int32_t p_channels, PrintedFaults &r_printed) {
	const OpusCodec &codec = opus_codec();
	// Running out of memory gives null instead of an exception; playbacks then decode the
	// compressed bytes themselves.
	std::shared_ptr<DecodedAudio> audio(new (std::nothrow) DecodedAudio);
	if (!audio) {
		return nullptr;
	}
	// Done before the decoder is opened, so a refusal has nothing to free.
	DecodedAudio::Result result = audio->reserve(p_total, p_channels);
	if (result != DecodedAudio::FITS) {
		print_decode_refusal("AudioStreamOggOpus", result, DecodedAudio::size_of(p_total, p_channels));
		return nullptr;
	}
	int error = 0;
	OggOpusFile *decoder = codec.open_memory(p_data.ptr(), static_cast<size_t>(p_data.size()), &error);
	if (!decoder) {
		return nullptr;
	}
	// opusfile counts the buffer in floats, hence 2 * 2048 for 2048 stereo frames. A packet may
	// hold up to 120 ms, 5760 frames, and then comes out over several reads.
	AudioFrame block[2048];
	while (true) {
		const int frames = codec.read_float_stereo(decoder, reinterpret_cast<float *>(block), 2 * 2048);
		// Past a hole opusfile's positions run ahead of the frames it gave, and a playback's
		// position, seeks and loops go by those: frames decoded in a row cannot stand for them.
		if (frames == OP_HOLE) {
			UtilityFunctions::printerr("AudioStreamOggOpus: Decompressed On Load: the data has a hole at ", static_cast<double>(audio->get_frame_count()) / OPUS_RATE, " seconds; the stream stays compressed");
			audio = nullptr;
			break;
		}
		// OP_HOLE is negative too, so it has to be tested before this general case.
		if (frames < 0) {
			if (r_printed.first(frames)) {
				UtilityFunctions::printerr("AudioStreamOggOpus: decode failed: ", frames, "; the decoded audio ends at ", static_cast<double>(audio->get_frame_count()) / OPUS_RATE, " seconds");
			}
			// What was decoded so far is kept. The mark makes a playback stop at this point even
			// when looping, where an ordinary end would wrap to the loop offset.
			audio->mark_failed_end();
			break;
		}
		if (frames == 0) {
			break;
		}
		result = audio->append(block, frames);
		// Audio can still be refused here after the reservation fitted. All of it is dropped then,
		// as a part without a failure mark would pass for the whole.
		if (result != DecodedAudio::FITS) {
			print_decode_refusal("AudioStreamOggOpus", result, DecodedAudio::size_of(audio->get_frame_count() + frames, 2));
			audio = nullptr;
			break;
		}
	}
	// Once the decoder is open the loop is left by break, not by return, so that each outcome
	// passes through this call.
	codec.free(decoder);
	if (audio) {
		audio->finish();
	}
	return audio;
}

// Drops the old audio first, so compressed mode and invalid data both end up with none. Playbacks
// that already share the old audio keep it alive through their own pointer.
void AudioStreamOggOpus::update_decoded() {
	decoded = nullptr;
	if (load_mode != LOAD_MODE_DECOMPRESSED || !is_valid()) {
		return;
	}
	// Rounded, not truncated: the length is a sample total divided by the rate, and multiplying
	// back may land just below the whole number. 72000 samples are stored as 1.5 seconds and come
	// back as 72000.
	decoded = decode_whole(data, static_cast<int64_t>(std::llround(length * OPUS_RATE)), channel_count, printed_faults);
}

// Clears what was derived from the old bytes before probing the new ones, so empty or rejected
// data leaves an invalid stream without tags. Loop, tempo and load mode settings stay as they
// were.
void AudioStreamOggOpus::set_data(const PackedByteArray &p_data) {
	data = p_data;
	length = 0.0;
	channel_count = 0;
	// A new dictionary, as a script may hold the old one; copied in, since godot-cpp's move
	// assignment of a Dictionary never frees the one it replaces.
	const Dictionary no_tags;
	tags = no_tags;
	// Faults already printed for the old data must not silence those of the new.
	printed_faults = PrintedFaults();

	if (!data.is_empty()) {
		int error = 0;
		OggOpusFile *decoder = opus_codec().open_memory(data.ptr(), static_cast<size_t>(data.size()), &error);
		if (decoder) {
			// For the total, -1 means all links of a chained file together. A negative result is
			// an error code: the length then stays 0 and the stream invalid.
			const ogg_int64_t total = opus_codec().pcm_total(decoder, -1);
			if (total >= 0) {
				length = static_cast<double>(total) / OPUS_RATE;
			}
			// Here and for the tags, -1 means the current link, which is the first one just after
			// opening.
			channel_count = opus_codec().channel_count(decoder, -1);
			const OpusTags *comments = opus_codec().tags(decoder, -1);
			// Comments carry their own lengths, so the strings are built from those and not from a
			// terminator.
			for (int i = 0; comments && i < comments->comments; i++) {
				add_comment_tag(tags, std::string(comments->user_comments[i], static_cast<size_t>(comments->comment_lengths[i])), "Ogg Opus");
			}
			opus_codec().free(decoder);
		} else {
			UtilityFunctions::printerr("AudioStreamOggOpus: invalid Ogg Opus data (opusfile error ", error, ")");
		}
	}

	// Comes after the probe, because decoding needs the new length and channel count. It runs for
	// empty data too, to drop the old audio.
	update_decoded();
	emit_changed();
}

PackedByteArray AudioStreamOggOpus::get_data() const {
	return data;
}

// Only data that opens sets the channels. opusfile gives the total of any data it opens from
// memory, so a length of 0 means there is no audio to play.
bool AudioStreamOggOpus::is_valid() const {
	return !data.is_empty() && channel_count > 0 && length > 0.0;
}

int32_t AudioStreamOggOpus::get_channel_count() const {
	return channel_count;
}

// A running playback reads this flag at each mix, so a change reaches it without a restart.
void AudioStreamOggOpus::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

bool AudioStreamOggOpus::has_loop() const {
	return loop;
}

// Clamped against the length at the time of the call, so the data has to be set first.
void AudioStreamOggOpus::set_loop_offset(double p_seconds) {
	loop_offset = clamp_time(p_seconds, length);
	emit_changed();
}

double AudioStreamOggOpus::get_loop_offset() const {
	return loop_offset;
}

// Not compared with the loop offset here: the playback passes both to loop_end_frame when it
// mixes.
void AudioStreamOggOpus::set_loop_end(double p_seconds) {
	loop_end = clamp_time(p_seconds, length);
	emit_changed();
}

double AudioStreamOggOpus::get_loop_end() const {
	return loop_end;
}

// Reads the tags as they stand now, including any put there by set_tags. Without a loop in them it
// changes nothing and returns false. The fields are written directly, so listeners get one change
// signal instead of three.
bool AudioStreamOggOpus::apply_loop_tags() {
	const LoopTags points = read_loop_tags(tags, OPUS_RATE, length);
	if (!points.found) {
		return false;
	}
	const LoopTimes times = loop_tag_times(points, OPUS_RATE, length);
	loop = true;
	loop_offset = times.offset;
	loop_end = times.end;
	emit_changed();
	return true;
}

// Refused values keep the old one, as the engine's own streams do.
void AudioStreamOggOpus::set_bpm(double p_bpm) {
	ERR_FAIL_COND(p_bpm < 0);
	bpm = p_bpm;
	emit_changed();
}

double AudioStreamOggOpus::get_bpm() const {
	return bpm;
}

void AudioStreamOggOpus::set_beat_count(int32_t p_count) {
	ERR_FAIL_COND(p_count < 0);
	beat_count = p_count;
	emit_changed();
}

int32_t AudioStreamOggOpus::get_beat_count() const {
	return beat_count;
}

void AudioStreamOggOpus::set_bar_beats(int32_t p_count) {
	ERR_FAIL_COND(p_count < 2);
	bar_beats = p_count;
	emit_changed();
}

int32_t AudioStreamOggOpus::get_bar_beats() const {
	return bar_beats;
}

// Does not touch the loop: apply_loop_tags has to be called for new tags to take effect there.
void AudioStreamOggOpus::set_tags(const Dictionary &p_tags) {
	tags = p_tags;
	emit_changed();
}

Dictionary AudioStreamOggOpus::get_tags() const {
	return tags;
}

void AudioStreamOggOpus::set_load_mode(int32_t p_mode) {
	ERR_FAIL_COND(p_mode != LOAD_MODE_COMPRESSED && p_mode != LOAD_MODE_DECOMPRESSED);
	// Setting the same mode again would otherwise decode the whole file once more, on the calling
	// thread.
	if (p_mode == load_mode) {
		return;
	}
	load_mode = p_mode;
	update_decoded();
	emit_changed();
}

int32_t AudioStreamOggOpus::get_load_mode() const {
	return load_mode;
}

Ref<AudioStreamPlayback> AudioStreamOggOpus::_instantiate_playback() const {
	Ref<AudioStreamPlaybackOggOpus> playback;
	playback.instantiate();
	// The engine's method is const while the playback holds a plain reference, hence the cast.
	// set_stream takes the bytes, length and decoded audio at this moment, so later data or mode
	// changes reach only new playbacks.
	playback->set_stream(Ref<AudioStreamOggOpus>(const_cast<AudioStreamOggOpus *>(this)));
	return playback;
}

String AudioStreamOggOpus::_get_stream_name() const {
	return "Ogg Opus";
}

double AudioStreamOggOpus::_get_length() const {
	return length;
}

// This is about simultaneous playbacks, not channels: each has its own position, so several may
// sound at once.
bool AudioStreamOggOpus::_is_monophonic() const {
	return false;
}

double AudioStreamOggOpus::_get_bpm() const {
	return bpm;
}

int32_t AudioStreamOggOpus::_get_beat_count() const {
	return beat_count;
}

Dictionary AudioStreamOggOpus::_get_tags() const {
	return tags;
}

TypedArray<Dictionary> AudioStreamOggOpus::_get_parameter_list() const {
	return looping_parameter_list();
}

bool AudioStreamOggOpus::_has_loop() const {
	return loop;
}

int32_t AudioStreamOggOpus::_get_bar_beats() const {
	return bar_beats;
}

void AudioStreamOggOpus::_bind_methods() {
	ClassDB::bind_static_method("AudioStreamOggOpus", D_METHOD("load_from_buffer", "stream_data"), &AudioStreamOggOpus::load_from_buffer);
	ClassDB::bind_static_method("AudioStreamOggOpus", D_METHOD("load_from_file", "path"), &AudioStreamOggOpus::load_from_file);
	ClassDB::bind_method(D_METHOD("set_data", "data"), &AudioStreamOggOpus::set_data);
	ClassDB::bind_method(D_METHOD("get_data"), &AudioStreamOggOpus::get_data);
	ClassDB::bind_method(D_METHOD("is_valid"), &AudioStreamOggOpus::is_valid);
	ClassDB::bind_method(D_METHOD("get_channel_count"), &AudioStreamOggOpus::get_channel_count);
	ClassDB::bind_method(D_METHOD("set_loop", "enabled"), &AudioStreamOggOpus::set_loop);
	ClassDB::bind_method(D_METHOD("has_loop"), &AudioStreamOggOpus::has_loop);
	ClassDB::bind_method(D_METHOD("set_loop_offset", "seconds"), &AudioStreamOggOpus::set_loop_offset);
	ClassDB::bind_method(D_METHOD("get_loop_offset"), &AudioStreamOggOpus::get_loop_offset);
	ClassDB::bind_method(D_METHOD("set_loop_end", "seconds"), &AudioStreamOggOpus::set_loop_end);
	ClassDB::bind_method(D_METHOD("get_loop_end"), &AudioStreamOggOpus::get_loop_end);
	ClassDB::bind_method(D_METHOD("set_bpm", "bpm"), &AudioStreamOggOpus::set_bpm);
	ClassDB::bind_method(D_METHOD("get_bpm"), &AudioStreamOggOpus::get_bpm);
	ClassDB::bind_method(D_METHOD("set_beat_count", "count"), &AudioStreamOggOpus::set_beat_count);
	ClassDB::bind_method(D_METHOD("get_beat_count"), &AudioStreamOggOpus::get_beat_count);
	ClassDB::bind_method(D_METHOD("set_bar_beats", "count"), &AudioStreamOggOpus::set_bar_beats);
	ClassDB::bind_method(D_METHOD("get_bar_beats"), &AudioStreamOggOpus::get_bar_beats);
	ClassDB::bind_method(D_METHOD("set_tags", "tags"), &AudioStreamOggOpus::set_tags);
	ClassDB::bind_method(D_METHOD("get_tags"), &AudioStreamOggOpus::get_tags);
	ClassDB::bind_method(D_METHOD("apply_loop_tags"), &AudioStreamOggOpus::apply_loop_tags);
	ClassDB::bind_method(D_METHOD("set_load_mode", "mode"), &AudioStreamOggOpus::set_load_mode);
	ClassDB::bind_method(D_METHOD("get_load_mode"), &AudioStreamOggOpus::get_load_mode);

	ClassDB::bind_integer_constant("AudioStreamOggOpus", "LoadMode", "LOAD_MODE_COMPRESSED", LOAD_MODE_COMPRESSED);
	ClassDB::bind_integer_constant("AudioStreamOggOpus", "LoadMode", "LOAD_MODE_DECOMPRESSED", LOAD_MODE_DECOMPRESSED);

	// Stored with the resource but not shown in the inspector. It is listed first because set_data
	// clears the tags and the loop time setters clamp against the length it finds.
	ADD_PROPERTY(PropertyInfo(Variant::PACKED_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "set_data", "get_data");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "loop_offset", PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s"), "set_loop_offset", "get_loop_offset");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "loop_end", PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s"), "set_loop_end", "get_loop_end");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "bpm", PROPERTY_HINT_RANGE, "0,400,0.01,or_greater"), "set_bpm", "get_bpm");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "beat_count", PROPERTY_HINT_RANGE, "0,512,1,or_greater"), "set_beat_count", "get_beat_count");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "bar_beats", PROPERTY_HINT_RANGE, "2,32,1,or_greater"), "set_bar_beats", "get_bar_beats");
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "tags", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NO_EDITOR), "set_tags", "get_tags");
	// The names are matched to values by position, so their order has to follow the LoadMode
	// constants.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "load_mode", PROPERTY_HINT_ENUM, "Compressed In Memory,Decompressed On Load"), "set_load_mode", "get_load_mode");
}

} // namespace godot
