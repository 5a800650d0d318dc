// The library's entry and module lifecycle as the engine drives it: the entry's record, the levels
// entered and left, what happens at each, and the refusals of engines the binding cannot serve.
#include "support/flac_fixture.h"
#include "support/library_classes.h"
#include "support/opus_fixture.h"

#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <string>
#include <vector>

using namespace corvane_host;

namespace {

const std::vector<std::string> CLASSES = library_class_names();
const std::vector<std::string> WITH_EDITOR_CLASSES = [] {
	std::vector<std::string> classes = library_class_names();
	classes.insert(classes.end(), editor_class_names().begin(), editor_class_names().end());
	return classes;
}();

std::vector<std::string> loader_classes() {
	std::vector<std::string> names;
	for (const Object &loader : resource_loader::loaders()) {
		names.push_back(loader.get_class());
	}
	return names;
}

// What the module can change: the class database and the engine's loader list.
struct ModuleState {
	std::vector<std::string> classes;
	std::vector<std::string> loaders;
	bool operator==(const ModuleState &p_other) const { return classes == p_other.classes && loaders == p_other.loaders; }
};

ModuleState module_state() {
	return { class_db::extension_classes(), loader_classes() };
}

void PrintTo(const ModuleState &p_state, std::ostream *p_os) {
	*p_os << "classes " << ::testing::PrintToString(p_state.classes) << ", loaders " << ::testing::PrintToString(p_state.loaders);
}

const std::vector<std::string> ALL_LOADERS = [] {
	std::vector<std::string> loaders = library_loaders();
	loaders.insert(loaders.end(), engine_loaders().begin(), engine_loaders().end());
	return loaders;
}();

const ModuleState NOTHING_INSTALLED = { {}, engine_loaders() };
const ModuleState SCENE_INSTALLED = { CLASSES, ALL_LOADERS };
// The editor level adds its classes (an editor build enters it even to run the game).
const ModuleState EDITOR_INSTALLED = { WITH_EDITOR_CLASSES, ALL_LOADERS };
// Past the scene level the loaders are gone; the classes stay until the core level is left.
const ModuleState CLASSES_ONLY = { WITH_EDITOR_CLASSES, engine_loaders() };

void expect_silence() {
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
	EXPECT_TRUE(output::extension_errors().empty());
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
}

// The library is open, no level entered yet.
class LibraryOpened : public EngineTest {
protected:
	bool initialize_levels() const override { return false; }
};

} // namespace

TEST_F(LibraryOpened, EntryAsksForTheSceneLevelAndRegistersNothingYet) {
	const GDExtensionInitialization &record = engine->initialization();
	EXPECT_EQ(record.minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);
	EXPECT_NE(record.initialize, nullptr);
	EXPECT_NE(record.deinitialize, nullptr);
	EXPECT_EQ(module_state(), NOTHING_INSTALLED);
	expect_silence();
}

// The engine enters every level and leaves them in reverse; only the scene and editor levels do anything.
TEST_F(LibraryOpened, OnlyTheSceneAndEditorLevelsActOnTheWayUpAndDown) {
	struct Step {
		bool up;
		Level level;
		ModuleState after;
	};
	const std::vector<Step> steps = {
		{ true, Level::CORE, NOTHING_INSTALLED },
		{ true, Level::SERVERS, NOTHING_INSTALLED },
		{ true, Level::SCENE, SCENE_INSTALLED },
		{ true, Level::EDITOR, EDITOR_INSTALLED },
		{ false, Level::EDITOR, EDITOR_INSTALLED },
		{ false, Level::SCENE, CLASSES_ONLY },
		{ false, Level::SERVERS, CLASSES_ONLY },
		{ false, Level::CORE, NOTHING_INSTALLED },
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(std::string(step.up ? "entering " : "leaving ") + std::to_string(int(step.level)));
		if (step.up) {
			engine->initialize_level(step.level);
		} else {
			engine->deinitialize_level(step.level);
		}
		EXPECT_EQ(module_state(), step.after);
		expect_silence();
	}
}

class LifecycleTest : public EngineTest {};

