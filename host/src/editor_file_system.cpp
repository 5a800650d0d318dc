// Models EditorFileSystem importing files: _reimport_file (params from the .import file, missing ones from the
// importer's option defaults, _import with the engine's base path, the .import file written with the engine's
// sections and keys, the .md5 file), _test_for_reimport, a scan, and the Import dock's Reimport and Keep File:
// editor/file_system/editor_file_system.cpp, editor/docks/import_dock.cpp.
#include "internal.h"

#include "corvane_host/editor.h"

#include <map>
#include <random>

namespace corvane_host {
namespace internal {

static constexpr int64_t OK = 0;
static constexpr int64_t ERR_FILE_CANT_OPEN = 12;

static const char IMPORTED_DIR[] = "res://.godot/imported";
// Where EditorFileSystem keeps each file's .import md5 between scans (and editor runs).
static const char FILESYSTEM_CACHE[] = "res://.godot/editor/filesystem_cache10";

static std::string extension_of(const std::string &p_path) {
	const size_t slash = p_path.find_last_of('/');
	const size_t dot = p_path.find_last_of('.');
	return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : p_path.substr(dot + 1);
}

// An unreadable file gives an empty string, which test_for_reimport treats as no digest when it
// finds one in the cache.
static std::string file_md5(const std::string &p_path) {
	std::vector<uint8_t> bytes;
	return read_bytes(p_path, bytes) ? md5_text(bytes) : std::string();
}

// FileAccess::get_multiple_md5: one digest over the files' bytes one after the other.
static std::string multiple_md5(const std::vector<std::string> &p_paths) {
	// The digest depends on the order of the paths, so writing and checking must list them alike.
	std::vector<uint8_t> all;
	for (const std::string &path : p_paths) {
		std::vector<uint8_t> bytes;
		read_bytes(path, bytes);
		all.insert(all.end(), bytes.begin(), bytes.end());
	}
	return md5_text(all);
}

// Maps each source path to the md5 of its .import file, one "path, tab, md5" line per entry. A
// cache that can't be read gives an empty map, so each file then counts as new.
static std::map<std::string, std::string> read_cache() {
	std::map<std::string, std::string> cache;
	std::vector<uint8_t> bytes;
	if (!read_bytes(FILESYSTEM_CACHE, bytes)) {
		return cache;
	}
	const std::string text(bytes.begin(), bytes.end());
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		// A last line without a line break runs to the end of the text, and start then passes the
		// size and ends the loop.
		end = end == std::string::npos ? text.size() : end;
		const std::string line = text.substr(start, end - start);
		const size_t tab = line.find('\t');
		if (tab != std::string::npos) {
			cache[line.substr(0, tab)] = line.substr(tab + 1);
		}
		start = end + 1;
	}
	return cache;
}

// Rewrites the whole cache with one entry changed. Call it after the .import file has reached its
// final content, since that is what it digests.
static void remember_import_md5(const std::string &p_path) {
	std::map<std::string, std::string> cache = read_cache();
	cache[p_path] = file_md5(p_path + ".import");
	std::string text;
	for (const auto &entry : cache) {
		text += entry.first + "\t" + entry.second + "\n";
	}
	make_dir_recursive("res://.godot/editor");
	write_bytes(FILESYSTEM_CACHE, std::vector<uint8_t>(text.begin(), text.end()));
}

// ResourceUID::create_id and id_to_text.
static std::string new_uid_text() {
	static std::mt19937_64 random{ std::random_device{}() };
	// Clearing the top bit keeps the id within the non-negative range of a signed 64-bit integer.
	uint64_t id = random() & 0x7fffffffffffffffull;
	const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
	std::string text;
	// Writes base 36 with the lowest digit first, inserting each at the front: 38 gives 'c' (38 %
	// 36 = 2), then 'b', so "bc". The do loop makes 0 come out as "a" and not as empty text.
	do {
		text.insert(text.begin(), digits[id % 36]);
		id /= 36;
	} while (id);
	return "uid://" + text;
}

static void save_text(const std::string &p_path, const std::string &p_text) {
	write_bytes(p_path, std::vector<uint8_t>(p_text.begin(), p_text.end()));
}

// Takes the importer, uid and params from an existing .import file, runs the importer, then writes
// the .import file, the .md5 file and the cache entry, in that order. Returns the importer's own
// error code, or ERR_FILE_CANT_OPEN if there is no importer.
static int64_t reimport(const std::string &p_path) {
	std::vector<std::pair<std::string, Value>> params;
	std::string importer_name;
	std::string uid;
	ConfigFile config;
	if (file_exists(p_path + ".import") && load_config(p_path + ".import", config)) {
		for (const auto &section : config.sections) {
			if (section.first == "params") {
				params = section.second;
			}
		}
		// A missing or non-string value becomes empty text, which leads to the choice by extension
		// below.
		importer_name = config.get("remap", "importer").type() == Value::Type::STRING ? config.get("remap", "importer").as_string() : "";
		uid = config.get("remap", "uid").type() == Value::Type::STRING ? config.get("remap", "uid").as_string() : "";
	}
	// The .import file is left as it is, but its digest is recorded, so that test_for_reimport
	// gets past its cache check and reaches its own keep test.
	if (importer_name == "keep" || importer_name == "skip") {
		remember_import_md5(p_path);
		return OK;
	}
	HostObject *importer = importer_name.empty() ? nullptr : importer_by_name(importer_name);
	// Also reached when the .import file names an importer that is not found.
	if (!importer) {
		importer = importer_by_extension(extension_of(p_path));
	}
	if (!importer) {
		engine_error("BUG: File queued for import, but can't be imported, importer for type '" + importer_name + "' not found.");
		return ERR_FILE_CANT_OPEN;
	}

	std::vector<std::pair<std::string, Value>> options;
	// The importer's current options decide the list. With a=5 and old=1 saved, and options a
	// (default 2) and b (default 3), the result is a=5, b=3, and old is dropped.
	for (const Value &option : call_virtual(importer, "_get_import_options", { Value(p_path), Value(int64_t(0)) }).as_array()) {
		const std::string name = option.get("name").as_string();
		Value value = option.get("default_value");
		for (const auto &param : params) {
			if (param.first == name) {
				value = param.second;
			}
		}
		options.push_back({ name, value });
	}
	std::vector<std::pair<Value, Value>> entries;
	for (const auto &option : options) {
		entries.push_back({ Value::string_name(option.first), option.second });
	}

	const std::string base_path = import_base_path(p_path);
	// The directory has to exist before _import, which writes its output there.
	make_dir_recursive(IMPORTED_DIR);
	// The two empty arrays are temporaries: anything the importer adds to them is not read back.
	const int64_t error = call_virtual(importer, "_import",
			{ Value(p_path), Value(base_path), Value::dictionary(entries), Value::array({}), Value::array({}) })
								  .as_int();

	const std::string save_extension = call_virtual(importer, "_get_save_extension", {}).as_string();
	const std::string type = call_virtual(importer, "_get_resource_type", {}).as_string();
	const int64_t version = call_virtual(importer, "_get_format_version", {}).as_int();
	std::vector<std::string> dest_paths;
	std::string text = "[remap]\n\nimporter=" + write_variant(Value(call_virtual(importer, "_get_importer_name", {}).as_string())) + "\n";
	// Version 0 is left out, and test_for_reimport takes a missing version as 0.
	if (version > 0) {
		text += "importer_version=" + itos(version) + "\n";
	}
	if (!type.empty()) {
		text += "type=" + write_variant(Value(type)) + "\n";
	}
	// An existing uid is kept so that references by uid survive a reimport.
	text += "uid=" + write_variant(Value(uid.empty() ? new_uid_text() : uid)) + "\n";
	if (error == OK) {
		// An importer with no save extension has no output file, so path, dest_files and dest_md5
		// are all left out.
		if (!save_extension.empty()) {
			dest_paths.push_back(base_path + "." + save_extension);
			text += "path=" + write_variant(Value(dest_paths.back())) + "\n";
		}
	} else {
		// test_for_reimport stops at this key, so a scan does not retry the failed import while
		// the .import file stays unchanged.
		text += "valid=false\n";
	}
	text += "\n[deps]\n\n";
	text += "source_file=" + write_variant(Value(p_path)) + "\n";
	if (!dest_paths.empty()) {
		std::vector<Value> dest;
		for (const std::string &d : dest_paths) {
			dest.push_back(Value(d));
		}
		text += "dest_files=" + write_variant(Value::array(dest)) + "\n\n";
	}
	text += "[params]\n\n";
	for (const auto &option : options) {
		text += option.first + "=" + write_variant(option.second) + "\n";
	}
	save_text(p_path + ".import", text);

	// Taken after _import has run, because the destination digest reads the files it has just
	// written.
	std::string md5s = "source_md5=\"" + file_md5(p_path) + "\"\n";
	if (!dest_paths.empty()) {
		md5s += "dest_md5=\"" + multiple_md5(dest_paths) + "\"\n\n";
	}
	save_text(base_path + ".md5", md5s);
	remember_import_md5(p_path);

	// Reported last, once the failure has been recorded on disk.
	if (error != OK) {
		engine_error("Error importing '" + p_path + "'.");
	}
	return error;
}

// True means the file must be imported. False means it is up to date or has to be left alone, as
// kept files and failed imports are. Nothing is written here.
static bool test_for_reimport(const std::string &p_path) {
	const std::map<std::string, std::string> cache = read_cache();
	auto cached = cache.find(p_path);
	// This comes before the look at valid and keep, so editing the .import file by hand makes even
	// a failed import due again.
	if (cached == cache.end() || cached->second.empty() || cached->second != file_md5(p_path + ".import")) {
		return true;
	}
	ConfigFile config;
	if (!load_config(p_path + ".import", config)) {
		return true;
	}
	std::vector<std::string> to_check;
	std::string importer_name;
	std::string source_file;
	std::vector<std::string> dest_files;
	int64_t version = 0;
	bool found_uid = false;
	for (const auto &section : config.sections) {
		// Relies on [remap] and [deps] coming first, as reimport writes them; reading stops at
		// [params], so an option named "path" is not mistaken for an output.
		if (section.first != "remap" && section.first != "deps") {
			break;
		}
		for (const auto &entry : section.second) {
			const std::string &key = entry.first;
			const Value &value = entry.second;
			if (key == "valid" && value.type() == Value::Type::BOOL && !value.as_bool()) {
				return false; // a failed import waits for the user's Reimport
			}
			// A prefix test, so a key such as "path.mobile" counts as well as plain "path".
			if (key.rfind("path", 0) == 0) {
				to_check.push_back(value.as_string());
			} else if (key == "importer_version") {
				version = value.as_int();
			} else if (key == "importer") {
				importer_name = value.as_string();
			} else if (key == "uid") {
				found_uid = true;
			} else if (key == "source_file") {
				source_file = value.as_string();
			} else if (key == "dest_files") {
				for (const Value &d : value.as_array()) {
					dest_files.push_back(d.as_string());
				}
			}
		}
	}
	// Must come before the uid test: keep_file writes no uid, and a kept file would otherwise be
	// due for import.
	if (importer_name == "keep" || importer_name == "skip") {
		return false;
	}
	if (!found_uid) {
		return true;
	}
	for (const std::string &path : to_check) {
		if (!file_exists(path)) {
			return true;
		}
	}
	HostObject *importer = importer_by_name(importer_name);
	if (!importer) {
		return true;
	}
	// Only a newer importer format counts: with 2 in the file, an importer at 3 forces a reimport
	// and one at 2 does not.
	if (call_virtual(importer, "_get_format_version", {}).as_int() > version) {
		return true;
	}
	ConfigFile md5s;
	if (!file_exists(import_base_path(p_path) + ".md5") || !load_config(import_base_path(p_path) + ".md5", md5s)) {
		return true;
	}
	// The .md5 file has no section headers, so its keys are found under the empty section name.
	const Value source_md5 = md5s.get("", "source_md5");
	const Value dest_md5 = md5s.get("", "dest_md5");
	// A different source path means the .import file was written for another location, as after a
	// move or copy.
	if (!source_file.empty() && source_file != p_path) {
		return true;
	}
	if (source_md5.type() != Value::Type::STRING || source_md5.as_string() != file_md5(p_path)) {
		return true;
	}
	// Catches output that was changed since the import. Without a dest_md5 string there is nothing
	// to compare, and the output is accepted.
	if (!dest_files.empty() && dest_md5.type() == Value::Type::STRING && dest_md5.as_string() != multiple_md5(dest_files)) {
		return true;
	}
	return false;
}

} // namespace internal

