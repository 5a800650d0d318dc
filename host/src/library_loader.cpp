// Models how the engine loads an extension: the OS opens the library, the entry symbol called with get_proc_address, every
// initialisation level entered and left in turn: core/extension/gdextension.cpp, gdextension_library_loader.cpp, gdextension_manager.cpp.
#include "internal.h"

#include "corvane_host/output.h"

#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace corvane_host {
namespace internal {

// Set by the Engine constructor and cleared at the end of its destructor. The functions handed to
// the library receive no engine argument, so they read the options through this pointer and may
// only run while an Engine exists.
static Engine *current_engine = nullptr;
static InterfaceTable interface_table;
static char library_handle; // what the engine passes as its GDExtension object

GDExtensionClassLibraryPtr library_token() {
	return &library_handle;
}

// These two strings own the characters whose pointers gde_get_godot_version2 hands out. The
// pointers stay valid after that call, until the next Engine constructor assigns new text.
static std::string version_string;
static std::string status_string;

static void gde_get_godot_version2(GDExtensionGodotVersion2 *r_version) {
	const EngineOptions &o = current_engine->options();
	r_version->major = o.major;
	r_version->minor = o.minor;
	r_version->patch = o.patch;
	// One byte each for minor and patch: 4.3.1 becomes 0x040301. A minor or patch above 255 would
	// spill into the field to its left.
	r_version->hex = (o.major << 16) | (o.minor << 8) | o.patch;
	r_version->status = status_string.c_str();
	r_version->build = "official";
	r_version->hash = "0000000000000000000000000000000000000000";
	r_version->timestamp = 0;
	r_version->string = version_string.c_str();
}

// Rebuilt for each Engine, starting from an empty table. A function that none of these calls adds
// is reported by gde_get_proc_address as non-existent.
static void build_interface_table() {
	interface_table.clear();
	add_function(interface_table, "get_godot_version2", &gde_get_godot_version2);
	register_string_interface(interface_table);
	register_packed_array_interface(interface_table);
	register_container_interface(interface_table);
	register_variant_interface(interface_table);
	register_ptr_function_interface(interface_table);
	register_utility_interface(interface_table);
	register_object_interface(interface_table);
	register_class_db_interface(interface_table);
	register_method_bind_interface(interface_table);
	register_editor_interface(interface_table);
	register_editor_help_interface(interface_table);
}

// GDExtension::get_interface_function: an unknown name is an error and null.
static GDExtensionInterfaceFunctionPtr gde_get_proc_address(const char *p_name) {
	const std::string name = p_name ? p_name : "";
	const EngineOptions &o = current_engine->options();
	// A hidden name is treated exactly like an unregistered one, with the same error and null, so
	// the library meets an engine that lacks the function.
	const bool hidden = std::find(o.hidden_functions.begin(), o.hidden_functions.end(), name) != o.hidden_functions.end();
	auto it = interface_table.find(name);
	if (hidden || it == interface_table.end()) {
		engine_error("Attempt to get non-existent interface function: '" + name + "'.");
		return nullptr;
	}
	return it->second;
}

} // namespace internal

using namespace internal;

// current_engine is set before the setup calls, so code they run can already reach this engine and
// its options. Output is cleared first as well, which keeps whatever the setup calls report.
Engine::Engine(EngineOptions p_options) :
		settings(std::move(p_options)) {
	// The interface table, the version strings and current_engine are shared statics, so a second
	// live Engine would overwrite the first one's state.
	if (current_engine) {
		fprintf(stderr, "corvane_host: only one Engine may exist at a time\n");
		std::abort();
	}
	current_engine = this;
	output::clear_all();
	output::set_echo(settings.echo_to_stderr);
	// A zero patch is left out: 4.3.0 with status "stable" gives "Godot Engine
	// v4.3.stable.official", while patch 1 gives "Godot Engine v4.3.1.stable.official".
	version_string = "Godot Engine v" + std::to_string(settings.major) + "." + std::to_string(settings.minor) +
			(settings.patch ? "." + std::to_string(settings.patch) : std::string()) + "." + settings.status + ".official";
	status_string = settings.status;
	build_interface_table();
	class_db_setup();
	audio_server_setup();
	editor_help_setup();
	resource_loader_setup();
	editor_reset();
	set_project_directory("");
	set_user_directory("");
}

// The engine's shutdown (Main::cleanup): extensions leave the editor, scene and servers levels while the audio thread still mixes, the AudioServer stops that thread and
// drops the playbacks its mix steps took off the list (the rest leak), extensions leave the core level, the engine's own objects go,
// then ObjectDB reports what is still alive; the library is closed last so nothing calls into unmapped code.
Engine::~Engine() {
	if (is_library_open()) {
		// l is a copy of level because deinitialize_level lowers level on each pass. The loop
		// stops above CORE, which must wait until the audio server has finished.
		for (int l = level; l > int(Level::CORE); l--) {
			deinitialize_level(Level(l));
		}
	}
	audio_server_finish();
	// Skipped when no level was ever entered, where level is still -1, and when the core level has
	// already been left.
	if (is_library_open() && level == int(Level::CORE)) {
		deinitialize_level(Level::CORE);
	}
	resource_loader_teardown();
	// Counted only after the last level was left, so objects the extension frees while shutting
	// down are not reported as leaks.
	if (live_object_count() > 0) {
		engine_error("ObjectDB instances leaked at exit (run with --verbose for details).");
		for (const std::string &leak : live_object_descriptions()) {
			engine_error("Leaked instance: " + leak);
		}
		// The object table is a static that outlives this Engine. Entries left in it would be
		// counted as leaks of the next one.
		forget_live_objects();
	}
	if (is_library_open()) {
		close_library();
	}
	class_db_clear();
	interface_table.clear();
	current_engine = nullptr;
}