// The module's own callbacks called for a level where it does nothing while the others are active.
class OtherLevelCallback : public EngineTest, public ::testing::WithParamInterface<std::tuple<Level, bool>> {};

TEST_P(OtherLevelCallback, LeavesClassesAndLoadersUntouched) {
	const Level level = std::get<0>(GetParam());
	const bool initialize = std::get<1>(GetParam());
	ASSERT_EQ(module_state(), EDITOR_INSTALLED);
	const std::vector<std::string> events_before = class_db::events();
	if (initialize) {
		engine->call_initialize_callback(level);
	} else {
		engine->call_deinitialize_callback(level);
	}
	EXPECT_EQ(module_state(), EDITOR_INSTALLED);
	EXPECT_EQ(class_db::events(), events_before);
	expect_silence();
}

// Leaving the core level is where the binding unregisters the classes (OnlyTheSceneAndEditorLevelsActOnTheWayUpAndDown).
INSTANTIATE_TEST_SUITE_P(Levels, OtherLevelCallback,
		::testing::Values(std::make_tuple(Level::CORE, true), std::make_tuple(Level::SERVERS, true), std::make_tuple(Level::SERVERS, false)));

TEST_F(LifecycleTest, SceneTerminationReleasesBothLoadersAndRepeatingItDoesNothing) {
	// Watched by id: a handle kept past the unregistration of its class is no longer safe to drop.
	std::vector<uint64_t> ids;
	for (const Object &loader : resource_loader::loaders()) {
		ids.push_back(loader.get_instance_id());
	}
	ASSERT_EQ(ids.size(), library_loaders().size() + engine_loaders().size());
	engine->deinitialize_level(Level::EDITOR);
	engine->deinitialize_level(Level::SCENE);
	EXPECT_EQ(module_state(), CLASSES_ONLY);
	// Nothing else referred to them: the module's references were the last.
	EXPECT_FALSE(Object::instance_exists(ids[0]));
	EXPECT_FALSE(Object::instance_exists(ids[1]));
	EXPECT_TRUE(Object::instance_exists(ids[2]));

	engine->call_deinitialize_callback(Level::SCENE);
	EXPECT_EQ(module_state(), CLASSES_ONLY);
	expect_silence();
}

// A library that stays mapped is opened and initialised again by the next engine, as tests do.
TEST(LifecycleRestart, ASecondEngineInTheSameProcessGetsTheSameClasses) {
	for (int round = 0; round < 2; round++) {
		SCOPED_TRACE(round);
		{
			Engine engine;
			ASSERT_TRUE(start(engine, library_path()));
			EXPECT_EQ(module_state(), EDITOR_INSTALLED);
			Object stream = Object::create("AudioStreamOggOpus");
			EXPECT_TRUE(stream);
		}
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
	}
}

// ---- Quitting: what the engine still holds when the levels go ----

namespace {

struct Format {
	const char *stream_class;
	std::vector<uint8_t> (*bytes)();
};

std::vector<uint8_t> opus_bytes() {
	return make_opus_fixture();
}

std::vector<uint8_t> flac_bytes() {
	const FlacFixtureOptions options;
	return make_flac_fixture(options, flac_test_signal(options, 44100)).bytes;
}

void PrintTo(const Format &p_format, std::ostream *p_os) {
	*p_os << p_format.stream_class;
}

Object make_stream(const Format &p_format) {
	Object stream = Object::create(p_format.stream_class);
	stream.call("set_data", p_format.bytes());
	return stream;
}

// How the player leaves its playback on the AudioServer's list at quit.
enum class LastState {
	PLAYING, // the script quits while the sound plays
	STOPPED, // stop() just before quitting: no mix has taken it off the server's list
	ENDED, // the sound ended just before quitting
};

void PrintTo(LastState p_state, std::ostream *p_os) {
	*p_os << (p_state == LastState::PLAYING ? "playing" : p_state == LastState::STOPPED ? "stopped"
																						: "ended");
}

class QuitTest : public ::testing::TestWithParam<std::tuple<Format, LastState>> {};

} // namespace

