#include "corvane_editor_plugin.h"

namespace godot {

void CorvaneEditorPlugin::_enter_tree() {
	if (with_ogg_opus) {
		ogg_opus_importer.instantiate();
		add_import_plugin(ogg_opus_importer);
	}
	if (with_flac) {
		flac_importer.instantiate();
		add_import_plugin(flac_importer);
	}
}

void CorvaneEditorPlugin::_exit_tree() {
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
