// The Import dock for both formats, through an editor run of the stand-in: the plugin and its two
// importers, an import as EditorFileSystem runs it, each option reaching the stream a game loads,
// a reimport, a bad file, the raw loaders stepping aside only for imported files, and the export.
#include "support/flac_fixture.h"
#include "support/formats.h"
#include "support/opus_fixture.h"

#include <corvane_host/editor.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace corvane_host;

namespace {

constexpr int64_t OK = 0;
constexpr int64_t ERR_FILE_CORRUPT = 16;

const std::vector<std::string> REMAP_KEYS = { "importer", "type", "uid", "path" };
const std::vector<std::string> OPTION_NAMES = { "loop", "loop_offset", "loop_end", "bpm", "beat_count", "bar_beats" };

std::string importer_name(const Format &p_format) {
	return std::string(p_format.name) == OGG_OPUS.name ? "oggopusstr" : "flacstr";
}

std::string new_directory(const std::string &p_what) {
	static int serial = 0;
	const std::string dir = ::testing::TempDir() + "corvane-" + p_what + "-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
	std::filesystem::remove_all(dir);
	std::filesystem::create_directories(dir);
	return dir;
}

EngineOptions run(Run p_run) {
	EngineOptions options;
	options.run = p_run;
	return options;
}

class EditorImportTest : public EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	EngineOptions engine_options() const override { return run(Run::EDITOR); }

	void SetUp() override {
		EngineTest::SetUp();
		project = new_directory("project");
		resource_loader::set_project_directory(project);
	}

	void TearDown() override {
		EngineTest::TearDown();
		std::filesystem::remove_all(project);
	}

	// res://<name>.<extension>, written with p_bytes.
	std::string add_file(const std::string &p_name, const std::vector<uint8_t> &p_bytes) const {
		const std::string name = p_name + "." + GetParam().extension;
		EXPECT_TRUE(write_fixture_file(project + "/" + name, p_bytes));
		return "res://" + name;
	}
	std::string add_valid_file(const std::string &p_name) const { return add_file(p_name, GetParam().make(4800, 2)); }
	// 4800 frames at 48 kHz whose tags carry these comments.
	std::string add_tagged_file(const std::string &p_name, const std::vector<std::string> &p_comments) const {
		if (std::string(GetParam().name) == OGG_OPUS.name) {
			OpusFixtureOptions options;
			options.samples = 4800;
			options.comments = p_comments;
			return add_file(p_name, make_opus_fixture(options));
		}
		FlacFixtureOptions options;
		options.sample_rate = 48000;
		options.comments = p_comments;
		return add_file(p_name, make_flac_fixture(options, flac_test_signal(options, 4800)).bytes);
	}

	std::string system_path(const std::string &p_res_path) const { return project + "/" + p_res_path.substr(6); }

	// A fresh load, as a game started after the import gets it.
	static Object load(const std::string &p_path) { return resource_loader::load(p_path, "", resource_loader::CACHE_MODE_IGNORE); }

	std::string project;
};

} // namespace

// An editor build running the game enters the editor level without opening the editor.
TEST(ToolsRun, HasTheEditorClassesButNoPlugin) {
	Engine engine(run(Run::TOOLS));
	ASSERT_TRUE(start(engine, library_path()));
	EXPECT_NE(class_db::find_class("CorvaneEditorPlugin"), nullptr);
	EXPECT_TRUE(editor::plugins().empty());
	EXPECT_TRUE(editor::importers().empty());
}

TEST(EditorRun, ThePluginAddsBothImportersWhenItEntersTheTreeAndTheGameHasNoEditorClasses) {
	{
		Engine engine(run(Run::EDITOR));
		ASSERT_TRUE(start(engine, library_path()));
		const std::vector<Object> plugins = editor::plugins();
		ASSERT_EQ(plugins.size(), 1u);
		EXPECT_EQ(plugins[0].get_class(), "CorvaneEditorPlugin");
		EXPECT_FALSE(plugins[0].is_ref_counted());
		std::vector<std::string> importers;
		for (const Object &importer : editor::importers()) {
			importers.push_back(importer.get_class() + " " + importer.call_virtual("_get_importer_name").as_string());
			// The plugin's reference and the importer list's.
			EXPECT_EQ(importer.get_reference_count(), 2 + 1);
		}
		EXPECT_EQ(importers, (std::vector<std::string>{ "ResourceImporterOggOpus oggopusstr", "ResourceImporterFLAC flacstr" }));
	}
	// Quitting: the plugin left the tree (its importers with it) and was freed before the editor level.
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());

	Engine game(run(Run::GAME));
	ASSERT_TRUE(start(game, library_path()));
	EXPECT_EQ(game.level_initialized(), int(Level::SCENE));
	for (const char *name : { "CorvaneEditorPlugin", "ResourceImporterOggOpus", "ResourceImporterFLAC" }) {
		EXPECT_EQ(class_db::find_class(name), nullptr) << name;
	}
	EXPECT_NE(class_db::find_class("AudioStreamOggOpus"), nullptr);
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