// At quit the engine's audio thread takes a playback off the server's list only if it mixes it again
// before Main::cleanup stops it, and the server frees only what was taken off, between the servers and
// the core level; the library waits for that mix when it leaves the scene level. So the playback, and
// with it the last reference to its stream, are freed while their classes exist, however the player
// left it.
TEST_P(QuitTest, PlaybacksTheAudioServerStillHoldsAreFreedBeforeTheClassesGo) {
	const Format format = std::get<0>(GetParam());
	const LastState state = std::get<1>(GetParam());
	uint64_t playback_id = 0;
	{
		Engine engine;
		ASSERT_TRUE(start(engine, library_path()));
		{
			Player player(make_stream(format));
			player.play(state == LastState::ENDED ? 0.9f : 0.0f);
			ASSERT_TRUE(player.is_playing());
			playback_id = player.playback().get_instance_id();
			std::vector<AudioFrame> frames(22050);
			player.mix(frames.data(), int(frames.size()));
			if (state == LastState::STOPPED) {
				player.stop();
			}
			EXPECT_EQ(player.is_playing(), state == LastState::PLAYING);
		}
		EXPECT_TRUE(Object::instance_exists(playback_id)); // on the server's list
	}
	EXPECT_FALSE(Object::instance_exists(playback_id));
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
	output::clear_all();
}

INSTANTIATE_TEST_SUITE_P(Formats, QuitTest,
		::testing::Combine(::testing::Values(Format{ "AudioStreamOggOpus", &opus_bytes }, Format{ "AudioStreamFLAC", &flac_bytes }),
				::testing::Values(LastState::PLAYING, LastState::STOPPED, LastState::ENDED)));

// The next main-loop update drops a playback that a mix step took off the server's list: the player's own
// fading mix after stop(), or the audio thread's once its player is gone; never one still waiting for that mix.
TEST(QuitUpdate, TheNextUpdateDropsPlaybacksOnlyOnceAMixTookThemOffTheList) {
	Engine engine;
	ASSERT_TRUE(start(engine, library_path()));
	const Format format{ "AudioStreamOggOpus", &opus_bytes };
	Object stream = make_stream(format);
	Player kept(stream), stopped(stream);
	uint64_t gone_id = 0;
	{
		Player gone(stream);
		gone.play();
		gone_id = gone.playback().get_instance_id();
	}
	kept.play();
	stopped.play();
	const uint64_t kept_id = kept.playback().get_instance_id();
	const uint64_t stopped_id = stopped.playback().get_instance_id();
	stopped.stop();
	audio_server::update();
	for (const uint64_t id : { gone_id, kept_id, stopped_id }) {
		EXPECT_TRUE(Object::instance_exists(id));
	}
	stopped.mix(Player::BLOCK); // the fading mix, after which the player lets go
	audio_server::update();
	EXPECT_FALSE(Object::instance_exists(stopped_id));
	EXPECT_TRUE(Object::instance_exists(gone_id));
	audio_server::mix_step(); // the audio thread's, for the playback whose player went
	EXPECT_TRUE(Object::instance_exists(gone_id));
	audio_server::update();
	EXPECT_FALSE(Object::instance_exists(gone_id));
	EXPECT_TRUE(Object::instance_exists(kept_id));
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
}

// Objects a script or the engine lets go of after the scene level are freed normally.
TEST(QuitRelease, StreamsAndPlaybacksReleasedAfterTheSceneLevelAreFreedNormally) {
	for (const Format &format : { Format{ "AudioStreamOggOpus", &opus_bytes }, Format{ "AudioStreamFLAC", &flac_bytes } }) {
		SCOPED_TRACE(format.stream_class);
		Engine engine;
		ASSERT_TRUE(start(engine, library_path()));
		Object stream = make_stream(format);
		Object playback = stream.call_virtual("_instantiate_playback").as_object();
		playback.call_virtual("_start", 0.5);
		std::vector<AudioFrame> frames(512);
		audio_server::mix(playback, frames.data(), 1.0f, int(frames.size()));
		const uint64_t stream_id = stream.get_instance_id();
		engine.deinitialize_level(Level::EDITOR);
		engine.deinitialize_level(Level::SCENE);
		stream.reset(); // the playback still holds it
		EXPECT_TRUE(Object::instance_exists(stream_id));
		engine.deinitialize_level(Level::SERVERS);
		playback.reset();
		EXPECT_FALSE(Object::instance_exists(stream_id));
		engine.deinitialize_level(Level::CORE);
		EXPECT_EQ(module_state(), NOTHING_INSTALLED);
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
		EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
	}
}

