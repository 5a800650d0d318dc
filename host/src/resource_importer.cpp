// Models the engine's importer classes as the library meets them: ResourceImporter and EditorImportPlugin's virtuals
// and what the engine does without an override: core/io/resource_importer.cpp, editor/import/editor_import_plugin.cpp.
// ResourceFormatImporter, the importer list and the imports are the real editor's to test (tests/engine/editor).
#include "internal.h"

namespace corvane_host {
namespace internal {

void declare_resource_importer_classes() {
	using Args = std::vector<Value>;
	// The base is declared first because EditorImportPlugin names it as its parent. It gets no
	// factory and is marked as not instantiable, while the plugin's factory creates a plain
	// HostObject.
	ClassInfo &importer = declare_engine_class("ResourceImporter", "RefCounted", nullptr);
	importer.record.instantiable = false;

	// EditorImportPlugin's GDVIRTUAL calls; without an override it gives what ResourceImporter does, or reports
	// the add-on as the engine does.
	ClassInfo &plugin = declare_engine_class("EditorImportPlugin", "ResourceImporter", [](const ClassInfo *c) { return new HostObject(c); });
	// Builds the fallback for a virtual the add-on should have overridden: it reports the name,
	// then still returns a value of the declared type so the caller can go on. The name is
	// captured as a pointer, not copied, so it must be a string literal or otherwise outlive the
	// lambda.
	const auto unimplemented = [](const char *p_name, Value p_value) {
		return [p_name, p_value](HostObject *, const Args &) {
			engine_error(std::string("Unimplemented ") + p_name + " in add-on.");
			return p_value;
		};
	};
	// The silent counterpart, for virtuals that are optional: the same fixed value on each call,
	// with no error. The object and arguments are ignored.
	const auto gives = [](Value p_value) {
		return [p_value](HostObject *, const Args &) { return p_value; };
	};
	const GDExtensionVariantType STRING = GDEXTENSION_VARIANT_TYPE_STRING;
	const GDExtensionVariantType INT = GDEXTENSION_VARIANT_TYPE_INT;
	declare_engine_virtual(plugin, "_get_importer_name", 201670096u, true, false, STRING, false, {}, unimplemented("_get_importer_name", Value("")));
	declare_engine_virtual(plugin, "_get_visible_name", 201670096u, true, false, STRING, false, {}, unimplemented("_get_visible_name", Value("")));
	// Without an override there are zero presets and no error, while _get_preset_name below does
	// report if it is asked for.
	declare_engine_virtual(plugin, "_get_preset_count", 3905245786u, true, false, INT, true, {}, gives(Value(int64_t(0))));
	declare_engine_virtual(plugin, "_get_preset_name", 844755477u, true, false, STRING, false, { INT }, unimplemented("_get_preset_name", Value("")));
	declare_engine_virtual(plugin, "_get_recognized_extensions", 1139954409u, true, false, GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, false, {},
			unimplemented("_get_recognized_extensions", Value(std::vector<std::string>())));
	declare_engine_virtual(plugin, "_get_import_options", 520498173u, true, false, GDEXTENSION_VARIANT_TYPE_ARRAY, false, { STRING, INT },
			unimplemented("_get_import_options", Value::array({})));
	declare_engine_virtual(plugin, "_get_save_extension", 201670096u, true, false, STRING, false, {}, unimplemented("_get_save_extension", Value("")));
	declare_engine_virtual(plugin, "_get_resource_type", 201670096u, true, false, STRING, false, {}, unimplemented("_get_resource_type", Value("")));
	// The fallback is a negative priority and comes with an error; it is a double to match the
	// declared FLOAT return.
	declare_engine_virtual(plugin, "_get_priority", 1740695150u, true, false, GDEXTENSION_VARIANT_TYPE_FLOAT, false, {}, unimplemented("_get_priority", Value(-1.0)));
	declare_engine_virtual(plugin, "_get_import_order", 3905245786u, true, false, INT, true, {}, unimplemented("_get_import_order", Value(int64_t(-1))));
	// Silent 0, unlike _get_import_order just above, which reports an error and gives -1.
	declare_engine_virtual(plugin, "_get_format_version", 3905245786u, true, false, INT, true, {}, gives(Value(int64_t(0))));
	declare_engine_virtual(plugin, "_get_option_visibility", 240466755u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false,
			{ STRING, GDEXTENSION_VARIANT_TYPE_STRING_NAME, GDEXTENSION_VARIANT_TYPE_DICTIONARY }, unimplemented("_get_option_visibility", Value(false)));
	// The arguments are two strings, a dictionary and two arrays. The INT result is an error code,
	// so a missing override reads as a failed import rather than as 0.
	declare_engine_virtual(plugin, "_import", 4108152118u, true, false, INT, false,
			{ STRING, STRING, GDEXTENSION_VARIANT_TYPE_DICTIONARY, GDEXTENSION_VARIANT_TYPE_ARRAY, GDEXTENSION_VARIANT_TYPE_ARRAY },
			unimplemented("_import", Value(int64_t(37)))); // ERR_METHOD_NOT_FOUND
	// Threaded import is allowed unless the add-on overrides this to say otherwise.
	declare_engine_virtual(plugin, "_can_import_threaded", 36873697u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false, {}, gives(Value(true)));
}

} // namespace internal
} // namespace corvane_host