TEST_P(EditorImportTest, ImportOptionsAreTheOggVorbisImportersWithTheirTypesDefaultsAndHints) {
	const Object importer = editor::importers()[std::string(GetParam().name) == OGG_OPUS.name ? 0 : 1];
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
	};
	const std::vector<Value> options = importer.call_virtual("_get_import_options", "res://a." + std::string(GetParam().extension), 0).as_array();
	ASSERT_EQ(options.size(), expected.size());
	for (size_t i = 0; i < options.size(); i++) {
		SCOPED_TRACE(expected[i].name);
		EXPECT_EQ(options[i].get("name").as_string(), expected[i].name);
		// The editor types an option by its default.
		EXPECT_EQ(options[i].get("default_value").type(), expected[i].default_value.type());
		EXPECT_EQ(options[i].get("default_value").stringify(), expected[i].default_value.stringify());
		EXPECT_EQ(options[i].get("property_hint").as_int(), expected[i].hint);
		EXPECT_EQ(options[i].get("hint_string").as_string(), expected[i].hint_string);
	}
	EXPECT_EQ(importer.call_virtual("_get_resource_type").as_string(), GetParam().stream_class);
	EXPECT_EQ(importer.call_virtual("_get_recognized_extensions").as_strings(), std::vector<std::string>{ GetParam().extension });
	EXPECT_EQ(importer.call_virtual("_get_save_extension").as_string(), "res");
	EXPECT_EQ(importer.call_virtual("_get_preset_count").as_int(), 0);
	EXPECT_EQ(importer.call_virtual("_get_priority").as_float(), 1.0);
	EXPECT_EQ(importer.call_virtual("_get_import_order").as_int(), 0);
	EXPECT_EQ(importer.call_virtual("_get_format_version").as_int(), 0);
	EXPECT_TRUE(importer.call_virtual("_get_option_visibility", "res://a", Value::string_name("loop"), Value::dictionary({})).as_bool());
}

TEST_P(EditorImportTest, AScanImportsTheFileAndLoadGivesTheImportedStream) {
	const std::string path = add_valid_file("song");
	EXPECT_EQ(editor::scan(), std::vector<std::string>{ path });

	const std::string import_file = system_path(path) + ".import";
	EXPECT_EQ(editor::config_keys(import_file, "remap"), REMAP_KEYS);
	EXPECT_EQ(editor::config_value(import_file, "remap", "importer").as_string(), importer_name(GetParam()));
	EXPECT_EQ(editor::config_value(import_file, "remap", "type").as_string(), GetParam().stream_class);
	const std::string imported = editor::import_base_path(path) + ".res";
	EXPECT_EQ(editor::config_value(import_file, "remap", "path").as_string(), imported);
	EXPECT_EQ(editor::config_keys(import_file, "deps"), (std::vector<std::string>{ "source_file", "dest_files" }));
	EXPECT_EQ(editor::config_keys(import_file, "params"), OPTION_NAMES);
	EXPECT_TRUE(std::filesystem::exists(system_path(imported)));
	EXPECT_TRUE(std::filesystem::exists(system_path(editor::import_base_path(path) + ".md5")));
	EXPECT_FALSE(editor::needs_reimport(path));
	EXPECT_TRUE(editor::scan().empty());
	// An imported stream that went missing is made again.
	std::filesystem::remove(system_path(imported));
	EXPECT_EQ(editor::scan(), std::vector<std::string>{ path });
	EXPECT_TRUE(std::filesystem::exists(system_path(imported)));

	const Object stream = load(path);
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream.get_class(), GetParam().stream_class);
	EXPECT_EQ(stream.call("get_data").as_bytes(), GetParam().make(4800, 2));
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	EXPECT_EQ(stream.call("get_bar_beats").as_int(), 4);
	EXPECT_EQ(output::printerr_lines(), Lines{});
}

