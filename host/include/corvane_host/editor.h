// The editor as the library sees it: the EditorNode's plugins, the Import dock's importers,
// EditorFileSystem importing one file at a time, and the export of a project's files.
#pragma once

#include "object.h"
#include "value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane_host {

namespace editor {

// The engine's Error numbers the editor's answers use.
enum : int64_t {
	OK = 0,
	ERR_FILE_CANT_OPEN = 12,
	ERR_FILE_UNRECOGNIZED = 15,
	ERR_FILE_CORRUPT = 16,
};

// The EditorNode exists in an editor run (EngineOptions::run) once initialize_all() has entered
// the editor level; it goes first when the Engine does.
bool is_running();
// The extension plugins the EditorNode created (editor_add_plugin), in the order added.
std::vector<Object> plugins();
// ResourceFormatImporter's importers, first consulted first (add_import_plugin).
std::vector<Object> importers();
// ResourceFormatImporter::get_import_base_path: res://.godot/imported/<file>-<md5 of the path>.
std::string import_base_path(const std::string &p_path);

// EditorFileSystem::_reimport_file for one res:// file: params from its .import file, missing ones
// from the importer's _get_import_options defaults, _import with the base path, then the .import
// file (valid=false and no path on error, with the engine error "Error importing '<file>'.") and
// the .md5 file. "keep" and "skip" files are left as they are. Returns the importer's error
// (the engine's _reimport_file then returns ERR_FILE_UNRECOGNIZED), ERR_FILE_CANT_OPEN when no
// importer takes the extension.
int64_t reimport_file(const std::string &p_path);
// EditorFileSystem::_test_for_reimport: whether a scan would reimport the file.
bool needs_reimport(const std::string &p_path);
// A scan of res:// (the project directory, without .godot): every file an importer takes whose
// test says so is reimported. Returns the files imported, in path order. The editor scans after
// add_import_plugin on its own; tests call this where it would.
std::vector<std::string> scan();
// The Import dock's Reimport: [params] replaced by these values (every option of the importer,
// the others at their defaults as the dock shows them), then reimport_file.
int64_t reimport_with_options(const std::string &p_path, const std::vector<std::pair<std::string, Value>> &p_options);
// The Import dock's "Keep File (exported as is)": the .import file holds only [remap] importer="keep".
void keep_file(const std::string &p_path);

// A [section] key of an .import (or any ConfigFile) file as the engine parses it; nil when absent.
Value config_value(const std::string &p_file, const std::string &p_section, const std::string &p_key);
// Its sections' keys, in file order.
std::vector<std::string> config_keys(const std::string &p_file, const std::string &p_section);

// EditorExportPlatform's files for a pack, written into p_dir as a project directory: the imported
// resources with their .import files stripped to [remap], Keep File sources as they are, every
// other file but .godot/ and .import files as it is.
void export_project(const std::string &p_dir);

} // namespace editor

} // namespace corvane_host
