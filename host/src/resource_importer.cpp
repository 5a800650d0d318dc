// Models the engine's importers as the library meets them: ResourceImporter and EditorImportPlugin's virtuals and
// what the engine does without an override, and ResourceFormatImporter, the loader behind the extensions' that
// answers for any path with a .import file naming an imported resource and an importer list the editor's plugins
// add to: core/io/resource_importer.cpp, editor/import/editor_import_plugin.cpp.
#include "internal.h"

#include <algorithm>
#include <cctype>

namespace corvane_host {
namespace internal {

static constexpr int64_t ERR_FILE_CORRUPT = 16;

static std::vector<HostObject *> importers; // each holds a reference

void add_importer(HostObject *p_importer, bool p_first_priority) {
	if (!p_importer || !p_importer->is_class("ResourceImporter")) {
		engine_error("Condition \"p_importer.is_null()\" is true.");
		return;
	}
	ref_reference(p_importer);
	importers.insert(p_first_priority ? importers.begin() : importers.end(), p_importer);
}

void remove_importer(HostObject *p_importer) {
	auto it = std::find(importers.begin(), importers.end(), p_importer);
	if (!p_importer || it == importers.end()) {
		engine_error("Condition \"p_importer.is_null()\" is true.");
		return;
	}
	importers.erase(it);
	ref_release(p_importer);
}

std::vector<HostObject *> importer_list() {
	return importers;
}

HostObject *importer_by_name(const std::string &p_name) {
	for (HostObject *importer : importers) {
		if (call_virtual(importer, "_get_importer_name", {}).as_string() == p_name) {
			return importer;
		}
	}
	return nullptr;
}

// The importer of the highest priority above 0 that takes the extension.
HostObject *importer_by_extension(const std::string &p_extension) {
	std::string extension = p_extension;
	for (char &c : extension) {
		c = char(std::tolower(uint8_t(c)));
	}
	HostObject *best = nullptr;
	double priority = 0.0;
	for (HostObject *importer : importers) {
		for (const std::string &e : call_virtual(importer, "_get_recognized_extensions", {}).as_strings()) {
			const double p = call_virtual(importer, "_get_priority", {}).as_float();
			if (e == extension && p > priority) {
				best = importer;
				priority = p;
			}
		}
	}
	return best;
}

std::string import_base_path(const std::string &p_path) {
	const size_t slash = p_path.find_last_of('/');
	const std::string file = slash == std::string::npos ? p_path : p_path.substr(slash + 1);
	return "res://.godot/imported/" + file + "-" + md5_text(std::vector<uint8_t>(p_path.begin(), p_path.end()));
}

void resource_importer_teardown() {
	std::vector<HostObject *> left;
	left.swap(importers);
	for (HostObject *importer : left) {
		engine_error("stand-in: an importer was still added to ResourceFormatImporter at shutdown");
		ref_release(importer);
	}
}

// ResourceFormatImporter::_get_path_and_type: [remap]'s first path (path.<feature> is not modelled) and type.
static int64_t path_and_type(const std::string &p_path, std::string &r_path, std::string &r_type) {
	ConfigFile config;
	if (!load_config(p_path + ".import", config)) {
		return 12; // ERR_FILE_CANT_OPEN
	}
	const Value path = config.get("remap", "path");
	const Value type = config.get("remap", "type");
	r_path = path.type() == Value::Type::STRING ? path.as_string() : std::string();
	r_type = type.type() == Value::Type::STRING ? type.as_string() : std::string();
	return r_path.empty() || r_type.empty() ? ERR_FILE_CORRUPT : 0;
}

void declare_resource_importer_classes() {
	using Args = std::vector<Value>;
	ClassInfo &importer = declare_engine_class("ResourceImporter", "RefCounted", nullptr);
	importer.record.instantiable = false;

	// EditorImportPlugin's GDVIRTUAL calls; without an override it gives what ResourceImporter does, or reports
	// the add-on as the engine does.
	ClassInfo &plugin = declare_engine_class("EditorImportPlugin", "ResourceImporter", [](const ClassInfo *c) { return new HostObject(c); });
	const auto unimplemented = [](const char *p_name, Value p_value) {
		return [p_name, p_value](HostObject *, const Args &) {
			engine_error(std::string("Unimplemented ") + p_name + " in add-on.");
			return p_value;
		};
	};
	const auto gives = [](Value p_value) {
		return [p_value](HostObject *, const Args &) { return p_value; };
	};
	const GDExtensionVariantType STRING = GDEXTENSION_VARIANT_TYPE_STRING;
	const GDExtensionVariantType INT = GDEXTENSION_VARIANT_TYPE_INT;
	declare_engine_virtual(plugin, "_get_importer_name", 201670096u, true, false, STRING, false, {}, unimplemented("_get_importer_name", Value("")));
	declare_engine_virtual(plugin, "_get_visible_name", 201670096u, true, false, STRING, false, {}, unimplemented("_get_visible_name", Value("")));
	declare_engine_virtual(plugin, "_get_preset_count", 3905245786u, true, false, INT, true, {}, gives(Value(int64_t(0))));
	declare_engine_virtual(plugin, "_get_preset_name", 844755477u, true, false, STRING, false, { INT }, unimplemented("_get_preset_name", Value("")));
	declare_engine_virtual(plugin, "_get_recognized_extensions", 1139954409u, true, false, GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, false, {},
			unimplemented("_get_recognized_extensions", Value(std::vector<std::string>())));
	declare_engine_virtual(plugin, "_get_import_options", 520498173u, true, false, GDEXTENSION_VARIANT_TYPE_ARRAY, false, { STRING, INT },
			unimplemented("_get_import_options", Value::array({})));
	declare_engine_virtual(plugin, "_get_save_extension", 201670096u, true, false, STRING, false, {}, unimplemented("_get_save_extension", Value("")));
	declare_engine_virtual(plugin, "_get_resource_type", 201670096u, true, false, STRING, false, {}, unimplemented("_get_resource_type", Value("")));
	declare_engine_virtual(plugin, "_get_priority", 1740695150u, true, false, GDEXTENSION_VARIANT_TYPE_FLOAT, false, {}, unimplemented("_get_priority", Value(-1.0)));
	declare_engine_virtual(plugin, "_get_import_order", 3905245786u, true, false, INT, true, {}, unimplemented("_get_import_order", Value(int64_t(-1))));
	declare_engine_virtual(plugin, "_get_format_version", 3905245786u, true, false, INT, true, {}, gives(Value(int64_t(0))));
	declare_engine_virtual(plugin, "_get_option_visibility", 240466755u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false,
			{ STRING, GDEXTENSION_VARIANT_TYPE_STRING_NAME, GDEXTENSION_VARIANT_TYPE_DICTIONARY }, unimplemented("_get_option_visibility", Value(false)));
	declare_engine_virtual(plugin, "_import", 4108152118u, true, false, INT, false,
			{ STRING, STRING, GDEXTENSION_VARIANT_TYPE_DICTIONARY, GDEXTENSION_VARIANT_TYPE_ARRAY, GDEXTENSION_VARIANT_TYPE_ARRAY },
			unimplemented("_import", Value(int64_t(37)))); // ERR_METHOD_NOT_FOUND
	declare_engine_virtual(plugin, "_can_import_threaded", 36873697u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false, {}, gives(Value(true)));

	declare_engine_class("ResourceFormatImporter", "ResourceFormatLoader", nullptr);
}

void resource_importer_setup() {
	EngineFormatLoader *loader = new EngineFormatLoader(find_class_info("ResourceFormatImporter"));
	loader->handles_type = [](const std::string &) { return true; };
	// Only whether <path>.import exists.
	loader->recognize_path = [](const std::string &p_path, const std::string &) { return file_exists(p_path + ".import"); };
	loader->load = [](const std::string &p_path, const std::string &, int64_t p_cache_mode) {
		std::string path;
		std::string type;
		const int64_t error = path_and_type(p_path, path, type);
		if (error != 0) {
			return Value(error);
		}
		int64_t load_error = 0;
		const Object res = load_resource(path, p_path, type, p_cache_mode, load_error);
		return res ? Value(res) : Value(load_error);
	};
	add_engine_loader(loader);
}

} // namespace internal
} // namespace corvane_host
