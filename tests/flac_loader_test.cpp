// ResourceFormatLoaderFLAC as the engine's ResourceLoader uses it: its answers about paths and
// types, and its loads by path with their lines. Its place in the engine's loader list is in
// registration_test.cpp.

#include "support/flac_fixture.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using corvane_host::Object;
using corvane_host::Value;
namespace output = corvane_host::output;
namespace resource_loader = corvane_host::resource_loader;

namespace {

using Lines = std::vector<std::string>;

class FlacLoaderTest : public corvane_host::EngineTest {
protected:
	void SetUp() override {
		corvane_host::EngineTest::SetUp();
		static int serial = 0;
		directory = ::testing::TempDir() + "corvane-flac-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
		// Under wine every process has the same pid: a directory an aborted run left goes first.
		std::filesystem::remove_all(directory);
		ASSERT_TRUE(std::filesystem::create_directory(directory)) << directory;
	}

	void TearDown() override {
		for (const std::string &path : written) {
			std::remove(path.c_str());
		}
		rmdir(directory.c_str());
		corvane_host::EngineTest::TearDown();
	}

	std::string write_file(const std::string &p_name, const std::vector<uint8_t> &p_bytes) {
		const std::string path = directory + "/" + p_name;
		std::ofstream file(path, std::ios::binary);
		file.write(reinterpret_cast<const char *>(p_bytes.data()), static_cast<std::streamsize>(p_bytes.size()));
		written.push_back(path);
		return path;
	}

	Object loader() {
		return Object::create("ResourceFormatLoaderFLAC");
	}

	Value load(const std::string &p_path) {
		return loader().call_virtual("_load", p_path, p_path, false, 1);
	}

	std::vector<uint8_t> flac_bytes() {
		FlacFixtureOptions options;
		return make_flac_fixture(options, flac_test_signal(options, 4410)).bytes;
	}

	std::string directory;
	std::vector<std::string> written;
};

TEST_F(FlacLoaderTest, ClaimsOnlyTheFlacExtension) {
	EXPECT_EQ(loader().call_virtual("_get_recognized_extensions").as_strings(), Lines({ "flac" }));
}

TEST_F(FlacLoaderTest, ResourceTypeByExtension) {
	struct Case {
		std::string path;
		std::string type;
	};
	const Case cases[] = {
		{ "res://music/a.flac", "AudioStreamFLAC" },
		{ "res://music/A.FLAC", "AudioStreamFLAC" },
		{ "res://music/a.FlAc", "AudioStreamFLAC" },
		{ "res://music/a.fla", "" },
		{ "res://music/a.flac.bak", "" },
		{ "res://music/a", "" },
		{ "res://music/a.opus", "" },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(loader().call_virtual("_get_resource_type", c.path).as_string(), c.type) << c.path;
	}
}

TEST_F(FlacLoaderTest, HandlesAudioStreamTypesByExactName) {
	struct Case {
		std::string type;
		bool handled;
	};
	const Case cases[] = {
		{ "AudioStream", true },
		{ "AudioStreamFLAC", true },
		{ "", false },
		{ "Resource", false },
		{ "AudioStreamOggOpus", false },
		{ "audiostreamflac", false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(loader().call_virtual("_handles_type", Value::string_name(c.type)).as_bool(), c.handled) << c.type;
	}
}

TEST_F(FlacLoaderTest, LoadsAValidFile) {
	const std::vector<uint8_t> bytes = flac_bytes();
	const std::string path = write_file("tone.flac", bytes);
	const Object stream = load(path).as_object();
	ASSERT_FALSE(stream.is_null());
	EXPECT_EQ(stream.get_class(), "AudioStreamFLAC");
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 0.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// Error codes, not nil: the engine counts a nil result as a successful load. A file that does not
// open cannot be opened; one that opens, empty or with bytes that are no FLAC, is corrupt.
TEST_F(FlacLoaderTest, RejectedFilesPrintTheirLinesAndGiveAnErrorCode) {
	constexpr int64_t ERR_FILE_CANT_OPEN = 12;
	constexpr int64_t ERR_FILE_CORRUPT = 16;
	const std::string missing = directory + "/missing.flac";
	const std::string empty = write_file("empty.flac", {});
	const std::string text = write_file("text.flac", { 'h', 'e', 'l', 'l', 'o', '\n' });
	struct Case {
		std::string path;
		int64_t error;
		Lines lines;
	};
	const Case cases[] = {
		{ missing, ERR_FILE_CANT_OPEN, { "ResourceFormatLoaderFLAC: not a valid FLAC file: " + missing } },
		{ empty, ERR_FILE_CORRUPT, { "ResourceFormatLoaderFLAC: not a valid FLAC file: " + empty } },
		{ text, ERR_FILE_CORRUPT, { "AudioStreamFLAC: invalid FLAC data", "ResourceFormatLoaderFLAC: not a valid FLAC file: " + text } },
	};
	for (const Case &c : cases) {
		const Value result = load(c.path);
		ASSERT_EQ(result.type(), Value::Type::INT) << c.path;
		EXPECT_EQ(result.as_int(), c.error) << c.path;
		EXPECT_EQ(output::take_printerr(), c.lines);
	}
}

TEST_F(FlacLoaderTest, EngineLoadsFlacPathsThroughIt) {
	const std::vector<uint8_t> bytes = flac_bytes();
	const std::string path = write_file("Song.FLAC", bytes);
	const Object stream = resource_loader::load(path);
	ASSERT_FALSE(stream.is_null());
	EXPECT_EQ(stream.get_class(), "AudioStreamFLAC");
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	EXPECT_TRUE(resource_loader::exists(path));
	EXPECT_EQ(output::take_printerr(), Lines());
}

} // namespace
