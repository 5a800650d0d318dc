#include "register_types.h"

#include "common/last_mix.h"
#include "editor/corvane_editor_plugin.h"
#include "editor/corvane_waveform.h"
#include "editor/resource_importer_flac.h"
#include "editor/resource_importer_ogg_opus.h"
#include "flac/audio_stream_flac.h"
#include "flac/audio_stream_playback_flac.h"
#include "flac/resource_format_loader_flac.h"
#include "ogg_opus/audio_stream_ogg_opus.h"
#include "ogg_opus/audio_stream_playback_ogg_opus.h"
#include "ogg_opus/opus_codec.h"
#include "ogg_opus/resource_format_loader_ogg_opus.h"

#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <chrono>
#include <initializer_list>

using namespace godot;

static Ref<ResourceFormatLoaderOggOpus> ogg_opus_loader;
static Ref<ResourceFormatLoaderFLAC> flac_loader;

// A real driver can go this long without a mix and then mix again: a PulseAudio stream just
// connected to an idle sink may get its first request only up to 2 s later (a sink waking from
// suspend, the same), and a game can quit in that time. The Dummy driver mixes in bursts.
static constexpr std::chrono::milliseconds LAST_MIX_LIMIT{ 3000 };

// An engine fork with a module of its own for the format (or this library loaded twice) already
// has one of its classes: registering over it fails halfway, so the format is left to that engine.
static bool engine_lacks_classes(const char *p_format, std::initializer_list<const char *> p_classes) {
	for (const char *name : p_classes) {
		const StringName class_name(name);
		if (internal::gdextension_interface_classdb_get_class_tag(class_name._native_ptr())) {
			UtilityFunctions::printerr("corvane: the engine already has a class named ", name, "; ", p_format, " support is left to it");
			return false;
		}
	}
	return true;
}

// Entered at the editor level with the editor open. An editor build that runs the game (F5) enters
// that level too, with no editor: there the library adds nothing.
static bool editor_entered = false;

// The editor's classes exist only where the engine enters the editor level (not in an exported
// game). A format left to the engine gets no importer: its files are that engine's.
static void initialize_editor() {
	if (!Engine::get_singleton()->is_editor_hint()) {
		return;
	}
	editor_entered = true;
	const bool ogg_opus = ogg_opus_loader.is_valid() && engine_lacks_classes("Ogg Opus", { "ResourceImporterOggOpus" });
	const bool flac = flac_loader.is_valid() && engine_lacks_classes("FLAC", { "ResourceImporterFLAC" });
	if (ogg_opus) {
		ClassDB::register_class<ResourceImporterOggOpus>();
	}
	if (flac) {
		ClassDB::register_class<ResourceImporterFLAC>();
	}
	CorvaneEditorPlugin::set_formats(ogg_opus, flac);
	if (ogg_opus || flac) {
		ClassDB::register_class<CorvaneWaveform>();
	}
	ClassDB::register_class<CorvaneEditorPlugin>();
	EditorPlugins::add_by_type<CorvaneEditorPlugin>();
	CorvaneEditorPlugin::initialize();
}

void initialize_module(ModuleInitializationLevel p_level) {
	if (p_level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
		initialize_editor();
		return;
	}
	if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
		return;
	}

	if (engine_lacks_classes("Ogg Opus", { "AudioStreamOggOpus", "AudioStreamPlaybackOggOpus", "ResourceFormatLoaderOggOpus" })) {
		// Once per load, before any Ogg Opus decoder opens.
		opus_codec_select();
		ClassDB::register_class<AudioStreamOggOpus>();
		ClassDB::register_class<AudioStreamPlaybackOggOpus>();
		ClassDB::register_class<ResourceFormatLoaderOggOpus>();
		ogg_opus_loader.instantiate();
	}
	if (engine_lacks_classes("FLAC", { "AudioStreamFLAC", "AudioStreamPlaybackFLAC", "ResourceFormatLoaderFLAC" })) {
		ClassDB::register_class<AudioStreamFLAC>();
		ClassDB::register_class<AudioStreamPlaybackFLAC>();
		ClassDB::register_class<ResourceFormatLoaderFLAC>();
		flac_loader.instantiate();
	}

	if (ogg_opus_loader.is_valid()) {
		ResourceLoader::get_singleton()->add_resource_format_loader(ogg_opus_loader, true);
	}
	if (flac_loader.is_valid()) {
		ResourceLoader::get_singleton()->add_resource_format_loader(flac_loader, true);
	}
}

// The loaders go while the engine's ResourceLoader is still there. The classes stay registered
// until the core level is left (the binding unregisters them then; on godot-cpp, the wrapper
// below): the engine frees the playbacks its AudioServer still holds only after the servers level.
void uninitialize_module(ModuleInitializationLevel p_level) {
	if (p_level == MODULE_INITIALIZATION_LEVEL_EDITOR) {
		if (editor_entered) {
			EditorPlugins::remove_by_type<CorvaneEditorPlugin>();
			CorvaneEditorPlugin::forget_importers();
			editor_entered = false;
		}
		return;
	}
	if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
		return;
	}

	// The players are gone by now, and their playbacks marked for one more mix; the audio thread
	// stops soon after this level.
	wait_for_last_mixes(LAST_MIX_LIMIT);

	if (ogg_opus_loader.is_valid()) {
		ResourceLoader::get_singleton()->remove_resource_format_loader(ogg_opus_loader);
		ogg_opus_loader.unref();
	}
	if (flac_loader.is_valid()) {
		ResourceLoader::get_singleton()->remove_resource_format_loader(flac_loader);
		flac_loader.unref();
	}
}

#ifdef CORVANE_GODOT_CPP
// godot-cpp unregisters classes when the level they were registered at is left (scene); the
// engine's AudioServer frees the playbacks it still holds only after servers. So leaving scene
// runs only our terminator (the loaders go), and godot-cpp's own scene step waits for core.
static decltype(GDExtensionInitialization::deinitialize) godot_cpp_deinitialize = nullptr;

static void deinitialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	if (p_level == GDEXTENSION_INITIALIZATION_SCENE) {
		uninitialize_module(MODULE_INITIALIZATION_LEVEL_SCENE);
		return;
	}
	if (p_level == GDEXTENSION_INITIALIZATION_CORE) {
		// Calls the terminator for scene once more; with the loaders gone it does nothing.
		godot_cpp_deinitialize(p_userdata, GDEXTENSION_INITIALIZATION_SCENE);
	}
	godot_cpp_deinitialize(p_userdata, p_level);
}
#endif

extern "C" GDExtensionBool GDE_EXPORT corvane_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);

	init_obj.register_initializer(initialize_module);
	init_obj.register_terminator(uninitialize_module);
	init_obj.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);

#ifdef CORVANE_GODOT_CPP
	const GDExtensionBool initialized = init_obj.init();
	if (initialized) {
		godot_cpp_deinitialize = r_initialization->deinitialize;
		r_initialization->deinitialize = deinitialize_level;
	}
	return initialized;
#else
	return init_obj.init();
#endif
}
