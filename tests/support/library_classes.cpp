/*
 * Builds the table of classes the library is expected to register, with the overrides, methods,
 * properties and constants of each. Both stream classes get their methods from one function and
 * share the other lists, so the two formats differ just in class names and in the facts they
 * report. The table is made once and handed out by reference, and the list of class names is
 * derived from it. Loaders and editor classes are separate fixed lists. Order is part of the
 * expectation throughout, so a new entry belongs where registration puts it.
 */
#include "support/library_classes.h"

namespace {

// Short names keep each expectation on one row. INT32 and DOUBLE are metadata that give the width
// of the C++ type behind a plain INT or FLOAT.
constexpr auto NONE = GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
constexpr auto INT32 = GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT32;
constexpr auto DOUBLE = GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE;
constexpr auto NIL = GDEXTENSION_VARIANT_TYPE_NIL;
constexpr auto BOOL = GDEXTENSION_VARIANT_TYPE_BOOL;
constexpr auto INT = GDEXTENSION_VARIANT_TYPE_INT;
constexpr auto FLOAT = GDEXTENSION_VARIANT_TYPE_FLOAT;
constexpr auto BYTES = GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY;
constexpr auto STRING = GDEXTENSION_VARIANT_TYPE_STRING;
constexpr auto OBJECT = GDEXTENSION_VARIANT_TYPE_OBJECT;
constexpr auto DICTIONARY = GDEXTENSION_VARIANT_TYPE_DICTIONARY;

// A stream's methods: the static loads, the data and what it learned (p_facts), then the settings.
std::vector<MethodExpectation> stream_methods(const std::string &p_class, const std::vector<std::string> &p_facts) {
	// A row reads name, argument names, types and metadata, has_return, return type and metadata,
	// is_const, then is_static and return_class. The three argument lists must be equally long.
	// The two loads fill in the last two fields, as they are static and return an object of
	// p_class; the other rows keep the defaults.
	std::vector<MethodExpectation> methods = {
		{ "load_from_buffer", { "stream_data" }, { BYTES }, { NONE }, true, OBJECT, NONE, false, true, p_class },
		{ "load_from_file", { "path" }, { STRING }, { NONE }, true, OBJECT, NONE, false, true, p_class },
		{ "set_data", { "data" }, { BYTES }, { NONE }, false, NIL, NONE, false },
		{ "get_data", {}, {}, {}, true, BYTES, NONE, true },
		{ "is_valid", {}, {}, {}, true, BOOL, NONE, true },
	};
	// Each fact is a const getter without arguments that returns a 32-bit integer. They go in
	// before the settings because the list follows registration order.
	for (const std::string &fact : p_facts) {
		methods.push_back({ fact, {}, {}, {}, true, INT, INT32, true });
	}
	// A setter has no return, written as false, NIL, NONE, and a getter is const. apply_loop_tags
	// is neither: it returns a BOOL and is not const, since it changes the stream.
	const std::vector<MethodExpectation> settings = {
		{ "set_loop", { "enabled" }, { BOOL }, { NONE }, false, NIL, NONE, false },
		{ "has_loop", {}, {}, {}, true, BOOL, NONE, true },
		{ "set_loop_offset", { "seconds" }, { FLOAT }, { DOUBLE }, false, NIL, NONE, false },
		{ "get_loop_offset", {}, {}, {}, true, FLOAT, DOUBLE, true },
		{ "set_loop_end", { "seconds" }, { FLOAT }, { DOUBLE }, false, NIL, NONE, false },
		{ "get_loop_end", {}, {}, {}, true, FLOAT, DOUBLE, true },
		{ "set_bpm", { "bpm" }, { FLOAT }, { DOUBLE }, false, NIL, NONE, false },
		{ "get_bpm", {}, {}, {}, true, FLOAT, DOUBLE, true },
		{ "set_beat_count", { "count" }, { INT }, { INT32 }, false, NIL, NONE, false },
		{ "get_beat_count", {}, {}, {}, true, INT, INT32, true },
		{ "set_bar_beats", { "count" }, { INT }, { INT32 }, false, NIL, NONE, false },
		{ "get_bar_beats", {}, {}, {}, true, INT, INT32, true },
		{ "set_tags", { "tags" }, { DICTIONARY }, { NONE }, false, NIL, NONE, false },
		{ "get_tags", {}, {}, {}, true, DICTIONARY, NONE, true },
		{ "apply_loop_tags", {}, {}, {}, true, BOOL, NONE, false },
		{ "set_load_mode", { "mode" }, { INT }, { INT32 }, false, NIL, NONE, false },
		{ "get_load_mode", {}, {}, {}, true, INT, INT32, true },
	};
	methods.insert(methods.end(), settings.begin(), settings.end());
	return methods;
}

std::vector<LibraryClass> make_classes() {
	// The three override lists serve both formats, so an override that just one format gains needs
	// a list of its own.
	const std::vector<std::string> stream_overrides = { "_instantiate_playback", "_get_stream_name", "_get_length", "_is_monophonic", "_get_bpm",
		"_get_beat_count", "_get_tags", "_get_parameter_list", "_has_loop", "_get_bar_beats" };
	const std::vector<std::string> playback_overrides = { "_start", "_stop", "_is_playing", "_get_loop_count", "_get_playback_position", "_seek",
		"_tag_used_streams", "_set_parameter", "_get_parameter", "_mix_resampled", "_get_stream_sampling_rate" };
	const std::vector<std::string> loader_overrides = { "_get_recognized_extensions", "_recognize_path", "_handles_type", "_get_resource_type", "_load" };

	// Each setter and getter named here must also be a row in stream_methods. The names in
	// load_mode's hint string stand in the order of the LoadMode values below, 0 then 1.
	const std::vector<PropertyExpectation> stream_properties = {
		{ "data", BYTES, 0, "", 2, "set_data", "get_data" },
		{ "loop", BOOL, 0, "", 6, "set_loop", "has_loop" },
		{ "loop_offset", FLOAT, 1, "0,36000,0.001,suffix:s", 6, "set_loop_offset", "get_loop_offset" },
		{ "loop_end", FLOAT, 1, "0,36000,0.001,suffix:s", 6, "set_loop_end", "get_loop_end" },
		{ "bpm", FLOAT, 1, "0,400,0.01,or_greater", 6, "set_bpm", "get_bpm" },
		{ "beat_count", INT, 1, "0,512,1,or_greater", 6, "set_beat_count", "get_beat_count" },
		{ "bar_beats", INT, 1, "2,32,1,or_greater", 6, "set_bar_beats", "get_bar_beats" },
		{ "tags", DICTIONARY, 0, "", 2, "set_tags", "get_tags" },
		{ "load_mode", INT, 2, "Compressed In Memory,Decompressed On Load", 6, "set_load_mode", "get_load_mode" },
	};
	const std::vector<ConstantExpectation> stream_constants = {
		{ "LoadMode", "LOAD_MODE_COMPRESSED", 0 },
		{ "LoadMode", "LOAD_MODE_DECOMPRESSED", 1 },
	};
	// Playback and loader rows have empty method and property lists and leave constants at its
	// default. The FLAC stream reports two facts more than the Opus one.
	return {
		{ "AudioStreamOggOpus", "AudioStream", stream_overrides, stream_methods("AudioStreamOggOpus", { "get_channel_count" }), stream_properties, stream_constants },
		{ "AudioStreamPlaybackOggOpus", "AudioStreamPlaybackResampled", playback_overrides, {}, {} },
		{ "ResourceFormatLoaderOggOpus", "ResourceFormatLoader", loader_overrides, {}, {} },
		{ "AudioStreamFLAC", "AudioStream", stream_overrides,
				stream_methods("AudioStreamFLAC", { "get_channel_count", "get_sample_rate", "get_bits_per_sample" }), stream_properties, stream_constants },
		{ "AudioStreamPlaybackFLAC", "AudioStreamPlaybackResampled", playback_overrides, {}, {} },
		{ "ResourceFormatLoaderFLAC", "ResourceFormatLoader", loader_overrides, {}, {} },
	};
}

} // namespace

