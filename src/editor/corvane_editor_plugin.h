#pragma once

#include "resource_importer_flac.h"
#include "resource_importer_ogg_opus.h"

#include <godot_cpp/classes/editor_plugin.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {

// Created and freed by the editor; its importers are in the Import dock while it is in the tree.
class CorvaneEditorPlugin : public EditorPlugin {
	GDCLASS(CorvaneEditorPlugin, EditorPlugin)

	// The formats this library registered (an engine may have its own of one).
	static inline bool with_ogg_opus = true;
	static inline bool with_flac = true;

	Ref<ResourceImporterOggOpus> ogg_opus_importer;
	Ref<ResourceImporterFLAC> flac_importer;

protected:
	static void _bind_methods();

public:
	static void set_formats(bool p_ogg_opus, bool p_flac) {
		with_ogg_opus = p_ogg_opus;
		with_flac = p_flac;
	}

	void _enter_tree() override;
	void _exit_tree() override;
};

} // namespace godot
