/*
 * Keeps a FLAC file's bytes as a Godot audio stream and derives its format, length and tags from
 * them. set_data() probes the metadata through libFLAC callbacks, then update_decoded() decodes
 * everything at once if the load mode asks for it; set_load_mode() goes through the same step. The
 * two loaders fill a stream, check is_valid() and only then apply the loop tags, which need the
 * rate and length the probe found. Playbacks are made from the stream by _instantiate_playback(),
 * and an accepted change ends in emit_changed().
 */
#include "audio_stream_flac.h"

#include "audio_stream_playback_flac.h"
#include "common/clamp_time.h"
#include "common/comment_tags.h"
#include "common/decoded_audio.h"
#include "common/loop_tags.h"
#include "common/looping_parameter.h"
#include "common/read_file.h"
#include "flac_frame_parser.h"
#include "flac_memory_reader.h"
#include "flac_stereo.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace godot {

namespace {

// What the probe learns from the metadata; lives only inside one set_data call.
struct FLACProbeState : FLACStreamInfo {
	// Copies, since libFLAC's metadata block is only good for the length of the callback.
	std::vector<std::string> comments;
};

// libFLAC insists on a write callback, though the probe stops before the first audio frame.
FLAC__StreamDecoderWriteStatus probe_write(const FLAC__StreamDecoder *, const FLAC__Frame *, const FLAC__int32 *const[], void *) {
	return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void probe_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *p_metadata, void *p_data) {
	FLACProbeState *probe = FLACMemoryReader::client_of<FLACProbeState>(p_data);
	if (p_metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
		const FLAC__StreamMetadata_VorbisComment &block = p_metadata->data.vorbis_comment;
		for (uint32_t i = 0; i < block.num_comments; i++) {
			// Built from pointer and length, so a zero byte inside an entry does not cut it short.
			probe->comments.emplace_back(reinterpret_cast<const char *>(block.comments[i].entry), block.comments[i].length);
		}
		return;
	}
	if (p_metadata->type != FLAC__METADATA_TYPE_STREAMINFO) {
		return;
	}
	probe->sample_rate = static_cast<int32_t>(p_metadata->data.stream_info.sample_rate);
	probe->channels = static_cast<int32_t>(p_metadata->data.stream_info.channels);
	probe->bits_per_sample = static_cast<int32_t>(p_metadata->data.stream_info.bits_per_sample);
	// Counted per channel, not over all channels; 0 means the encoder left it unknown, and
	// set_data() then looks for it elsewhere.
	probe->total_samples = p_metadata->data.stream_info.total_samples;
	// The block and frame sizes are not kept by the stream: they go with the probe to
	// total_from_last_frame().
	probe->min_blocksize = p_metadata->data.stream_info.min_blocksize;
	probe->max_blocksize = p_metadata->data.stream_info.max_blocksize;
	probe->max_framesize = p_metadata->data.stream_info.max_framesize;
}

// Silent, as set_data() prints one line of its own for data the probe cannot open.
void probe_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {
}

// What the whole decode appends to, block by block.
struct FLACWholeDecode {
	// Borrowed from decode_whole(), which owns the audio until it is returned.
	DecodedAudio *audio;
	std::vector<AudioFrame> block;
	// Tells a refused block from other ends of the decode once the loop is over.
	DecodedAudio::Result result = DecodedAudio::FITS;
	// The stream's own record, so it outlives this one decode.
	PrintedFaults *printed;
};

FLAC__StreamDecoderWriteStatus whole_write(const FLAC__StreamDecoder *, const FLAC__Frame *p_frame, const FLAC__int32 *const p_buffer[], void *p_data) {
	FLACWholeDecode *whole = FLACMemoryReader::client_of<FLACWholeDecode>(p_data);
	// This abort leaves the result at FITS, so the audio up to this block is kept, unlike after a
	// refused append.
	if (!flac_block_is_convertible(p_frame)) {
		return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
	}
	whole->block.resize(p_frame->header.blocksize);
	flac_block_to_stereo(p_frame, p_buffer, whole->block.data());
	// A refused block stays in the scratch vector, where decode_whole() takes its size for the
	// line it prints.
	whole->result = whole->audio->append(whole->block.data(), static_cast<int64_t>(whole->block.size()));
	return whole->result == DecodedAudio::FITS ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void whole_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *, void *) {
}

void whole_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus p_status, void *p_data) {
	if (FLACMemoryReader::client_of<FLACWholeDecode>(p_data)->printed->first(p_status)) {
		UtilityFunctions::printerr("AudioStreamFLAC: decoder error: ", FLAC__StreamDecoderErrorStatusString[p_status]);
	}
}

