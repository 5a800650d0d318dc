// Inputs the fuzz targets once failed on, replayed through the same driver: each must now run
// to its end with every check of the driver holding and nothing reported by the sanitizers.
//   tests/regressions/ogg_opus_stream/  AudioStreamOggOpus.set_data and a playback
//   tests/regressions/flac_stream/      AudioStreamFLAC.set_data and a playback
//   tests/regressions/loader/           loading by path
// Inputs named codec-leak-* make a codec lose memory inside its own open; the fuzz targets
// replay them with that leak suppressed, but once the stand-in has closed the library
// LeakSanitizer can no longer tell whose frames those were, so AddressSanitizer builds skip them.

#include "support/fuzz_driver.h"
#include "support/watchdog.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace corvane_host;

namespace {

const std::filesystem::path kRegressions = std::filesystem::path(__FILE__).parent_path() / "regressions";

struct Regression {
	std::string kind;
	std::filesystem::path path;
};

void PrintTo(const Regression &p_regression, std::ostream *p_os) {
	*p_os << p_regression.path;
}

std::vector<Regression> regressions() {
	std::vector<Regression> found;
	for (const char *kind : { "ogg_opus_stream", "flac_stream", "loader" }) {
		if (!std::filesystem::is_directory(kRegressions / kind)) {
			continue;
		}
		for (const auto &entry : std::filesystem::directory_iterator(kRegressions / kind)) {
			if (entry.is_regular_file()) {
				found.push_back({ kind, entry.path() });
			}
		}
	}
	std::sort(found.begin(), found.end(), [](const Regression &a, const Regression &b) { return a.path < b.path; });
	return found;
}

std::string test_name(const Regression &p_regression) {
	std::string name = p_regression.kind + "_" + p_regression.path.filename().string();
	std::replace_if(
			name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
	return name;
}

class FuzzRegressionTest : public EngineTest, public ::testing::WithParamInterface<Regression> {};

TEST_P(FuzzRegressionTest, Replays) {
	Watchdog watchdog;
	const Regression &regression = GetParam();
#if defined(__SANITIZE_ADDRESS__)
	if (regression.path.filename().string().rfind("codec-leak-", 0) == 0) {
		GTEST_SKIP() << "the codec's own leak is replayed by the fuzz targets";
	}
#endif
	std::ifstream in(regression.path, std::ios::binary);
	const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_FALSE(input.empty()) << regression.path;
	std::string failure;
	if (regression.kind == "ogg_opus_stream") {
		failure = fuzz_driver::run_stream_input("AudioStreamOggOpus", input.data(), input.size());
	} else if (regression.kind == "flac_stream") {
		failure = fuzz_driver::run_stream_input("AudioStreamFLAC", input.data(), input.size());
	} else {
		// The process in the name: the suites of other builds and platforms may run this one at once.
		const std::filesystem::path directory = std::filesystem::temp_directory_path() /
				("corvane-regression-" + std::to_string(getpid()) + "-" + test_name(regression));
		std::filesystem::create_directories(directory);
		failure = fuzz_driver::run_loader_input(directory.string(), input.data(), input.size());
		std::filesystem::remove_all(directory);
	}
	EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegressionTest, ::testing::ValuesIn(regressions()),
		[](const ::testing::TestParamInfo<Regression> &p_info) { return test_name(p_info.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegressionTest);

} // namespace
