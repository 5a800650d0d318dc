// The engine stand-in: plays the Godot 4.5 engine for a built GDExtension library so tests,
// tools and benchmarks can drive the real shared object without the engine.
//
// Overview of the test-facing API (all in namespace corvane_host):
//   engine.h           Engine: open a library (dlopen, LoadLibrary), call its entry symbol, walk levels.
//   value.h            Value: an engine Variant held by C++ code (bool, int, float, String,
//                      StringName, Object, PackedByteArray, PackedStringArray, Dictionary, Array)
//                      or a native pointer.
//   object.h           Object: an owning handle on an engine object; create by class name, call
//                      registered methods (ptrcall or Variant call), properties, engine virtuals.
//   class_db.h         The class database as the engine sees it: registered classes, methods,
//                      properties, and the virtual overrides a class answers for.
//   output.h           Captured printerr lines, print_error records and the stand-in's own errors.
//   resource_loader.h  The ResourceLoader singleton: its ordered loader list and load(path).
//   editor_help.h      The class reference XML extensions hand to the editor's help.
//   audio_frame.h      AudioFrame, the engine's stereo frame.
//   testing.h          A gtest fixture that starts the engine with CORVANE_LIBRARY_PATH.
//   player.h           (added with the resampler) an engine audio player over a stream.
//   editor.h           The editor: its plugins and importers, EditorFileSystem's imports, an export.
//
// The stand-in is one engine per process: an Engine object owns the global state (classes,
// objects, singletons, captured output) from construction to destruction.
#pragma once

#include <gdextension/interface.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane_host {

enum class Level {
	CORE = GDEXTENSION_INITIALIZATION_CORE,
	SERVERS = GDEXTENSION_INITIALIZATION_SERVERS,
	SCENE = GDEXTENSION_INITIALIZATION_SCENE,
	EDITOR = GDEXTENSION_INITIALIZATION_EDITOR,
};

// What the engine binary is running (main/main.cpp): an export template running the game enters
// core, servers and scene only; an editor build enters the editor level too, after scene, and
// leaves it first, also when it runs the game (TOOLS: F5), where Engine.is_editor_hint is false and
// the EditorInterface singleton cannot be had. With the editor open (EDITOR) the EditorNode would
// then create the extensions' plugins; it is not modelled (the real editor's tests have it).
enum class Run {
	GAME,
	TOOLS,
	EDITOR,
};

struct EngineOptions {
	// The editor open, as the stand-in always ran.
	Run run = Run::EDITOR;
	// The version get_godot_version2 reports.
	uint32_t major = 4;
	uint32_t minor = 5;
	uint32_t patch = 1;
	std::string status = "stable";
	// Interface functions get_proc_address answers null for, as an engine lacking them would.
	std::vector<std::string> hidden_functions;
	// Echo printerr lines and error records to stderr as well as capturing them.
	bool echo_to_stderr = false;
	// Classes of the engine's own beyond those modelled, as name and parent, for this Engine only:
	// an engine fork's module ({ "AudioStreamFLAC", "AudioStream" }). Instantiable, with nothing bound.
	std::vector<std::pair<std::string, std::string>> engine_classes;
};

class Engine {
public:
	explicit Engine(EngineOptions p_options = EngineOptions());
	// As the engine's Main::cleanup: leaves the editor, scene and servers levels while the audio
	// thread still mixes (audio_server::update), drops the playbacks its mix steps took off the
	// AudioServer's list (the rest leak), leaves the core level, closes the library and frees the
	// engine's own objects.
	~Engine();

	Engine(const Engine &) = delete;
	Engine &operator=(const Engine &) = delete;

	// Open the library as the OS does and call its entry symbol with the stand-in's get_proc_address, a
	// library handle and an initialisation record. Returns the entry's result; false also when
	// the file or the symbol cannot be found (recorded as an engine error). On false the
	// library is closed again, as the engine does.
	bool open_library(const std::string &p_path, const std::string &p_entry_symbol = "corvane_library_init");
	bool is_library_open() const;
	void close_library();

	// The engine's GDExtension::initialize_library / deinitialize_library: every level is
	// entered in turn whatever the library's minimum level; the binding filters. A game run has
	// no editor level.
	void initialize_level(Level p_level);
	void deinitialize_level(Level p_level);
	// Core, servers, scene, editor (not in a game run), then in an editor run the EditorNode and
	// its plugins; and down to core.
	void initialize_all();
	void deinitialize_all();
	// Highest level entered so far, -1 when none.
	int level_initialized() const;

	// The record the entry filled in.
	const GDExtensionInitialization &initialization() const;
	// Calls the library's callback directly, bypassing the engine's level bookkeeping (to see
	// what a repeated or out-of-order call does).
	void call_initialize_callback(Level p_level);
	void call_deinitialize_callback(Level p_level);

	// The stand-in's get_proc_address, for tools that want to look at the interface.
	static GDExtensionInterfaceFunctionPtr get_proc_address(const char *p_name);

	const EngineOptions &options() const;
	// The engine that currently exists, or null.
	static Engine *current();

private:
	EngineOptions settings;
	void *library = nullptr;
	GDExtensionInitialization init_record = {};
	int level = -1;
};

// Open the library and enter every level. Returns false when the entry refused.
bool start(Engine &p_engine, const std::string &p_library_path);

} // namespace corvane_host