// The data decoded as a playback from the start decodes it: null, its line printed, when it does not
// fit. Damage ends the audio where libFLAC gives up, as it ends such a playback.
std::shared_ptr<const DecodedAudio> decode_whole(const PackedByteArray &p_data, int64_t p_total, int32_t p_channels, PrintedFaults &r_printed) {
	std::shared_ptr<DecodedAudio> audio(new (std::nothrow) DecodedAudio);
	if (!audio) {
		return nullptr;
	}
	FLACWholeDecode whole = { audio.get(), {}, DecodedAudio::FITS, &r_printed };
	// Turns down a declared length that is too large before any decoding. An unknown total arrives
	// as 0 and says nothing about the real size, so each append is checked too.
	whole.result = audio->reserve(p_total, p_channels);
	if (whole.result != DecodedAudio::FITS) {
		print_decode_refusal("AudioStreamFLAC", whole.result, DecodedAudio::size_of(p_total, p_channels));
		return nullptr;
	}
	FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
	if (!decoder) {
		return nullptr;
	}
	FLACMemoryReader reader;
	// A decoder that does not get going (out of memory) leaves the playbacks to try their own.
	const bool opened = reader.init(decoder, p_data.ptr(), static_cast<uint64_t>(p_data.size()), whole_write, whole_metadata, whole_error, &whole) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
			FLAC__stream_decoder_process_until_end_of_metadata(decoder);
	// An aborted decoder reports success from every later call without decoding anything.
	while (opened && FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM &&
			FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_ABORTED &&
			FLAC__stream_decoder_process_single(decoder)) {
	}
	// Done on every path before the results are looked at, while the reader and the callbacks'
	// data are still in scope.
	FLAC__stream_decoder_finish(decoder);
	FLAC__stream_decoder_delete(decoder);
	if (!opened) {
		return nullptr;
	}
	if (whole.result != DecodedAudio::FITS) {
		// Names the size that was too much: the frames held plus the refused block, say 1,000,000
		// and 4096 for 1,004,096. The declared total is no use here, as the data went past it or
		// never had one.
		print_decode_refusal("AudioStreamFLAC", whole.result, DecodedAudio::size_of(audio->get_frame_count() + static_cast<int64_t>(whole.block.size()), 2));
		return nullptr;
	}
	// The last change to the audio: from here on it is shared as const.
	audio->finish();
	return audio;
}

} // namespace

// Goes through set_data(), so the same bytes are accepted here as there. Empty data gets no line
// from set_data(); the one below is then the only one.
Ref<AudioStreamFLAC> AudioStreamFLAC::load_from_buffer(const PackedByteArray &p_stream_data) {
	Ref<AudioStreamFLAC> stream;
	stream.instantiate();
	stream->set_data(p_stream_data);
	if (!stream->is_valid()) {
		UtilityFunctions::printerr("AudioStreamFLAC: load_from_buffer: not valid FLAC data");
		return Ref<AudioStreamFLAC>();
	}
	// A stream made from a file comes with the loop its tags name.
	stream->apply_loop_tags();
	return stream;
}

// Passes no error slot: a script sees a failure as a null stream and the printed line.
Ref<AudioStreamFLAC> AudioStreamFLAC::load_from_file(const String &p_path) {
	return load_file(p_path, nullptr);
}

// What the resource loader does for a path, lines included.
Ref<AudioStreamFLAC> AudioStreamFLAC::load_file(const String &p_path, Error *r_error) {
	PackedByteArray bytes;
	// No line of its own for a file that does not open: its empty data is refused below.
	const bool opened = read_file(p_path, bytes);
	Ref<AudioStreamFLAC> stream;
	stream.instantiate();
	stream->set_data(bytes);
	if (!stream->is_valid()) {
		UtilityFunctions::printerr("ResourceFormatLoaderFLAC: not a valid FLAC file: ", p_path);
		// Written on failure only; on success the caller's value stays as it was.
		if (r_error) {
			*r_error = opened ? ERR_FILE_CORRUPT : ERR_FILE_CANT_OPEN;
		}
		return Ref<AudioStreamFLAC>();
	}
	// A stream made from a file comes with the loop its tags name.
	stream->apply_loop_tags();
	return stream;
}