// Built on first use: other files' tables are made from this one while they are initialised.
const std::vector<LibraryClass> &library_classes() {
	// A function-local static is initialised once, even with several threads calling, and
	// references to it stay good until the program exits.
	static const std::vector<LibraryClass> classes = make_classes();
	return classes;
}

std::vector<std::string> library_class_names() {
	std::vector<std::string> names;
	for (const LibraryClass &c : library_classes()) {
		names.push_back(c.name);
	}
	return names;
}

// FLAC stands first although its loader comes last in the class table: this is the order of the
// engine's loader list, not that of registration.
const std::vector<std::string> &library_loaders() {
	static const std::vector<std::string> loaders = { "ResourceFormatLoaderFLAC", "ResourceFormatLoaderOggOpus" };
	return loaders;
}

// The one entry is also the parent that both library loaders name in the table.
const std::vector<std::string> &engine_loaders() {
	static const std::vector<std::string> loaders = { "ResourceFormatLoader" };
	return loaders;
}

// These are not in library_classes, so a check that covers the editor level has to join the two
// lists, the six first.
const std::vector<std::string> &editor_class_names() {
	static const std::vector<std::string> names = { "ResourceImporterOggOpus", "ResourceImporterFLAC", "CorvaneWaveform", "CorvaneEditorPlugin" };
	return names;
}