// On success the library is open but no level has been entered. On every failure an error is
// reported and no library stays open.
bool Engine::open_library(const std::string &p_path, const std::string &p_entry_symbol) {
	if (library) {
		engine_error("Cannot load GDExtension resource into already opened library.");
		return false;
	}
	// Checked separately so that a missing file gets a different error from a file that exists but
	// cannot be loaded.
	struct stat st = {};
	if (stat(p_path.c_str(), &st) != 0) {
		engine_error("GDExtension dynamic library not found: '" + p_path + "'.");
		return false;
	}
	void *handle = open_dynamic_library(p_path);
	if (!handle) {
		engine_error("Can't open GDExtension dynamic library: '" + p_path + "'.");
		return false;
	}
	void *entry = dynamic_library_symbol(handle, p_entry_symbol);
	if (!entry) {
		engine_error("GDExtension entry point '" + p_entry_symbol + "' not found in library " + p_path + ".");
		close_dynamic_library(handle);
		return false;
	}
	// Stored before the entry function runs, because close_library in the failure path below needs
	// it. The record is reset so that no callback of an earlier library survives if this one
	// leaves a field unset.
	library = handle;
	init_record = GDExtensionInitialization();
	GDExtensionInitializationFunction init = reinterpret_cast<GDExtensionInitializationFunction>(entry);
	const GDExtensionBool ok = init(&gde_get_proc_address, library_token(), &init_record);
	if (!ok) {
		engine_error("GDExtension initialization function '" + p_entry_symbol + "' returned an error.");
		close_library();
		return false;
	}
	level = -1;
	return true;
}

bool Engine::is_library_open() const {
	return library != nullptr;
}

void Engine::close_library() {
	if (!library) {
		engine_error("Condition \"!is_library_open()\" is true.");
		return;
	}
	close_dynamic_library(library);
	library = nullptr;
	level = -1;
}

// The level must be higher than the current one but need not be the next: going from -1 straight
// to SCENE is accepted, and the levels between get no callback. initialize_all is the way to enter
// them in turn.
void Engine::initialize_level(Level p_level) {
	if (!library) {
		engine_error("Condition \"!is_library_open()\" is true.");
		return;
	}
	const int l = int(p_level);
	if (p_level == Level::EDITOR && settings.run == Run::GAME) {
		engine_error("stand-in: a game run has no editor level");
		return;
	}
	if (l <= level) {
		engine_error("Level '" + std::to_string(l) + "' must be higher than the current level '" + std::to_string(level) + "'");
		return;
	}
	// Raised before the callback, so level_initialized() already returns the new level while the
	// extension initialises.
	level = l;
	if (!init_record.initialize) {
		engine_error("Parameter \"initialization.initialize\" is null.");
		return;
	}
	init_record.initialize(init_record.userdata, GDExtensionInitializationLevel(l));
}

// Accepts the current level or a lower one. With level at 3, leaving 1 sets level to 0 and the
// extension gets a callback for 1 only. Like deinitialize_all, a caller that wants every callback
// has to go down one step at a time.
void Engine::deinitialize_level(Level p_level) {
	if (!library) {
		engine_error("Condition \"!is_library_open()\" is true.");
		return;
	}
	const int l = int(p_level);
	if (l > level) {
		engine_error("Condition \"p_level > int32_t(level_initialized)\" is true.");
		return;
	}
	level = l - 1;
	// Main::cleanup leaves the scene level while the audio thread still mixes; it stops that thread before the core level.
	if (p_level == Level::SCENE) {
		audio_thread_start(std::chrono::milliseconds(20));
	}
	if (!init_record.deinitialize) {
		engine_error("Parameter \"initialization.deinitialize\" is null.");
		return;
	}
	init_record.deinitialize(init_record.userdata, GDExtensionInitializationLevel(l));
}

// Continues from the current level, so after a partial start only the remaining levels are
// entered. A game run stops at SCENE because initialize_level refuses the editor level there.
void Engine::initialize_all() {
	const Level top = settings.run == Run::GAME ? Level::SCENE : Level::EDITOR;
	for (int l = level + 1; l <= int(top); l++) {
		initialize_level(Level(l));
	}
}

void Engine::deinitialize_all() {
	for (int l = level; l >= int(Level::CORE); l--) {
		deinitialize_level(Level(l));
	}
}

int Engine::level_initialized() const {
	return level;
}

const GDExtensionInitialization &Engine::initialization() const {
	return init_record;
}

// Runs the callback without checking or changing level, so a test can repeat a level or call it
// out of order. A null callback is skipped without an error, unlike in initialize_level.
void Engine::call_initialize_callback(Level p_level) {
	if (init_record.initialize) {
		init_record.initialize(init_record.userdata, GDExtensionInitializationLevel(p_level));
	}
}

void Engine::call_deinitialize_callback(Level p_level) {
	if (init_record.deinitialize) {
		init_record.deinitialize(init_record.userdata, GDExtensionInitializationLevel(p_level));
	}
}

// Takes the same path as the library's own lookups, including the hidden names and the error for
// an unknown one.
GDExtensionInterfaceFunctionPtr Engine::get_proc_address(const char *p_name) {
	return gde_get_proc_address(p_name);
}

const EngineOptions &Engine::options() const {
	return settings;
}

Engine *Engine::current() {
	return current_engine;
}

// The result tells whether the library opened. Problems while entering a level are reported only
// through engine_error.
bool start(Engine &p_engine, const std::string &p_library_path) {
	if (!p_engine.open_library(p_library_path)) {
		return false;
	}
	p_engine.initialize_all();
	return true;
}

} // namespace corvane_host