// Each option set in the dock and reimported reaches the stream; the others keep what the dock shows.
TEST_P(EditorImportTest, EachOptionReachesTheImportedStream) {
	const std::string path = add_valid_file("song");
	struct Case {
		const char *option;
		Value value;
		const char *getter;
	};
	const std::vector<Case> cases = {
		{ "loop", Value(true), "has_loop" },
		{ "loop_offset", Value(0.05), "get_loop_offset" }, // within the 0.1 s file
		{ "loop_end", Value(0.08), "get_loop_end" },
		{ "bpm", Value(120.0), "get_bpm" },
		{ "beat_count", Value(int64_t(8)), "get_beat_count" },
		{ "bar_beats", Value(int64_t(3)), "get_bar_beats" },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.option);
		ASSERT_EQ(editor::reimport_with_options(path, { { c.option, c.value } }), OK);
		EXPECT_EQ(editor::config_value(system_path(path) + ".import", "params", c.option).stringify(), c.value.stringify());
		const Object stream = load(path);
		ASSERT_TRUE(stream);
		EXPECT_EQ(stream.call(c.getter).stringify(), c.value.stringify());
	}
	// All of them together, as the dock left them.
	const Object stream = load(path);
	for (const Case &c : cases) {
		EXPECT_EQ(stream.call(c.getter).stringify(), c.value.stringify()) << c.option;
	}
	EXPECT_EQ(output::printerr_lines(), Lines{});
}

// A file whose tags name its loop comes up in the dock with that loop, and is imported so; what the
// dock sets wins. Reading the defaults says nothing about bad tags: the import does, once.
TEST_P(EditorImportTest, TheFilesLoopTagsAreTheDocksDefaults) {
	const Object importer = editor::importers()[std::string(GetParam().name) == OGG_OPUS.name ? 0 : 1];
	const auto defaults = [&](const std::string &p_path) {
		std::vector<std::string> values;
		for (const Value &option : importer.call_virtual("_get_import_options", p_path, 0).as_array()) {
			values.push_back(option.get("name").as_string() + "=" + option.get("default_value").stringify());
		}
		return values;
	};
	const std::vector<std::string> untagged = { "loop=false", "loop_offset=0.0", "loop_end=0.0", "bpm=0.0", "beat_count=0", "bar_beats=4" };

	const std::string tagged = add_tagged_file("tagged", { "LOOPSTART=1200", "LOOPLENGTH=2400" });
	EXPECT_EQ(defaults(tagged), (std::vector<std::string>{ "loop=true", "loop_offset=0.025", "loop_end=0.075", "bpm=0.0", "beat_count=0", "bar_beats=4" }));
	const std::string open_ended = add_tagged_file("open-ended", { "LOOPSTART=1200" });
	EXPECT_EQ(defaults(open_ended)[0], "loop=true");
	EXPECT_EQ(defaults(open_ended)[2], "loop_end=0.0");
	const std::string bad = add_tagged_file("bad", { "LOOPSTART=abc" });
	EXPECT_EQ(defaults(bad), untagged);
	EXPECT_EQ(defaults(add_valid_file("plain")), untagged);
	EXPECT_EQ(defaults("res://missing." + std::string(GetParam().extension)), untagged);
	EXPECT_TRUE(output::extension_errors().empty());
	EXPECT_EQ(output::printerr_lines(), Lines{});

	editor::scan();
	EXPECT_EQ(output::extension_errors().size(), 1u) << "the bad tag, from its import";
	output::clear_all();
	const std::string import_file = system_path(tagged) + ".import";
	EXPECT_EQ(editor::config_value(import_file, "params", "loop").stringify(), "true");
	EXPECT_EQ(editor::config_value(import_file, "params", "loop_end").stringify(), "0.075");
	const Object stream = load(tagged);
	ASSERT_TRUE(stream);
	EXPECT_TRUE(stream.call("has_loop").as_bool());
	EXPECT_EQ(int64_t(48000 * stream.call("get_loop_offset").as_float()), 1200);
	EXPECT_EQ(int64_t(48000 * stream.call("get_loop_end").as_float()), 3600);

	ASSERT_EQ(editor::reimport_with_options(tagged, { { "loop", Value(false) }, { "loop_end", Value(0.0) } }), OK);
	const Object changed = load(tagged);
	ASSERT_TRUE(changed);
	EXPECT_FALSE(changed.call("has_loop").as_bool());
	EXPECT_EQ(changed.call("get_loop_end").as_float(), 0.0);
	EXPECT_EQ(output::printerr_lines(), Lines{});
}

