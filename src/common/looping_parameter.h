#pragma once

// The player's "looping" switch, as the engine's music streams list it (get_parameter_list in
// modules/vorbis and modules/minimp3): a checkable bool whose default, nil, leaves the stream's loop.

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

inline TypedArray<Dictionary> looping_parameter_list() {
	// PropertyInfo's Dictionary form, as the engine's AudioStream::get_parameter_list reads it.
	Dictionary looping;
	looping["name"] = "looping";
	looping["class_name"] = StringName();
	looping["type"] = static_cast<int64_t>(Variant::BOOL);
	looping["hint"] = static_cast<int64_t>(PROPERTY_HINT_NONE);
	looping["hint_string"] = String();
	looping["usage"] = static_cast<int64_t>(PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_CHECKABLE);
	looping["default_value"] = Variant();
	TypedArray<Dictionary> list;
	list.push_back(looping);
	return list;
}

// The parameter as one playback holds it: a value overrides the stream's loop for this playback,
// nil clears it, as the engine's own playbacks take it in set_parameter.
struct LoopingParameter {
	bool is_set = false;
	bool value = false;

	void set(const StringName &p_name, const Variant &p_value) {
		if (p_name != StringName("looping")) {
			return;
		}
		is_set = p_value.get_type() != Variant::NIL;
		value = is_set && static_cast<bool>(p_value);
	}

	Variant get(const StringName &p_name) const {
		if (is_set && p_name == StringName("looping")) {
			return value;
		}
		return Variant();
	}

	bool loops(bool p_stream_loop) const {
		return is_set ? value : p_stream_loop;
	}
};

} // namespace godot