// ---- Refusals: an engine the binding was not built for ----

namespace {

struct VersionCase {
	uint32_t major, minor, patch;
	bool accepted;
};

void PrintTo(const VersionCase &p_case, std::ostream *p_os) {
	*p_os << p_case.major << "." << p_case.minor << "." << p_case.patch;
}

class EngineVersion : public ::testing::TestWithParam<VersionCase> {};

const std::string INIT_FAILED = "GDExtension initialization function 'corvane_library_init' returned an error.";

} // namespace

TEST_P(EngineVersion, OlderThan45IsRefusedBeforeAnythingIsRegistered) {
	const VersionCase &v = GetParam();
	EngineOptions options;
	options.major = v.major;
	options.minor = v.minor;
	options.patch = v.patch;
	Engine engine(options);
	const bool opened = engine.open_library(library_path());
	EXPECT_EQ(opened, v.accepted);
	if (v.accepted) {
		EXPECT_TRUE(output::extension_errors().empty());
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
		return;
	}
	const std::vector<ErrorRecord> errors = output::extension_errors();
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].description, "Cannot load a GDExtension built for Godot 4.5.0 using an older version of Godot (" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + ").");
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>{ INIT_FAILED });
	EXPECT_EQ(module_state(), NOTHING_INSTALLED);
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
	output::clear_all();
}

INSTANTIATE_TEST_SUITE_P(Versions, EngineVersion,
		::testing::Values(VersionCase{ 4, 4, 1, false }, VersionCase{ 4, 4, 0, false }, VersionCase{ 4, 0, 0, false },
				VersionCase{ 3, 6, 0, false }, VersionCase{ 4, 5, 0, true }, VersionCase{ 4, 5, 1, true },
				VersionCase{ 4, 6, 0, true }, VersionCase{ 5, 0, 0, true }));

namespace {

class MissingFunction : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(MissingFunction, IsRefusedWithItsNameAndNothingIsRegistered) {
	const std::string name = GetParam();
	EngineOptions options;
	options.hidden_functions = { name };
	Engine engine(options);
	EXPECT_FALSE(engine.open_library(library_path()));
	const std::vector<ErrorRecord> errors = output::extension_errors();
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_EQ(errors[0].description, "Unable to load GDExtension interface function " + name + "()");
	EXPECT_EQ(output::engine_errors(), (std::vector<std::string>{ "Attempt to get non-existent interface function: '" + name + "'.", INIT_FAILED }));
	EXPECT_EQ(module_state(), NOTHING_INSTALLED);
	output::clear_all();
}

// The first, a middle and the last of the functions the binding looks up.
INSTANTIATE_TEST_SUITE_P(Functions, MissingFunction,
		::testing::Values("get_godot_version2", "variant_get_ptr_utility_function", "ref_set_object", "classdb_register_extension_class5",
				"classdb_unregister_extension_class", "editor_help_load_xml_from_utf8_chars_and_len"));

// Without print_error the binding has nowhere to report to: it refuses silently on the engine's side.
TEST(MissingPrintError, IsRefusedWithoutAnErrorRecord) {
	EngineOptions options;
	options.hidden_functions = { "print_error" };
	Engine engine(options);
	EXPECT_FALSE(engine.open_library(library_path()));
	EXPECT_TRUE(output::extension_errors().empty());
	EXPECT_EQ(output::engine_errors(), (std::vector<std::string>{ "Attempt to get non-existent interface function: 'print_error'.", INIT_FAILED }));
	EXPECT_EQ(module_state(), NOTHING_INSTALLED);
	output::clear_all();
}