// A hand-written or older .import file may give a float option as an integer (as the Ogg Vorbis
// importer writes loop_offset=0) or an integer one as a float.
TEST_P(EditorImportTest, OptionsWrittenWithTheOtherNumberTypeStillReachTheStream) {
	const std::string path = add_valid_file("song");
	std::ofstream(system_path(path) + ".import") << "[remap]\n\nimporter=\"" << importer_name(GetParam())
												 << "\"\n\n[params]\n\nloop=true\nloop_offset=0\nbpm=120\nbeat_count=8.0\nbar_beats=3\n";
	ASSERT_EQ(editor::reimport_file(path), OK);
	const Object stream = load(path);
	ASSERT_TRUE(stream);
	EXPECT_TRUE(stream.call("has_loop").as_bool());
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 0.0);
	EXPECT_EQ(stream.call("get_bpm").as_float(), 120.0);
	EXPECT_EQ(stream.call("get_beat_count").as_int(), 8);
	EXPECT_EQ(stream.call("get_bar_beats").as_int(), 3);
	// The editor writes them back as it read them.
	EXPECT_EQ(editor::config_value(system_path(path) + ".import", "params", "bpm").stringify(), "120");
	EXPECT_EQ(output::printerr_lines(), Lines{});
}

TEST_P(EditorImportTest, AReimportWithChangedOptionsReplacesTheImportedStream) {
	const std::string path = add_valid_file("song");
	ASSERT_EQ(editor::reimport_with_options(path, { { "loop", Value(true) }, { "bpm", Value(100.0) } }), OK);
	const std::string uid = editor::config_value(system_path(path) + ".import", "remap", "uid").as_string();
	ASSERT_EQ(editor::reimport_with_options(path, { { "loop", Value(false) }, { "bpm", Value(90.0) } }), OK);
	EXPECT_EQ(editor::config_value(system_path(path) + ".import", "remap", "uid").as_string(), uid);
	const Object stream = load(path);
	ASSERT_TRUE(stream);
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	EXPECT_DOUBLE_EQ(stream.call("get_bpm").as_float(), 90.0);

	// A new source is reimported by the next scan, with the options kept.
	add_file("song", GetParam().make(9600, 1));
	EXPECT_TRUE(editor::needs_reimport(path));
	EXPECT_EQ(editor::scan(), std::vector<std::string>{ path });
	const Object replaced = load(path);
	EXPECT_EQ(replaced.call("get_data").as_bytes(), GetParam().make(9600, 1));
	EXPECT_DOUBLE_EQ(replaced.call("get_bpm").as_float(), 90.0);
}

// The import fails with the stream's error and lines, the editor's line follows, nothing is saved,
// and the next scan leaves the file alone while the other files are imported.
TEST_P(EditorImportTest, ABadFileFailsItsImportAndLeavesNothingBehind) {
	const std::string bad = add_file("bad", GetParam().invalid());
	const std::string good = add_valid_file("good");
	EXPECT_EQ(editor::scan(), (std::vector<std::string>{ bad, good }));

	Lines lines = GetParam().invalid_lines;
	const Lines loader = GetParam().not_valid_file_lines(bad);
	lines.insert(lines.end(), loader.begin(), loader.end());
	EXPECT_EQ(output::take_printerr(), lines);
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>{ "Error importing '" + bad + "'." });
	output::clear_all();

	const std::string import_file = system_path(bad) + ".import";
	EXPECT_EQ(editor::config_keys(import_file, "remap"), (std::vector<std::string>{ "importer", "type", "uid", "valid" }));
	EXPECT_FALSE(editor::config_value(import_file, "remap", "valid").as_bool());
	EXPECT_EQ(editor::config_keys(import_file, "deps"), std::vector<std::string>{ "source_file" });
	EXPECT_FALSE(std::filesystem::exists(system_path(editor::import_base_path(bad) + ".res")));
	EXPECT_FALSE(editor::needs_reimport(bad));
	EXPECT_TRUE(load(good));

	// Reimporting by hand fails the same way.
	EXPECT_EQ(editor::reimport_file(bad), ERR_FILE_CORRUPT);
	output::clear_all();
}