// Resets what was derived from the old data, probes the new and fills the fields only if the probe
// succeeds. Refused data is still kept, but with a rate and channel count of 0, so is_valid() is
// false. The loop points are not touched, nor clamped again to the new length.
void AudioStreamFLAC::set_data(const PackedByteArray &p_data) {
	data = p_data;
	length = 0.0;
	sample_rate = 0;
	channel_count = 0;
	bits_per_sample = 0;
	// A new dictionary, as a script may hold the old one; copied in, since godot-cpp's move
	// assignment of a Dictionary never frees the one it replaces.
	const Dictionary no_tags;
	tags = no_tags;
	printed_faults = PrintedFaults();

	// Empty data skips the probe, so clearing a stream prints nothing.
	FLAC__StreamDecoder *decoder = data.is_empty() ? nullptr : FLAC__stream_decoder_new();
	if (decoder) {
		// Starts at zero, so data without a STREAMINFO block fails the rate and channel checks
		// below.
		FLACProbeState probe = {};
		FLACMemoryReader reader;
		const uint8_t *bytes = data.ptr();
		const uint64_t size = static_cast<uint64_t>(data.size());
		// STREAMINFO comes anyway; the comments are the only other block worth reading here.
		FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
		const bool ok = reader.init(decoder, bytes, size, probe_write, probe_metadata, probe_error, &probe) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
				FLAC__stream_decoder_process_until_end_of_metadata(decoder) &&
				probe.sample_rate > 0 && probe.channels > 0;
		FLAC__stream_decoder_finish(decoder);
		FLAC__stream_decoder_delete(decoder);

		if (ok) {
			// A header without a total sends the search to the last frame in the data; if that
			// yields 0 as well, the stream is still valid with a length of 0. 441,000 samples at
			// 44,100 Hz give 10 s, whatever the number of channels.
			const uint64_t total = probe.total_samples > 0 ? probe.total_samples : total_from_last_frame(bytes, size, probe);
			length = static_cast<double>(total) / static_cast<double>(probe.sample_rate);
			sample_rate = probe.sample_rate;
			channel_count = probe.channels;
			bits_per_sample = probe.bits_per_sample;
			// Tags are read after the probe has passed, so refused data leaves the dictionary
			// empty.
			for (const std::string &comment : probe.comments) {
				add_comment_tag(tags, comment, "FLAC");
			}
		} else {
			UtilityFunctions::printerr("AudioStreamFLAC: invalid FLAC data");
		}
	}

	// Runs after a failed probe too, to drop the audio decoded from the old data. It needs the new
	// length, rate and channel count, so it cannot move up.
	update_decoded();
	emit_changed();
}

PackedByteArray AudioStreamFLAC::get_data() const {
	return data;
}

// Only a probe that found a rate and channels sets them. A length of 0 is no reason to refuse the
// data: STREAMINFO may leave the total unknown and the last frame lie out of reach, and the frames
// still decode.
bool AudioStreamFLAC::is_valid() const {
	return !data.is_empty() && channel_count > 0 && sample_rate > 0;
}

int32_t AudioStreamFLAC::get_channel_count() const {
	return channel_count;
}

int32_t AudioStreamFLAC::get_sample_rate() const {
	return sample_rate;
}

int32_t AudioStreamFLAC::get_bits_per_sample() const {
	return bits_per_sample;
}

void AudioStreamFLAC::set_loop(bool p_enabled) {
	loop = p_enabled;
	emit_changed();
}

bool AudioStreamFLAC::has_loop() const {
	return loop;
}

// Clamped against the current length, so the data has to be set first.
void AudioStreamFLAC::set_loop_offset(double p_seconds) {
	loop_offset = clamp_time(p_seconds, length);
	emit_changed();
}

double AudioStreamFLAC::get_loop_offset() const {
	return loop_offset;
}

// Clamped by itself: neither this setter nor the one for the offset compares the two points.
void AudioStreamFLAC::set_loop_end(double p_seconds) {
	loop_end = clamp_time(p_seconds, length);
	emit_changed();
}

double AudioStreamFLAC::get_loop_end() const {
	return loop_end;
}

// Reads the current tags, which set_tags() may have replaced since the probe. Without loop points
// in them it returns false and leaves the loop as it was, even one set by hand.
bool AudioStreamFLAC::apply_loop_tags() {
	const LoopTags points = read_loop_tags(tags, sample_rate, length);
	if (!points.found) {
		return false;
	}
	const LoopTimes times = loop_tag_times(points, sample_rate, length);
	// The fields are set directly rather than through the setters, so listeners get one change
	// signal instead of three and never see half a loop.
	loop = true;
	loop_offset = times.offset;
	loop_end = times.end;
	emit_changed();
	return true;
}

