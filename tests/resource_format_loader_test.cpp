// Both loaders as the engine's ResourceLoader uses them: their answers about paths and types,
// their loads by path with the lines and error codes they give, and the engine finding them.
// What only one loader answers is beside this in its format's own file.

#include "support/formats.h"
#include "support/opus_fixture.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using corvane_host::Object;
using corvane_host::Value;
namespace output = corvane_host::output;
namespace resource_loader = corvane_host::resource_loader;

namespace {

// Error codes, not nil: the engine counts a nil result as a successful load.
constexpr int64_t ERR_FILE_CANT_OPEN = 12;
constexpr int64_t ERR_FILE_CORRUPT = 16;

std::string upper(std::string p_text) {
	for (char &c : p_text) {
		c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
	}
	return p_text;
}

class ResourceFormatLoaderTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	// Each test writes into a directory of its own, so that other users and
	// other build trees running the suite at the same time never share a file.
	void SetUp() override {
		corvane_host::EngineTest::SetUp();
		static int serial = 0;
		directory = ::testing::TempDir() + "corvane-loader-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
		// Under wine every process has the same pid: a directory an aborted run left goes first.
		std::filesystem::remove_all(directory);
		ASSERT_TRUE(std::filesystem::create_directory(directory)) << directory;
	}

	void TearDown() override {
		std::filesystem::remove_all(directory);
		corvane_host::EngineTest::TearDown();
	}

	std::string path(const std::string &p_name) const { return directory + "/" + p_name; }
	// A path in the test's directory holding the bytes.
	std::string fixture_path(const std::string &p_name, const std::vector<uint8_t> &p_bytes) const {
		const std::string at = path(p_name);
		EXPECT_TRUE(write_fixture_file(at, p_bytes)) << at;
		return at;
	}

	static const Format &other_format() { return std::string(GetParam().name) == OGG_OPUS.name ? FLAC : OGG_OPUS; }
	static std::vector<uint8_t> valid_bytes() { return GetParam().make(4800, 2); }
	static Object loader() { return Object::create(GetParam().loader_class); }
	static Value load(const std::string &p_path) { return loader().call_virtual("_load", p_path, p_path, false, 1); }

	std::string directory;
};

TEST_P(ResourceFormatLoaderTest, RecognizesOnlyItsExtension) {
	EXPECT_EQ(loader().call_virtual("_get_recognized_extensions").as_strings(), std::vector<std::string>{ GetParam().extension });
}

TEST_P(ResourceFormatLoaderTest, NamesTheResourceTypeByExtension) {
	const std::string extension = GetParam().extension;
	struct Case {
		std::string path;
		std::string type;
	};
	const Case cases[] = {
		{ "res://music/a." + extension, GetParam().stream_class },
		{ "res://music/A." + upper(extension), GetParam().stream_class },
		{ "res://music/a." + upper(extension.substr(0, 1)) + extension.substr(1), GetParam().stream_class },
		{ "res://music/a." + extension.substr(0, extension.size() - 1), "" },
		{ "res://music/a." + extension + ".bak", "" },
		{ "res://music/" + extension, "" },
		{ "res://music/a", "" },
		{ "res://music/a.ogg", "" },
		{ std::string("res://music/a.") + other_format().extension, "" },
		{ "", "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(loader().call_virtual("_get_resource_type", c.path).as_string(), c.type) << '"' << c.path << '"';
	}
}

// By exact name; the engine never asks with an empty type (each loader's own file says what it
// answers then).
TEST_P(ResourceFormatLoaderTest, HandlesItsTypeAndItsBase) {
	struct Case {
		std::string type;
		bool handled;
	};
	const Case cases[] = {
		{ "AudioStream", true },
		{ GetParam().stream_class, true },
		{ "Resource", false },
		{ other_format().stream_class, false },
		{ "audiostream", false },
		{ upper(GetParam().stream_class), false },
		{ "AudioStreamOggVorbis", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(loader().call_virtual("_handles_type", Value::string_name(c.type)).as_bool(), c.handled) << c.type;
	}
}

TEST_P(ResourceFormatLoaderTest, ValidFileLoadsWithItsBytesIntact) {
	const std::vector<uint8_t> bytes = valid_bytes();
	const Value result = load(fixture_path(std::string("valid.") + GetParam().extension, bytes));
	ASSERT_EQ(result.type(), Value::Type::OBJECT);
	Object stream = result.as_object();
	EXPECT_EQ(stream.get_class(), GetParam().stream_class);
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 0.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// A path that does not open cannot be opened; a file that opens, empty or with bytes that are not
// the format, is corrupt.
TEST_P(ResourceFormatLoaderTest, RejectedFilesPrintTheirLinesAndGiveAnErrorCode) {
	const Format &f = GetParam();
	const std::string extension = std::string(".") + f.extension;
	const std::string missing = path("missing" + extension);
	const std::string a_directory = path("directory" + extension);
	std::filesystem::create_directory(a_directory);
	const std::string empty = fixture_path("empty" + extension, {});
	const std::string other = fixture_path("other" + extension, other_format().make(4800, 2));
	Lines other_lines = f.invalid_lines;
	const Lines loader_line = f.not_valid_file_lines(other);
	other_lines.insert(other_lines.end(), loader_line.begin(), loader_line.end());
	struct Case {
		std::string path;
		int64_t error;
		Lines lines;
	};
	const Case cases[] = {
		{ missing, ERR_FILE_CANT_OPEN, f.cannot_open_lines(missing) },
		{ a_directory, ERR_FILE_CANT_OPEN, f.cannot_open_lines(a_directory) },
		{ empty, ERR_FILE_CORRUPT, f.not_valid_file_lines(empty) },
		{ other, ERR_FILE_CORRUPT, other_lines },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.path);
		const Value result = load(c.path);
		ASSERT_EQ(result.type(), Value::Type::INT);
		EXPECT_EQ(result.as_int(), c.error);
		EXPECT_EQ(output::take_printerr(), c.lines);
	}
}

TEST_P(ResourceFormatLoaderTest, EngineLoadsItsPathsThroughIt) {
	const std::vector<uint8_t> bytes = valid_bytes();
	for (const std::string &name : { std::string("engine.") + GetParam().extension, "ENGINE_UPPER." + upper(GetParam().extension) }) {
		const std::string at = fixture_path(name, bytes);
		EXPECT_TRUE(resource_loader::exists(at));
		for (const char *hint : { "", "AudioStream", GetParam().stream_class }) {
			Object stream = resource_loader::load(at, hint);
			ASSERT_FALSE(stream.is_null()) << at << " as " << hint;
			EXPECT_EQ(stream.get_class(), GetParam().stream_class);
			EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
		}
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(ResourceFormatLoaderTest, EngineFindsNoLoaderForOtherTypesOrExtensions) {
	const std::string typed = fixture_path(std::string("typed.") + GetParam().extension, valid_bytes());
	const std::string renamed = fixture_path("renamed.ogg", valid_bytes());
	EXPECT_TRUE(resource_loader::load(typed, other_format().stream_class).is_null());
	EXPECT_TRUE(resource_loader::load(renamed).is_null());
	EXPECT_EQ(output::engine_errors(), (Lines{
											   "No loader found for resource: " + typed + " (expected type: " + other_format().stream_class + ")",
											   "No loader found for resource: " + renamed + " (expected type: unknown)",
									   }));
	output::clear_engine_errors();
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Formats, ResourceFormatLoaderTest, ::testing::ValuesIn(formats()), format_test_name);

} // namespace
