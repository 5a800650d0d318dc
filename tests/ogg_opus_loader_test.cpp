// ResourceFormatLoaderOggOpus as the engine's ResourceLoader uses it: its answers about paths and
// types, and its loads by path with their lines. Its place in the engine's loader list is in
// registration_test.cpp.

#include "support/flac_fixture.h"
#include "support/opus_fixture.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using corvane_host::Object;
using corvane_host::Value;
namespace output = corvane_host::output;
namespace resource_loader = corvane_host::resource_loader;

namespace {

using Lines = std::vector<std::string>;

std::vector<uint8_t> flac_bytes() {
	FlacFixtureOptions options;
	return make_flac_fixture(options, flac_test_signal(options, 4800)).bytes;
}

class OggOpusLoaderTest : public corvane_host::EngineTest {
protected:
	// Each test writes into a directory of its own, so that other users and
	// other build trees running the suite at the same time never share a file.
	void SetUp() override {
		corvane_host::EngineTest::SetUp();
		static int serial = 0;
		directory = ::testing::TempDir() + "corvane-ogg-opus-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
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

	// A path in the test's directory; std::remove takes an empty directory too.
	std::string temp_path(const std::string &p_name) {
		const std::string path = directory + "/" + p_name;
		written.push_back(path);
		return path;
	}

	// A path in the test's directory holding the bytes.
	std::string fixture_path(const std::string &p_name, const std::vector<uint8_t> &p_bytes) {
		const std::string path = temp_path(p_name);
		EXPECT_TRUE(write_fixture_file(path, p_bytes)) << path;
		return path;
	}

	static Value load(const std::string &p_path) {
		Object loader = Object::create("ResourceFormatLoaderOggOpus");
		return loader.call_virtual("_load", p_path, p_path, false, 1);
	}

	std::string directory;
	std::vector<std::string> written;
};

TEST_F(OggOpusLoaderTest, RecognizesOnlyOpus) {
	Object loader = Object::create("ResourceFormatLoaderOggOpus");
	EXPECT_EQ(loader.call_virtual("_get_recognized_extensions").as_strings(), std::vector<std::string>{ "opus" });
}

struct PathCase {
	const char *path;
	const char *type;
};

void PrintTo(const PathCase &p_case, std::ostream *p_os) {
	*p_os << '"' << p_case.path << '"';
}

class OggOpusLoaderPathTest : public OggOpusLoaderTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(OggOpusLoaderPathTest, NamesTheResourceTypeByExtension) {
	Object loader = Object::create("ResourceFormatLoaderOggOpus");
	EXPECT_EQ(loader.call_virtual("_get_resource_type", GetParam().path).as_string(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Paths, OggOpusLoaderPathTest,
		::testing::Values(
				PathCase{ "res://music/a.opus", "AudioStreamOggOpus" },
				PathCase{ "res://music/A.OPUS", "AudioStreamOggOpus" },
				PathCase{ "res://music/a.Opus", "AudioStreamOggOpus" },
				PathCase{ "res://music/a.ogg", "" },
				PathCase{ "res://music/a.opus.bak", "" },
				PathCase{ "res://music/opus", "" },
				PathCase{ "", "" }));

struct TypeCase {
	const char *type;
	bool handled;
};

void PrintTo(const TypeCase &p_case, std::ostream *p_os) {
	*p_os << '"' << p_case.type << '"';
}

class OggOpusLoaderTypeTest : public OggOpusLoaderTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(OggOpusLoaderTypeTest, HandlesItsTypeAndItsBase) {
	Object loader = Object::create("ResourceFormatLoaderOggOpus");
	EXPECT_EQ(loader.call_virtual("_handles_type", Value::string_name(GetParam().type)).as_bool(), GetParam().handled);
}

INSTANTIATE_TEST_SUITE_P(Types, OggOpusLoaderTypeTest,
		::testing::Values(
				TypeCase{ "", true },
				TypeCase{ "AudioStream", true },
				TypeCase{ "AudioStreamOggOpus", true },
				TypeCase{ "Resource", false },
				TypeCase{ "AudioStreamFLAC", false },
				TypeCase{ "audiostream", false },
				TypeCase{ "AudioStreamOggVorbis", false }));

// Error codes, not nil: the engine counts a nil result as a successful load.
constexpr int64_t ERR_FILE_CANT_OPEN = 12;
constexpr int64_t ERR_FILE_CORRUPT = 16;

TEST_F(OggOpusLoaderTest, PathThatDoesNotOpenIsReportedAndGivesCantOpen) {
	const std::string missing = temp_path("missing.opus");
	const std::string directory_path = temp_path("directory.opus");
	std::filesystem::create_directory(directory_path);
	for (const std::string &path : { missing, directory_path }) {
		const Value result = load(path);
		ASSERT_EQ(result.type(), Value::Type::INT) << path;
		EXPECT_EQ(result.as_int(), ERR_FILE_CANT_OPEN);
		EXPECT_EQ(output::take_printerr(), Lines{ "ResourceFormatLoaderOggOpus: cannot open " + path });
	}
}

TEST_F(OggOpusLoaderTest, EmptyFileIsNotValid) {
	const std::string path = fixture_path("empty.opus", {});
	EXPECT_EQ(load(path).as_int(), ERR_FILE_CORRUPT);
	EXPECT_EQ(output::take_printerr(), Lines{ "ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: " + path });
}

TEST_F(OggOpusLoaderTest, FileThatIsNotOggOpusIsNotValid) {
	const std::string path = fixture_path("flac_inside.opus", flac_bytes());
	EXPECT_EQ(load(path).as_int(), ERR_FILE_CORRUPT);
	EXPECT_EQ(output::take_printerr(), (Lines{
			"AudioStreamOggOpus: invalid Ogg Opus data (opusfile error -132)",
			"ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: " + path,
	}));
}

TEST_F(OggOpusLoaderTest, ValidFileLoadsWithItsBytesIntact) {
	const std::vector<uint8_t> bytes = make_opus_fixture();
	const std::string path = fixture_path("valid.opus", bytes);
	const Value result = load(path);
	ASSERT_EQ(result.type(), Value::Type::OBJECT);
	Object stream = result.as_object();
	EXPECT_EQ(stream.get_class(), "AudioStreamOggOpus");
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 0.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(OggOpusLoaderTest, EngineLoadsOpusPathsThroughIt) {
	const std::vector<uint8_t> bytes = make_opus_fixture();
	for (const char *name : { "engine.opus", "ENGINE_UPPER.OPUS" }) {
		const std::string path = fixture_path(name, bytes);
		for (const char *hint : { "", "AudioStream", "AudioStreamOggOpus" }) {
			Object stream = resource_loader::load(path, hint);
			ASSERT_FALSE(stream.is_null()) << path << " as " << hint;
			EXPECT_EQ(stream.get_class(), "AudioStreamOggOpus");
			EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
		}
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(OggOpusLoaderTest, EngineFindsNoLoaderForOtherTypesOrExtensions) {
	const std::string opus_path = fixture_path("typed.opus", make_opus_fixture());
	const std::string ogg_path = fixture_path("renamed.ogg", make_opus_fixture());
	EXPECT_TRUE(resource_loader::load(opus_path, "AudioStreamFLAC").is_null());
	EXPECT_TRUE(resource_loader::load(ogg_path).is_null());
	EXPECT_EQ(corvane_host::output::engine_errors(), (Lines{
			"No loader found for resource: " + opus_path + " (expected type: AudioStreamFLAC)",
			"No loader found for resource: " + ogg_path + " (expected type: unknown)",
	}));
	corvane_host::output::clear_engine_errors();
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(OggOpusLoaderTest, EngineReportsAFailedLoad) {
	const std::string path = fixture_path("broken.opus", not_ogg_opus_bytes());
	EXPECT_TRUE(resource_loader::load(path).is_null());
	EXPECT_EQ(output::take_printerr(), (Lines{
			"AudioStreamOggOpus: invalid Ogg Opus data (opusfile error -132)",
			"ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: " + path,
	}));
	EXPECT_EQ(corvane_host::output::engine_errors(), Lines{ "Failed loading resource: " + path + "." });
	corvane_host::output::clear_engine_errors();
}

} // namespace
