#pragma once

#include "resource_importer_flac.h"
#include "resource_importer_ogg_opus.h"

#include <godot_cpp/classes/editor_file_system_directory.hpp>
#include <godot_cpp/classes/editor_inspector_plugin.hpp>
#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

namespace godot {

// Created and freed by the editor. The Import dock's importers are in place from the library's
// editor level on, and go when the plugin leaves the tree.
class CorvaneEditorPlugin : public EditorPlugin {
	GDCLASS(CorvaneEditorPlugin, EditorPlugin)

	// The formats this library registered (an engine may have its own of one).
	static inline bool with_ogg_opus = true;
	static inline bool with_flac = true;

	// Not the plugin's own: when the editor's first scan loads the library, the importers must be
	// added before the editor gets round to creating the plugin.
	static inline Ref<ResourceImporterOggOpus> ogg_opus_importer;
	static inline Ref<ResourceImporterFLAC> flac_importer;

	// The inspector's preview of both streams, the plugin's own.
	Ref<EditorInspectorPlugin> preview;

	static void add_importers(EditorPlugin *p_plugin);
	static void find_unimported(EditorFileSystemDirectory *p_dir, PackedStringArray &r_paths);

protected:
	static void _bind_methods();

public:
	static void set_formats(bool p_ogg_opus, bool p_flac) {
		with_ogg_opus = p_ogg_opus;
		with_flac = p_flac;
	}
	// The library has entered the editor level.
	static void initialize();
	// The library leaves the editor level: importers the plugin never took over (it did not enter
	// the tree) stay with the engine, but not in this library's statics, which outlive the engine.
	static void forget_importers() {
		ogg_opus_importer.unref();
		flac_importer.unref();
	}

	void _enter_tree() override;
	void _exit_tree() override;
	void _process(double p_delta) override;
};

} // namespace godot
