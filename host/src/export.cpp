// Models which files an export puts in the pack: an imported file's resources (its [remap] paths) and its .import
// file with only [remap] left, a "keep" file's source as it is, nothing of a "skip" file, every other project file but
// .godot/ as it is: editor/export/editor_export_platform.cpp (_export_project_files, save_proxy).
#include "internal.h"

#include "corvane_host/editor.h"

namespace corvane_host {

namespace editor {

using namespace internal;

static bool copy_into(const std::string &p_dir, const std::string &p_relative) {
	std::vector<uint8_t> bytes;
	if (!read_bytes("res://" + p_relative, bytes)) {
		engine_error("stand-in: cannot read res://" + p_relative + " for the export");
		return false;
	}
	const size_t slash = p_relative.find_last_of('/');
	if (slash != std::string::npos) {
		make_dir_recursive(p_dir + "/" + p_relative.substr(0, slash));
	}
	return write_bytes(p_dir + "/" + p_relative, bytes);
}

void export_project(const std::string &p_dir) {
	make_dir_recursive(p_dir);
	const std::string res = "res://";
	for (const std::string &relative : list_files(res, { ".godot" })) {
		if (relative.size() > 7 && relative.compare(relative.size() - 7, 7, ".import") == 0) {
			continue;
		}
		ConfigFile config;
		if (!file_exists(res + relative + ".import") || !load_config(res + relative + ".import", config)) {
			copy_into(p_dir, relative);
			continue;
		}
		const Value importer = config.get("remap", "importer");
		const std::string importer_name = importer.type() == Value::Type::STRING ? importer.as_string() : std::string();
		if (importer_name == "keep") {
			copy_into(p_dir, relative);
			continue;
		}
		if (importer_name == "skip") {
			continue;
		}
		for (const std::string &key : config_keys(res + relative + ".import", "remap")) {
			if (key == "path" || key.rfind("path.", 0) == 0) {
				const std::string path = config.get("remap", key).as_string();
				copy_into(p_dir, path.compare(0, res.size(), res) == 0 ? path.substr(res.size()) : path);
			}
		}
		config.erase_section("deps");
		config.erase_section("params");
		const std::string text = config.encode();
		write_bytes(p_dir + "/" + relative + ".import", std::vector<uint8_t>(text.begin(), text.end()));
	}
}

} // namespace editor

} // namespace corvane_host