namespace editor {

using namespace internal;

int64_t reimport_file(const std::string &p_path) {
	return reimport(p_path);
}

bool needs_reimport(const std::string &p_path) {
	return test_for_reimport(p_path);
}

// Returns the paths for which an import was tried, failed ones included, since the result of
// reimport is not looked at.
std::vector<std::string> scan() {
	std::vector<std::string> imported;
	for (const std::string &relative : list_files("res://", { ".godot" })) {
		const std::string path = "res://" + relative;
		if (extension_of(path) == "import" || !importer_by_extension(extension_of(path))) {
			continue;
		}
		if (test_for_reimport(path)) {
			reimport(path);
			imported.push_back(path);
		}
	}
	return imported;
}

// ImportDock::_reimport: the importer's every option as the dock shows it, the .import file saved, then reimported.
int64_t reimport_with_options(const std::string &p_path, const std::vector<std::pair<std::string, Value>> &p_options) {
	// Chosen by extension and not from the .import file, so calling this on a kept file gives it a
	// real importer again.
	HostObject *importer = importer_by_extension(extension_of(p_path));
	if (!importer) {
		engine_error("stand-in: no importer for " + p_path);
		return ERR_FILE_CANT_OPEN;
	}
	ConfigFile config;
	if (file_exists(p_path + ".import")) {
		load_config(p_path + ".import", config);
	}
	// The old params are still needed as a source of values after the section is erased from
	// config.
	const ConfigFile current = config;
	config.set("remap", "importer", Value(call_virtual(importer, "_get_importer_name", {}).as_string()));
	config.erase_section("params");
	for (const Value &option : call_virtual(importer, "_get_import_options", { Value(p_path), Value(int64_t(0)) }).as_array()) {
		const std::string name = option.get("name").as_string();
		// A given option wins over a saved one, and a saved one over the default. With default 1
		// and saved 2, the value is 2, or 3 if p_options says 3.
		Value value = current.get("params", name).is_nil() ? option.get("default_value") : current.get("params", name);
		for (const auto &given : p_options) {
			if (given.first == name) {
				value = given.second;
			}
		}
		config.set("params", name, value);
	}
	// Has to be saved first, because reimport takes its params from this file.
	save_text(p_path + ".import", config.encode());
	return reimport(p_path);
}

// Starts from an empty config, so an earlier uid and params are dropped. The reimport call then
// takes the keep branch, which records the new digest without running an importer.
void keep_file(const std::string &p_path) {
	ConfigFile config;
	config.set("remap", "importer", Value("keep"));
	save_text(p_path + ".import", config.encode());
	reimport(p_path);
}

// A file that can't be loaded gives nil.
Value config_value(const std::string &p_file, const std::string &p_section, const std::string &p_key) {
	ConfigFile config;
	return load_config(p_file, config) ? config.get(p_section, p_key) : Value();
}

// Keys come in the order the config holds them; a missing file or section gives an empty list.
std::vector<std::string> config_keys(const std::string &p_file, const std::string &p_section) {
	ConfigFile config;
	std::vector<std::string> keys;
	if (load_config(p_file, config)) {
		for (const auto &section : config.sections) {
			if (section.first == p_section) {
				for (const auto &entry : section.second) {
					keys.push_back(entry.first);
				}
			}
		}
	}
	return keys;
}

} // namespace editor

} // namespace corvane_host
