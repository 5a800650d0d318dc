// Both formats loaded the way scripts load them: ResourceLoader.load and the threaded requests, the
// resource cache and res:// paths. A failed load must end as a failure, not as a null success.
#include "support/formats.h"
#include "support/opus_fixture.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using corvane_host::Object;
namespace output = corvane_host::output;
namespace resource_loader = corvane_host::resource_loader;

namespace {

constexpr int64_t OK = 0;
constexpr int64_t ERR_FILE_CANT_OPEN = 12;
constexpr int64_t ERR_FILE_CORRUPT = 16;

class LoadingTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	void SetUp() override {
		corvane_host::EngineTest::SetUp();
		static int serial = 0;
		project = ::testing::TempDir() + "corvane-loading-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
		// Under wine every process has the same pid: a directory an aborted run left goes first.
		std::filesystem::remove_all(project);
		ASSERT_TRUE(std::filesystem::create_directory(project)) << project;
	}

	void TearDown() override {
		std::remove(path("unreadable").c_str()); // a directory: remove() takes those too
		for (const char *name : { "valid", "invalid", "missing" }) {
			std::remove(path(name).c_str());
		}
		rmdir(project.c_str());
		corvane_host::EngineTest::TearDown();
	}

	std::string path(const std::string &p_name) const {
		return project + "/" + p_name + "." + GetParam().extension;
	}

	static std::vector<uint8_t> valid_bytes() { return GetParam().make(4800, 2); }
	// A file of the other format under this one's extension.
	static std::vector<uint8_t> other_format_bytes() {
		return (std::string(GetParam().name) == OGG_OPUS.name ? FLAC : OGG_OPUS).make(4800, 2);
	}
	static Lines invalid_lines(const std::string &p_path) {
		Lines lines = GetParam().invalid_lines;
		const Lines loader = GetParam().not_valid_file_lines(p_path);
		lines.insert(lines.end(), loader.begin(), loader.end());
		return lines;
	}

	// The four kinds of file a script may name, each with what loading it gives.
	struct Case {
		std::string path;
		int64_t error;
		Lines lines;
	};

	std::vector<Case> cases() {
		const Format &f = GetParam();
		EXPECT_TRUE(write_fixture_file(path("valid"), valid_bytes()));
		EXPECT_TRUE(write_fixture_file(path("invalid"), other_format_bytes()));
		std::filesystem::create_directory(path("unreadable"));
		return {
			{ path("valid"), OK, {} },
			{ path("missing"), ERR_FILE_CANT_OPEN, f.cannot_open_lines(path("missing")) },
			// A directory under the name: it does not open, even for root.
			{ path("unreadable"), ERR_FILE_CANT_OPEN, f.cannot_open_lines(path("unreadable")) },
			{ path("invalid"), ERR_FILE_CORRUPT, invalid_lines(path("invalid")) },
		};
	}

	// The engine's own line for a load that found a loader and got no resource.
	static void expect_failed_loading(const std::string &p_path) {
		EXPECT_EQ(output::engine_errors(), Lines{ "Failed loading resource: " + p_path + "." });
		output::clear_engine_errors();
	}

	std::string project;
};

} // namespace

TEST_P(LoadingTest, LoadGivesTheStreamOrNullWithTheLoadersLines) {
	for (const Case &c : cases()) {
		SCOPED_TRACE(c.path);
		int64_t error = -1;
		const Object stream = resource_loader::load(c.path, "", resource_loader::CACHE_MODE_REUSE, &error);
		EXPECT_EQ(error, c.error);
		EXPECT_EQ(output::take_printerr(), c.lines);
		if (c.error == OK) {
			ASSERT_TRUE(stream);
			EXPECT_EQ(stream.get_class(), GetParam().stream_class);
			EXPECT_TRUE(stream.call("is_valid").as_bool());
		} else {
			EXPECT_TRUE(stream.is_null());
			expect_failed_loading(c.path);
		}
	}
}