// Keep File, user:// and paths outside res:// load raw: the loop option set at import time is not there.
TEST_P(EditorImportTest, TheRawLoadersYieldOnlyToAnImportedResFile) {
	const std::string imported = add_valid_file("imported");
	const std::string kept = add_valid_file("kept");
	ASSERT_EQ(editor::reimport_with_options(imported, { { "loop", Value(true) } }), OK);
	ASSERT_EQ(editor::reimport_with_options(kept, { { "loop", Value(true) } }), OK);
	editor::keep_file(kept);
	EXPECT_EQ(editor::config_keys(system_path(kept) + ".import", "remap"), std::vector<std::string>{ "importer" });
	EXPECT_FALSE(editor::needs_reimport(kept));

	// The same file and .import under user:// and at an absolute path outside the project.
	const std::string outside = new_directory("outside");
	const std::string file = "imported." + std::string(GetParam().extension);
	std::filesystem::copy_file(system_path(imported), outside + "/" + file);
	std::filesystem::copy_file(system_path(imported) + ".import", outside + "/" + file + ".import");
	resource_loader::set_user_directory(outside);

	struct Case {
		std::string path;
		bool loop;
	};
	for (const Case &c : { Case{ imported, true }, Case{ kept, false }, Case{ "user://" + file, false }, Case{ outside + "/" + file, false } }) {
		SCOPED_TRACE(c.path);
		const Object stream = load(c.path);
		ASSERT_TRUE(stream);
		EXPECT_EQ(stream.get_class(), GetParam().stream_class);
		EXPECT_EQ(stream.call("has_loop").as_bool(), c.loop);
	}
	EXPECT_EQ(output::printerr_lines(), Lines{});
	std::filesystem::remove_all(outside);
}

// The pack holds the imported resource and a stripped .import, not the source: a game run loads
// the imported stream without a line, and Keep File sources as they are.
TEST_P(EditorImportTest, AnExportedGameLoadsTheImportedStreamsWithoutALine) {
	const std::string imported = add_valid_file("imported");
	const std::string kept = add_valid_file("kept");
	const std::string skipped = add_valid_file("skipped");
	ASSERT_EQ(editor::reimport_with_options(imported, { { "loop", Value(true) }, { "bpm", Value(120.0) } }), OK);
	editor::keep_file(kept);
	// "Skip" (the dock's Import As: Skip File): never imported nor exported.
	std::ofstream(system_path(skipped) + ".import") << "[remap]\n\nimporter=\"skip\"\n";
	editor::scan(); // the changed .import file is looked at once, and left as it is
	EXPECT_FALSE(editor::needs_reimport(skipped));
	EXPECT_EQ(editor::config_keys(system_path(skipped) + ".import", "remap"), std::vector<std::string>{ "importer" });
	EXPECT_FALSE(std::filesystem::exists(system_path(editor::import_base_path(skipped) + ".res")));
	const std::string pack = new_directory("pack");
	editor::export_project(pack);
	engine.reset();
	ASSERT_EQ(output::engine_errors(), std::vector<std::string>());

	const std::string imported_file = imported.substr(6);
	EXPECT_FALSE(std::filesystem::exists(pack + "/" + imported_file));
	EXPECT_TRUE(std::filesystem::exists(pack + "/" + kept.substr(6)));
	EXPECT_FALSE(std::filesystem::exists(pack + "/" + kept.substr(6) + ".import"));
	EXPECT_FALSE(std::filesystem::exists(pack + "/" + skipped.substr(6)));
	EXPECT_FALSE(std::filesystem::exists(pack + "/" + skipped.substr(6) + ".import"));

	{
		Engine game(run(Run::GAME));
		ASSERT_TRUE(start(game, library_path()));
		resource_loader::set_project_directory(pack);
		EXPECT_EQ(editor::config_keys(pack + "/" + imported_file + ".import", "remap"), REMAP_KEYS);
		EXPECT_TRUE(editor::config_keys(pack + "/" + imported_file + ".import", "params").empty());

		const Object stream = load(imported);
		ASSERT_TRUE(stream);
		EXPECT_TRUE(stream.call("has_loop").as_bool());
		EXPECT_DOUBLE_EQ(stream.call("get_bpm").as_float(), 120.0);
		const Object kept_stream = load(kept);
		ASSERT_TRUE(kept_stream);
		EXPECT_FALSE(kept_stream.call("has_loop").as_bool());
		EXPECT_EQ(output::printerr_lines(), Lines{});
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());

		// As for the engine's own formats, the source is not in the pack.
		EXPECT_FALSE(class_db::call_static(GetParam().stream_class, "load_from_file", { Value(imported) }).as_object());
		EXPECT_EQ(output::take_printerr(), GetParam().cannot_open_lines(imported));
	}
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
	std::filesystem::remove_all(pack);
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorImportTest, ::testing::ValuesIn(formats()), format_test_name);