// Refused values keep the old one, as the engine's own streams do.
void AudioStreamFLAC::set_bpm(double p_bpm) {
	// 0 is accepted; only a negative tempo is refused.
	ERR_FAIL_COND(p_bpm < 0);
	bpm = p_bpm;
	emit_changed();
}

double AudioStreamFLAC::get_bpm() const {
	return bpm;
}

void AudioStreamFLAC::set_beat_count(int32_t p_count) {
	ERR_FAIL_COND(p_count < 0);
	beat_count = p_count;
	emit_changed();
}

int32_t AudioStreamFLAC::get_beat_count() const {
	return beat_count;
}

void AudioStreamFLAC::set_bar_beats(int32_t p_count) {
	// The lower limit matches the property's range, which starts at 2.
	ERR_FAIL_COND(p_count < 2);
	bar_beats = p_count;
	emit_changed();
}

int32_t AudioStreamFLAC::get_bar_beats() const {
	return bar_beats;
}

// A Dictionary is shared by reference: entries a script changes later show up here without a
// change signal.
void AudioStreamFLAC::set_tags(const Dictionary &p_tags) {
	tags = p_tags;
	emit_changed();
}

Dictionary AudioStreamFLAC::get_tags() const {
	return tags;
}

void AudioStreamFLAC::update_decoded() {
	// Dropped first, so switching to compressed mode or setting invalid data releases the decoded
	// audio, and a decode that fails leaves null instead of stale audio.
	decoded = nullptr;
	if (load_mode != LOAD_MODE_DECOMPRESSED || !is_valid()) {
		return;
	}
	// Turns the length back into whole frames. Rounding matters: the division in set_data() may
	// leave the product a hair under the true count, and cutting it off would lose a frame.
	decoded = decode_whole(data, static_cast<int64_t>(std::llround(length * sample_rate)), channel_count, printed_faults);
}

void AudioStreamFLAC::set_load_mode(int32_t p_mode) {
	ERR_FAIL_COND(p_mode != LOAD_MODE_COMPRESSED && p_mode != LOAD_MODE_DECOMPRESSED);
	// Setting the same mode again must not decode the whole file a second time.
	if (p_mode == load_mode) {
		return;
	}
	load_mode = p_mode;
	update_decoded();
	emit_changed();
}

int32_t AudioStreamFLAC::get_load_mode() const {
	return load_mode;
}

Ref<AudioStreamPlayback> AudioStreamFLAC::_instantiate_playback() const {
	Ref<AudioStreamPlaybackFLAC> playback;
	playback.instantiate();
	// The engine's method is const, but a Ref needs a mutable pointer; the cast is there only for
	// that.
	playback->set_stream(Ref<AudioStreamFLAC>(const_cast<AudioStreamFLAC *>(this)));
	return playback;
}

String AudioStreamFLAC::_get_stream_name() const {
	return "FLAC";
}

// 0 when the data is invalid or its total could not be found.
double AudioStreamFLAC::_get_length() const {
	return length;
}

// Lets several playbacks of the same stream sound at once.
bool AudioStreamFLAC::_is_monophonic() const {
	return false;
}

double AudioStreamFLAC::_get_bpm() const {
	return bpm;
}

int32_t AudioStreamFLAC::_get_beat_count() const {
	return beat_count;
}

Dictionary AudioStreamFLAC::_get_tags() const {
	return tags;
}

TypedArray<Dictionary> AudioStreamFLAC::_get_parameter_list() const {
	return looping_parameter_list();
}

bool AudioStreamFLAC::_has_loop() const {
	return loop;
}

int32_t AudioStreamFLAC::_get_bar_beats() const {
	return bar_beats;
}

