/*
 * Base for an importer that turns source files into resources for the editor. The editor finds an
 * importer by its extensions and priority, asks it for presets and options, then calls _import,
 * which writes its result at the save path plus the extension from _get_save_extension.
 * register_virtuals finds what a subclass T implements by comparing method types with those of its
 * base B.
 */
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/resource_importer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <cstdint>
#include <type_traits>

namespace godot {

// An importer of the editor's Import dock; the engine calls only the virtuals a class overrides.
class EditorImportPlugin : public ResourceImporter {
	GDEXTENSION_CLASS(EditorImportPlugin, ResourceImporter)

public:
	virtual String _get_importer_name() const { return String(); }
	virtual String _get_visible_name() const { return String(); }
	virtual int32_t _get_preset_count() const { return 0; }
	// The argument is a preset index, from 0 to _get_preset_count() - 1.
	virtual String _get_preset_name(int32_t) const { return String(); }
	virtual PackedStringArray _get_recognized_extensions() const { return PackedStringArray(); }
	// Takes the source path and a preset index; each Dictionary describes one option, with at
	// least its name and default_value.
	virtual TypedArray<Dictionary> _get_import_options(const String &, int32_t) const { return TypedArray<Dictionary>(); }
	virtual String _get_save_extension() const { return String(); }
	virtual String _get_resource_type() const { return String(); }
	virtual float _get_priority() const { return 0.0f; }
	virtual int32_t _get_import_order() const { return 0; }
	virtual int32_t _get_format_version() const { return 0; }
	// Takes the source path, the option's name and the current option values; false hides the
	// option.
	virtual bool _get_option_visibility(const String &, const StringName &, const Dictionary &) const { return false; }
	// The arguments are the source file, the save path without extension, the option values, and
	// two lists the importer may fill: platform variants and generated files. The default returns
	// OK without writing anything.
	virtual Error _import(const String &, const String &, const Dictionary &, const TypedArray<String> &, const TypedArray<String> &) const { return OK; }
	virtual bool _can_import_threaded() const { return false; }

	template <typename T, typename B>
	static void register_virtuals() {
		ResourceImporter::register_virtuals<T, B>();
		// If T declares _get_importer_name, &T:: gives a String (T::*)() const and &B:: names
		// another class, so it is bound; if T inherits it, the two types are equal and nothing is
		// bound.
		if constexpr (!std::is_same_v<decltype(&B::_get_importer_name), decltype(&T::_get_importer_name)>) {
			BIND_VIRTUAL_METHOD(T, _get_importer_name, 201670096);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_visible_name), decltype(&T::_get_visible_name)>) {
			BIND_VIRTUAL_METHOD(T, _get_visible_name, 201670096);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_preset_count), decltype(&T::_get_preset_count)>) {
			BIND_VIRTUAL_METHOD(T, _get_preset_count, 3905245786);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_preset_name), decltype(&T::_get_preset_name)>) {
			BIND_VIRTUAL_METHOD(T, _get_preset_name, 844755477);
		}
		// The condition is compiled for every T, so T's version must be accessible from this class
		// and not overloaded, or &T:: does not compile.
		if constexpr (!std::is_same_v<decltype(&B::_get_recognized_extensions), decltype(&T::_get_recognized_extensions)>) {
			BIND_VIRTUAL_METHOD(T, _get_recognized_extensions, 1139954409);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_import_options), decltype(&T::_get_import_options)>) {
			BIND_VIRTUAL_METHOD(T, _get_import_options, 520498173);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_save_extension), decltype(&T::_get_save_extension)>) {
			BIND_VIRTUAL_METHOD(T, _get_save_extension, 201670096);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_resource_type), decltype(&T::_get_resource_type)>) {
			BIND_VIRTUAL_METHOD(T, _get_resource_type, 201670096);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_priority), decltype(&T::_get_priority)>) {
			BIND_VIRTUAL_METHOD(T, _get_priority, 1740695150);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_import_order), decltype(&T::_get_import_order)>) {
			BIND_VIRTUAL_METHOD(T, _get_import_order, 3905245786);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_format_version), decltype(&T::_get_format_version)>) {
			BIND_VIRTUAL_METHOD(T, _get_format_version, 3905245786);
		}
		if constexpr (!std::is_same_v<decltype(&B::_get_option_visibility), decltype(&T::_get_option_visibility)>) {
			BIND_VIRTUAL_METHOD(T, _get_option_visibility, 240466755);
		}
		if constexpr (!std::is_same_v<decltype(&B::_import), decltype(&T::_import)>) {
			BIND_VIRTUAL_METHOD(T, _import, 4108152118);
		}
		// What counts is that T declares the method, not what it returns: an override that also
		// returns false is still bound.
		if constexpr (!std::is_same_v<decltype(&B::_can_import_threaded), decltype(&T::_can_import_threaded)>) {
			BIND_VIRTUAL_METHOD(T, _can_import_threaded, 36873697);
		}
	}
};

} // namespace godot
