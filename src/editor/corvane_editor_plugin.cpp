#include "corvane_editor_plugin.h"
#include "stream_preview.h"

#include <godot_cpp/classes/editor_file_system.hpp>
#include <godot_cpp/classes/editor_interface.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/core/memory.hpp>

namespace godot {

void CorvaneEditorPlugin::add_importers(EditorPlugin *p_plugin) {
	if (with_ogg_opus && ogg_opus_importer.is_null()) {
		ogg_opus_importer.instantiate();
		p_plugin->add_import_plugin(ogg_opus_importer);
	}
	if (with_flac && flac_importer.is_null()) {
		flac_importer.instantiate();
		p_plugin->add_import_plugin(flac_importer);
	}
}

// A project whose editor ran before its importers were there lists its files as plain resources,
// which the editor's scans take as they are: those without an .import file are imported once the
// first scan is done. Kept files and failed imports have one.
void CorvaneEditorPlugin::find_unimported(EditorFileSystemDirectory *p_dir, PackedStringArray &r_paths) {
	for (int32_t i = 0; i < p_dir->get_subdir_count(); i++) {
		find_unimported(p_dir->get_subdir(i), r_paths);
	}
	for (int32_t i = 0; i < p_dir->get_file_count(); i++) {
		const String path = p_dir->get_file_path(i);
		const String extension = path.get_extension().to_lower();
		const bool ours = (with_ogg_opus && extension == OggOpusImport::extension) || (with_flac && extension == FLACImport::extension);
		if (ours && !FileAccess::file_exists(path + String(".import"))) {
			r_paths.push_back(path);
		}
	}
}

// The editor creates an extension's plugin when it starts, or, for an extension its first scan
// loads (a project that does not list it yet, such as a fresh clone), only on its next frame:
// after the scan has chosen which files to import. Added now, the importers are in that choice.
// Adding an importer needs the editor's file system, so the plugin adds them otherwise.
void CorvaneEditorPlugin::initialize() {
	EditorInterface *editor = EditorInterface::get_singleton();
	if (!editor || !editor->get_resource_filesystem()) {
		return;
	}
	// add_import_plugin does not depend on the plugin it is called on.
	EditorPlugin *plugin = memnew(EditorPlugin);
	add_importers(plugin);
	memdelete(plugin);
}

void CorvaneEditorPlugin::_enter_tree() {
	add_importers(this);
	preview = make_stream_preview();
	if (preview.is_valid()) {
		add_inspector_plugin(preview);
	}
	EditorInterface *editor = EditorInterface::get_singleton();
	if (editor && editor->get_resource_filesystem()) {
		set_process(true);
	}
}

void CorvaneEditorPlugin::_process(double) {
	EditorFileSystem *file_system = EditorInterface::get_singleton()->get_resource_filesystem();
	if (file_system->is_scanning()) {
		return;
	}
	set_process(false);
	EditorFileSystemDirectory *root = file_system->get_filesystem();
	if (!root) {
		return;
	}
	PackedStringArray paths;
	find_unimported(root, paths);
	if (!paths.is_empty()) {
		file_system->reimport_files(paths);
	}
}

// The editor is still there (it is freeing its plugins, or the library is being unloaded).
void CorvaneEditorPlugin::_exit_tree() {
	if (preview.is_valid()) {
		remove_inspector_plugin(preview);
		preview.unref();
	}
	if (ogg_opus_importer.is_valid()) {
		remove_import_plugin(ogg_opus_importer);
		ogg_opus_importer.unref();
	}
	if (flac_importer.is_valid()) {
		remove_import_plugin(flac_importer);
		flac_importer.unref();
	}
}

void CorvaneEditorPlugin::_bind_methods() {
}

} // namespace godot
