// The library's editor level as the stand-in can check it: the classes registered only there, the
// plugin asked for, the importers' and the plugin's virtuals under the engine's hashes, and what
// the importers offer the Import dock. What the editor does with them (the first scan, imports and
// reimports, the .import and .md5 files, Keep File, the export and the exported games) is tested in
// the real editor: tests/engine/editor/run.sh.
#include "support/flac_fixture.h"
#include "support/formats.h"
#include "support/opus_fixture.h"

#include <corvane_host/editor.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace corvane_host;

namespace {

EngineOptions run(Run p_run) {
	EngineOptions options;
	options.run = p_run;
	return options;
}

std::string importer_class(const Format &p_format) {
	return std::string("ResourceImporter") + p_format.name;
}

class ImporterTest : public EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	EngineOptions engine_options() const override { return run(Run::EDITOR); }

	void SetUp() override {
		EngineTest::SetUp();
		static int serial = 0;
		project = ::testing::TempDir() + "corvane-importer-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
		std::filesystem::remove_all(project);
		std::filesystem::create_directories(project);
		resource_loader::set_project_directory(project);
	}

	void TearDown() override {
		EngineTest::TearDown();
		std::filesystem::remove_all(project);
	}

	// res://<name>.<extension>: 4800 frames at 48 kHz whose tags carry these comments.
	std::string add_file(const std::string &p_name, const std::vector<std::string> &p_comments) const {
		std::vector<uint8_t> bytes;
		if (std::string(GetParam().name) == OGG_OPUS.name) {
			OpusFixtureOptions options;
			options.samples = 4800;
			options.comments = p_comments;
			bytes = make_opus_fixture(options);
		} else {
			FlacFixtureOptions options;
			options.sample_rate = 48000;
			options.comments = p_comments;
			bytes = make_flac_fixture(options, flac_test_signal(options, 4800)).bytes;
		}
		const std::string name = p_name + "." + GetParam().extension;
		EXPECT_TRUE(write_fixture_file(project + "/" + name, bytes));
		return "res://" + name;
	}

	std::string project;
};

} // namespace

// The editor level registers the importers and the plugin and asks the editor for the plugin, and
// takes it back when leaving; a game has none of them, also one an editor build runs (F5), which
// enters the editor level with no editor and must print nothing there.
TEST(EditorLevel, RegistersTheEditorClassesAndAsksForThePluginAndAGameHasNone) {
	{
		Engine engine(run(Run::EDITOR));
		ASSERT_TRUE(start(engine, library_path()));
		EXPECT_EQ(editor::plugin_classes(), std::vector<std::string>{ "CorvaneEditorPlugin" });
		for (const char *name : { "CorvaneEditorPlugin", "ResourceImporterOggOpus", "ResourceImporterFLAC" }) {
			EXPECT_NE(class_db::find_class(name), nullptr) << name;
		}
		engine.deinitialize_all();
		EXPECT_TRUE(editor::plugin_classes().empty());
	}
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());

	for (const corvane_host::Run game_run : { Run::GAME, Run::TOOLS }) {
		SCOPED_TRACE(game_run == Run::GAME ? "export template" : "editor build running the game");
		{
			Engine game(run(game_run));
			ASSERT_TRUE(start(game, library_path()));
			EXPECT_EQ(game.level_initialized(), int(game_run == Run::GAME ? Level::SCENE : Level::EDITOR));
			EXPECT_TRUE(editor::plugin_classes().empty());
			for (const char *name : { "CorvaneEditorPlugin", "ResourceImporterOggOpus", "ResourceImporterFLAC" }) {
				EXPECT_EQ(class_db::find_class(name), nullptr) << name;
			}
			EXPECT_NE(class_db::find_class("AudioStreamOggOpus"), nullptr);
			game.deinitialize_all();
		}
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
		EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
	}
}

// Asked as the engine asks (name and hash), the importers answer for every EditorImportPlugin
// virtual and the plugin for entering and leaving the tree and for its frames.
TEST(EditorClasses, AnswerForTheirVirtualsWithTheEnginesHashes) {
	Engine engine(run(Run::EDITOR));
	ASSERT_TRUE(start(engine, library_path()));
	const auto names = [](const std::string &p_class) {
		std::vector<std::string> out;
		for (const VirtualRecord &v : class_db::overridden_virtuals(p_class)) {
			out.push_back(v.name);
		}
		return out;
	};
	const std::vector<std::string> importer_virtuals = { "_get_importer_name", "_get_visible_name", "_get_preset_count", "_get_preset_name",
		"_get_recognized_extensions", "_get_import_options", "_get_save_extension", "_get_resource_type", "_get_priority", "_get_import_order",
		"_get_format_version", "_get_option_visibility", "_import", "_can_import_threaded" };
	EXPECT_EQ(names("ResourceImporterOggOpus"), importer_virtuals);
	EXPECT_EQ(names("ResourceImporterFLAC"), importer_virtuals);
	EXPECT_EQ(names("CorvaneEditorPlugin"), (std::vector<std::string>{ "_enter_tree", "_exit_tree", "_process" }));
	EXPECT_EQ(class_db::find_class("CorvaneEditorPlugin")->parent, "EditorPlugin");
	EXPECT_EQ(class_db::find_class("ResourceImporterFLAC")->parent, "EditorImportPlugin");
}