// The methods are bound before the properties, as ADD_PROPERTY looks up its setter and getter by
// name among those already bound.
void AudioStreamFLAC::_bind_methods() {
	ClassDB::bind_static_method("AudioStreamFLAC", D_METHOD("load_from_buffer", "stream_data"), &AudioStreamFLAC::load_from_buffer);
	ClassDB::bind_static_method("AudioStreamFLAC", D_METHOD("load_from_file", "path"), &AudioStreamFLAC::load_from_file);
	ClassDB::bind_method(D_METHOD("set_data", "data"), &AudioStreamFLAC::set_data);
	ClassDB::bind_method(D_METHOD("get_data"), &AudioStreamFLAC::get_data);
	ClassDB::bind_method(D_METHOD("is_valid"), &AudioStreamFLAC::is_valid);
	ClassDB::bind_method(D_METHOD("get_channel_count"), &AudioStreamFLAC::get_channel_count);
	ClassDB::bind_method(D_METHOD("get_sample_rate"), &AudioStreamFLAC::get_sample_rate);
	ClassDB::bind_method(D_METHOD("get_bits_per_sample"), &AudioStreamFLAC::get_bits_per_sample);
	ClassDB::bind_method(D_METHOD("set_loop", "enabled"), &AudioStreamFLAC::set_loop);
	ClassDB::bind_method(D_METHOD("has_loop"), &AudioStreamFLAC::has_loop);
	ClassDB::bind_method(D_METHOD("set_loop_offset", "seconds"), &AudioStreamFLAC::set_loop_offset);
	ClassDB::bind_method(D_METHOD("get_loop_offset"), &AudioStreamFLAC::get_loop_offset);
	ClassDB::bind_method(D_METHOD("set_loop_end", "seconds"), &AudioStreamFLAC::set_loop_end);
	ClassDB::bind_method(D_METHOD("get_loop_end"), &AudioStreamFLAC::get_loop_end);
	ClassDB::bind_method(D_METHOD("set_bpm", "bpm"), &AudioStreamFLAC::set_bpm);
	ClassDB::bind_method(D_METHOD("get_bpm"), &AudioStreamFLAC::get_bpm);
	ClassDB::bind_method(D_METHOD("set_beat_count", "count"), &AudioStreamFLAC::set_beat_count);
	ClassDB::bind_method(D_METHOD("get_beat_count"), &AudioStreamFLAC::get_beat_count);
	ClassDB::bind_method(D_METHOD("set_bar_beats", "count"), &AudioStreamFLAC::set_bar_beats);
	ClassDB::bind_method(D_METHOD("get_bar_beats"), &AudioStreamFLAC::get_bar_beats);
	ClassDB::bind_method(D_METHOD("set_tags", "tags"), &AudioStreamFLAC::set_tags);
	ClassDB::bind_method(D_METHOD("get_tags"), &AudioStreamFLAC::get_tags);
	ClassDB::bind_method(D_METHOD("apply_loop_tags"), &AudioStreamFLAC::apply_loop_tags);
	ClassDB::bind_method(D_METHOD("set_load_mode", "mode"), &AudioStreamFLAC::set_load_mode);
	ClassDB::bind_method(D_METHOD("get_load_mode"), &AudioStreamFLAC::get_load_mode);

	ClassDB::bind_integer_constant("AudioStreamFLAC", "LoadMode", "LOAD_MODE_COMPRESSED", LOAD_MODE_COMPRESSED);
	ClassDB::bind_integer_constant("AudioStreamFLAC", "LoadMode", "LOAD_MODE_DECOMPRESSED", LOAD_MODE_DECOMPRESSED);

	// Stays first: a saved resource is loaded in this order, and the loop points below are clamped
	// against the length that set_data() finds. Saved tags also come later, so they replace the
	// ones read from the data.
	ADD_PROPERTY(PropertyInfo(Variant::PACKED_BYTE_ARRAY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE), "set_data", "get_data");
	ADD_PROPERTY(PropertyInfo(Variant::BOOL, "loop"), "set_loop", "has_loop");
	// The range only guides the inspector; the limit the setter applies is the stream's length.
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "loop_offset", PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s"), "set_loop_offset", "get_loop_offset");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "loop_end", PROPERTY_HINT_RANGE, "0,36000,0.001,suffix:s"), "set_loop_end", "get_loop_end");
	ADD_PROPERTY(PropertyInfo(Variant::FLOAT, "bpm", PROPERTY_HINT_RANGE, "0,400,0.01,or_greater"), "set_bpm", "get_bpm");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "beat_count", PROPERTY_HINT_RANGE, "0,512,1,or_greater"), "set_beat_count", "get_beat_count");
	ADD_PROPERTY(PropertyInfo(Variant::INT, "bar_beats", PROPERTY_HINT_RANGE, "2,32,1,or_greater"), "set_bar_beats", "get_bar_beats");
	// Saved with the resource but not shown in the inspector.
	ADD_PROPERTY(PropertyInfo(Variant::DICTIONARY, "tags", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NO_EDITOR), "set_tags", "get_tags");
	// The hint numbers its entries from 0 in the order written, so they have to follow the values
	// of the LoadMode constants.
	ADD_PROPERTY(PropertyInfo(Variant::INT, "load_mode", PROPERTY_HINT_ENUM, "Compressed In Memory,Decompressed On Load"), "set_load_mode", "get_load_mode");
}

} // namespace godot
