#pragma once

// The two formats as the suites written once for both see them: their classes, a fixture file,
// a reference decode of the same bytes, and what each says about data it cannot use.
//
//   class MyTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {};
//   INSTANTIATE_TEST_SUITE_P(Formats, MyTest, ::testing::ValuesIn(formats()), format_test_name);

#include "support/streams.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct Format {
	// Ends each test name: the Ogg Opus one matches the filter that reruns everything decoding
	// Ogg Opus on the baseline build of libopus, the FLAC one does not.
	const char *name;
	const char *stream_class;
	const char *playback_class;
	const char *loader_class;
	const char *stream_name; // _get_stream_name
	const char *extension; // the loader's, lower case
	// The getters of what set_data learns from the bytes, each 0 without usable data.
	std::vector<std::string> facts;
	// The rate the fixtures decode at.
	double rate;
	// How far a playback may stray from the reference decode: Ogg Opus may go through another
	// build of libopus, FLAC is lossless.
	float tolerance;
	// A file of p_frames frames of a tone on p_channels channels.
	std::vector<uint8_t> (*make)(size_t p_frames, int p_channels);
	// Other valid data: another length, and where the format has more than one, another rate.
	std::vector<uint8_t> (*other)();
	// A reference decoder over the bytes, from frame p_from on (seeking there as a playback does).
	Frames (*decode)(const std::vector<uint8_t> &p_bytes, int64_t p_from);
	// Bytes that are not of the format; what set_data prints for them, and what a playback prints
	// the first time it tries to open them and each time after (its decoder's faults once).
	std::vector<uint8_t> (*invalid)();
	Lines invalid_lines;
	Lines open_failure_lines;
	Lines reopen_failure_lines;
	// The loader's lines for a path that does not open, and for a file whose bytes set_data
	// refuses (after set_data's own).
	Lines (*cannot_open_lines)(const std::string &p_path);
	Lines (*not_valid_file_lines)(const std::string &p_path);
};

extern const Format OGG_OPUS;
extern const Format FLAC;
const std::vector<Format> &formats();

std::string format_test_name(const ::testing::TestParamInfo<Format> &p_info);
void PrintTo(const Format &p_format, std::ostream *p_os);
