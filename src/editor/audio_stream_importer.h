#pragma once

#include "common/loop_tags.h"
#include "common/read_file.h"

#include <godot_cpp/classes/editor_import_plugin.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource_saver.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <vector>

namespace godot {

// One option of the Import dock and how it reaches a stream of class S.
template <typename S>
struct AudioImportOption {
	const char *name;
	Variant::Type type;
	PropertyHint hint;
	const char *hint_string;
	double default_value;
	void (*apply)(S &p_stream, double p_value);
};

// The Ogg Vorbis importer's options, in its order, the loop end and the load mode. The editor takes an option's type from its
// default, so these are written as values of the option's type (0.0 for a float).
template <typename S>
const std::vector<AudioImportOption<S>> &audio_import_options() {
	static const std::vector<AudioImportOption<S>> options = {
		{ "loop", Variant::BOOL, PROPERTY_HINT_NONE, "", 0.0, [](S &p_stream, double p_value) { p_stream.set_loop(p_value != 0.0); } },
		{ "loop_offset", Variant::FLOAT, PROPERTY_HINT_NONE, "", 0.0, [](S &p_stream, double p_value) { p_stream.set_loop_offset(p_value); } },
		{ "loop_end", Variant::FLOAT, PROPERTY_HINT_NONE, "", 0.0, [](S &p_stream, double p_value) { p_stream.set_loop_end(p_value); } },
		{ "bpm", Variant::FLOAT, PROPERTY_HINT_RANGE, "0,400,0.01,or_greater", 0.0, [](S &p_stream, double p_value) { p_stream.set_bpm(p_value); } },
		{ "beat_count", Variant::INT, PROPERTY_HINT_RANGE, "0,512,or_greater", 0.0, [](S &p_stream, double p_value) { p_stream.set_beat_count(static_cast<int32_t>(p_value)); } },
		{ "bar_beats", Variant::INT, PROPERTY_HINT_RANGE, "2,32,or_greater", 4.0, [](S &p_stream, double p_value) { p_stream.set_bar_beats(static_cast<int32_t>(p_value)); } },
		// Stored with the compressed bytes: the resource decodes when the game loads it.
		{ "load_mode", Variant::INT, PROPERTY_HINT_ENUM, "Compressed In Memory,Decompressed On Load", 0.0, [](S &p_stream, double p_value) { p_stream.set_load_mode(static_cast<int32_t>(p_value)); } },
	};
	return options;
}

inline Variant import_option_value(Variant::Type p_type, double p_value) {
	switch (p_type) {
		case Variant::BOOL:
			return Variant(p_value != 0.0);
		case Variant::INT:
			return Variant(static_cast<int64_t>(p_value));
		default:
			return Variant(p_value);
	}
}

// An option as the .import file gave it; the engine converts a number of either type (a
// hand-written file may hold 0 for a float, as the Ogg Vorbis importer writes loop_offset).
inline double import_option_number(const Dictionary &p_options, const char *p_name, double p_default) {
	if (!p_options.has(p_name)) {
		return p_default;
	}
	Dictionary options = p_options;
	return double(options[p_name]);
}

// What the two importers share. F names the format: its stream class (Stream) and resource_type,
// importer_name, visible_name and extension, the stream's rate, and whether bytes open quietly.
template <typename F>
struct AudioStreamImport {
	using Stream = typename F::Stream;

	static PackedStringArray recognized_extensions() {
		PackedStringArray extensions;
		extensions.push_back(F::extension);
		return extensions;
	}

	// The loop the file's tags name, as the dock's defaults. Quiet: the import itself reports what
	// is wrong with the file or its tags, and the dock asks again each time it shows the file.
	static Dictionary tag_defaults(const String &p_path) {
		Dictionary defaults;
		PackedByteArray bytes;
		if (p_path.is_empty() || !read_file(p_path, bytes) || !F::opens(bytes)) {
			return defaults;
		}
		Ref<Stream> stream;
		stream.instantiate();
		stream->set_data(bytes);
		const double length = stream->_get_length();
		const double rate = F::rate(*stream.ptr());
		const LoopTags points = read_loop_tags(stream->get_tags(), rate, length, false);
		if (!points.found) {
			return defaults;
		}
		const LoopTimes times = loop_tag_times(points, rate, length);
		defaults["loop"] = 1.0;
		defaults["loop_offset"] = times.offset;
		defaults["loop_end"] = times.end;
		return defaults;
	}

	static TypedArray<Dictionary> import_options(const String &p_path) {
		const Dictionary defaults = tag_defaults(p_path);
		TypedArray<Dictionary> options;
		for (const AudioImportOption<Stream> &option : audio_import_options<Stream>()) {
			Dictionary entry;
			entry["name"] = option.name;
			entry["default_value"] = import_option_value(option.type, import_option_number(defaults, option.name, option.default_value));
			entry["property_hint"] = static_cast<int64_t>(option.hint);
			entry["hint_string"] = option.hint_string;
			options.push_back(entry);
		}
		return options;
	}

	// A file that does not open or decode fails with the stream's error and line, and nothing is saved.
	static Error import(const String &p_source_file, const String &p_save_path, const Dictionary &p_options) {
		Error error = OK;
		const Ref<Stream> stream = Stream::load_file(p_source_file, &error);
		if (stream.is_null()) {
			return error;
		}
		for (const AudioImportOption<Stream> &option : audio_import_options<Stream>()) {
			option.apply(*stream.ptr(), import_option_number(p_options, option.name, option.default_value));
		}
		return ResourceSaver::get_singleton()->save(stream, p_save_path + String(".res"));
	}
};

// The EditorImportPlugin overrides of an importer over AudioStreamImport<m_format>. They sit in each
// importer class itself because godot-cpp binds only virtuals the registered class declares.
// The engine's binary saver takes an extension class only under its base extension, "res".
// Imports run on the editor's main thread: a bad file's lines, printed from an import thread,
// reach the 4.6 editor's log off its main thread, and it crashed there ("Caller thread can't call
// this function in this node (/root)", then SIGSEGV) in about one headless import in ten.
#define AUDIO_STREAM_IMPORTER_OVERRIDES(m_format)                                                                                                                               \
	String _get_importer_name() const override { return m_format::importer_name; }                                                                                              \
	String _get_visible_name() const override { return m_format::visible_name; }                                                                                                \
	PackedStringArray _get_recognized_extensions() const override { return AudioStreamImport<m_format>::recognized_extensions(); }                                              \
	String _get_save_extension() const override { return "res"; }                                                                                                               \
	String _get_resource_type() const override { return m_format::resource_type; }                                                                                              \
	int32_t _get_preset_count() const override { return 0; }                                                                                                                    \
	String _get_preset_name(int32_t) const override { return String(); }                                                                                                        \
	float _get_priority() const override { return 1.0f; }                                                                                                                       \
	int32_t _get_import_order() const override { return IMPORT_ORDER_DEFAULT; }                                                                                                 \
	int32_t _get_format_version() const override { return 0; }                                                                                                                  \
	bool _can_import_threaded() const override { return false; }                                                                                                                \
	bool _get_option_visibility(const String &, const StringName &, const Dictionary &) const override { return true; }                                                         \
	TypedArray<Dictionary> _get_import_options(const String &p_path, int32_t) const override { return AudioStreamImport<m_format>::import_options(p_path); }                    \
	Error _import(const String &p_source_file, const String &p_save_path, const Dictionary &p_options, const TypedArray<String> &, const TypedArray<String> &) const override { \
		return AudioStreamImport<m_format>::import(p_source_file, p_save_path, p_options);                                                                                      \
	}

} // namespace godot