// The Ogg Vorbis importer's options, the loop end and the load mode, typed by their defaults, with the dock's hints.
TEST_P(ImporterTest, OffersTheOggVorbisImportersOptionsWithTheirTypesDefaultsAndHints) {
	const Object importer = Object::create(importer_class(GetParam()));
	struct Expected {
		const char *name;
		Value default_value;
		int64_t hint;
		const char *hint_string;
	};
	const std::vector<Expected> expected = {
		{ "loop", Value(false), 0, "" },
		{ "loop_offset", Value(0.0), 0, "" },
		{ "loop_end", Value(0.0), 0, "" },
		{ "bpm", Value(0.0), 1, "0,400,0.01,or_greater" },
		{ "beat_count", Value(int64_t(0)), 1, "0,512,or_greater" },
		{ "bar_beats", Value(int64_t(4)), 1, "2,32,or_greater" },
		{ "load_mode", Value(int64_t(0)), 2, "Compressed In Memory,Decompressed On Load" },
	};
	const std::vector<Value> options = importer.call_virtual("_get_import_options", "res://a." + std::string(GetParam().extension), 0).as_array();
	ASSERT_EQ(options.size(), expected.size());
	for (size_t i = 0; i < options.size(); i++) {
		SCOPED_TRACE(expected[i].name);
		EXPECT_EQ(options[i].get("name").as_string(), expected[i].name);
		EXPECT_EQ(options[i].get("default_value").type(), expected[i].default_value.type());
		EXPECT_EQ(options[i].get("default_value").stringify(), expected[i].default_value.stringify());
		EXPECT_EQ(options[i].get("property_hint").as_int(), expected[i].hint);
		EXPECT_EQ(options[i].get("hint_string").as_string(), expected[i].hint_string);
	}
	EXPECT_EQ(importer.call_virtual("_get_importer_name").as_string(), std::string(GetParam().name) == OGG_OPUS.name ? "oggopusstr" : "flacstr");
	EXPECT_EQ(importer.call_virtual("_get_resource_type").as_string(), GetParam().stream_class);
	EXPECT_EQ(importer.call_virtual("_get_recognized_extensions").as_strings(), std::vector<std::string>{ GetParam().extension });
	EXPECT_EQ(importer.call_virtual("_get_save_extension").as_string(), "res");
	EXPECT_EQ(importer.call_virtual("_get_preset_count").as_int(), 0);
	EXPECT_EQ(importer.call_virtual("_get_priority").as_float(), 1.0);
	EXPECT_EQ(importer.call_virtual("_get_import_order").as_int(), 0);
	EXPECT_EQ(importer.call_virtual("_get_format_version").as_int(), 0);
	EXPECT_TRUE(importer.call_virtual("_get_option_visibility", "res://a", Value::string_name("loop"), Value::dictionary({})).as_bool());
}

// A file whose tags name its loop comes up in the dock with that loop. Reading the defaults says
// nothing about bad tags or files: the import does, once.
TEST_P(ImporterTest, TheFilesLoopTagsAreTheDocksDefaults) {
	const Object importer = Object::create(importer_class(GetParam()));
	const auto defaults = [&](const std::string &p_path) {
		std::vector<std::string> values;
		for (const Value &option : importer.call_virtual("_get_import_options", p_path, 0).as_array()) {
			values.push_back(option.get("name").as_string() + "=" + option.get("default_value").stringify());
		}
		return values;
	};
	const std::vector<std::string> untagged = { "loop=false", "loop_offset=0.0", "loop_end=0.0", "bpm=0.0", "beat_count=0", "bar_beats=4", "load_mode=0" };

	EXPECT_EQ(defaults(add_file("tagged", { "LOOPSTART=1200", "LOOPLENGTH=2400" })),
			(std::vector<std::string>{ "loop=true", "loop_offset=0.025", "loop_end=0.075", "bpm=0.0", "beat_count=0", "bar_beats=4", "load_mode=0" }));
	const std::vector<std::string> open_ended = defaults(add_file("open-ended", { "LOOPSTART=1200" }));
	EXPECT_EQ(open_ended[0], "loop=true");
	EXPECT_EQ(open_ended[2], "loop_end=0.0");
	EXPECT_EQ(defaults(add_file("bad", { "LOOPSTART=abc" })), untagged);
	EXPECT_EQ(defaults(add_file("plain", {})), untagged);
	EXPECT_EQ(defaults("res://missing." + std::string(GetParam().extension)), untagged);
	EXPECT_TRUE(write_fixture_file(project + "/broken." + GetParam().extension, GetParam().invalid()));
	EXPECT_EQ(defaults("res://broken." + std::string(GetParam().extension)), untagged);
	EXPECT_TRUE(output::extension_errors().empty());
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Formats, ImporterTest, ::testing::ValuesIn(formats()), format_test_name);