TEST_P(LoadingTest, ThreadedLoadsOfFilesThatDoNotLoadEndFailed) {
	const std::vector<Case> all = cases();
	for (const Case &c : all) {
		EXPECT_EQ(resource_loader::load_threaded_request(c.path), OK);
	}
	for (const Case &c : all) {
		SCOPED_TRACE(c.path);
		int status = resource_loader::THREAD_LOAD_IN_PROGRESS;
		const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (status == resource_loader::THREAD_LOAD_IN_PROGRESS && std::chrono::steady_clock::now() < give_up) {
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
			status = resource_loader::load_threaded_get_status(c.path);
		}
		EXPECT_EQ(status, c.error == OK ? resource_loader::THREAD_LOAD_LOADED : resource_loader::THREAD_LOAD_FAILED);
		int64_t error = -1;
		const Object stream = resource_loader::load_threaded_get(c.path, &error);
		EXPECT_EQ(error, c.error);
		EXPECT_EQ(stream.is_null(), c.error != OK);
		// Collected: the request is gone.
		EXPECT_EQ(resource_loader::load_threaded_get_status(c.path), resource_loader::THREAD_LOAD_INVALID_RESOURCE);
	}
	// The lines of the four loads, in whatever order their threads ran.
	Lines expected, lines = output::take_printerr();
	Lines failed, engine = output::engine_errors();
	for (const Case &c : all) {
		expected.insert(expected.end(), c.lines.begin(), c.lines.end());
		if (c.error != OK) {
			failed.push_back("Failed loading resource: " + c.path + ".");
		}
	}
	std::sort(expected.begin(), expected.end());
	std::sort(lines.begin(), lines.end());
	std::sort(failed.begin(), failed.end());
	std::sort(engine.begin(), engine.end());
	EXPECT_EQ(lines, expected);
	EXPECT_EQ(engine, failed);
	output::clear_engine_errors();
}

// The cache holds no reference: a stream still in use is what a second load of its path returns,
// without reading the file again; CACHE_MODE_IGNORE reads it again.
TEST_P(LoadingTest, ASecondLoadOfAPathReturnsTheStreamStillInUse) {
	const std::string valid = path("valid");
	ASSERT_TRUE(write_fixture_file(valid, valid_bytes()));
	Object first = resource_loader::load(valid);
	ASSERT_TRUE(first);
	std::remove(valid.c_str());
	EXPECT_EQ(resource_loader::load(valid), first);
	EXPECT_EQ(output::take_printerr(), Lines());

	int64_t error = -1;
	EXPECT_TRUE(resource_loader::load(valid, "", resource_loader::CACHE_MODE_IGNORE, &error).is_null());
	EXPECT_EQ(error, ERR_FILE_CANT_OPEN);
	EXPECT_EQ(output::take_printerr(), GetParam().cannot_open_lines(valid));
	expect_failed_loading(valid);

	ASSERT_TRUE(write_fixture_file(valid, valid_bytes()));
	const Object reloaded = resource_loader::load(valid, "", resource_loader::CACHE_MODE_IGNORE);
	ASSERT_TRUE(reloaded);
	EXPECT_NE(reloaded, first);
	EXPECT_EQ(resource_loader::load(valid), first); // an ignoring load leaves the cache alone

	// Once nobody holds the stream, the path loads afresh.
	first.reset();
	const Object fresh = resource_loader::load(valid);
	ASSERT_TRUE(fresh);
	EXPECT_NE(fresh, reloaded);
	EXPECT_EQ(resource_loader::load(valid), fresh);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// res:// is the project directory; the loaders get and print the res:// path, as in the engine.
TEST_P(LoadingTest, ResPathsAreUnderTheProjectDirectory) {
	resource_loader::set_project_directory(project);
	ASSERT_TRUE(write_fixture_file(path("valid"), valid_bytes()));
	const std::string name = std::string("valid.") + GetParam().extension;
	const Object by_res = resource_loader::load("res://" + name);
	ASSERT_TRUE(by_res);
	// The same file by its absolute path and by a relative one is the same resource.
	EXPECT_EQ(resource_loader::load(path("valid")), by_res);
	EXPECT_EQ(resource_loader::load(name), by_res);

	const std::string missing = std::string("res://missing.") + GetParam().extension;
	EXPECT_TRUE(resource_loader::load(project + "/missing." + GetParam().extension).is_null());
	EXPECT_EQ(output::take_printerr(), GetParam().cannot_open_lines(missing));
	expect_failed_loading(missing);
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadingTest, ::testing::ValuesIn(formats()), format_test_name);
