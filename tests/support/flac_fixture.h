#pragma once

// Native FLAC files built in memory with libFLAC's encoder, for the tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FlacFixtureOptions {
	unsigned bits_per_sample = 16;
	unsigned channels = 2;
	unsigned sample_rate = 44100;
	unsigned blocksize = 4096;
	// Off: STREAMINFO says 0 samples ("not known"), as a streaming encoder leaves it.
	bool total_samples_in_streaminfo = true;
	// A VORBIS_COMMENT block with these entries, "FIELD=value" each (libFLAC refuses one without '=').
	std::vector<std::string> comments;
};

struct FlacFixture {
	std::vector<uint8_t> bytes;
	// Byte offset of every audio frame, in order; the first one is where metadata ends.
	std::vector<size_t> frame_offsets;
};

// Encodes interleaved samples (frames * channels values, each within the bit depth).
FlacFixture make_flac_fixture(const FlacFixtureOptions &p_options, const std::vector<int32_t> &p_interleaved);

// The same audio as a variable-block-size stream: every frame header carries its first sample
// number instead of its frame number (p_blocksize: the fixture's), with both CRCs recomputed.
FlacFixture flac_fixture_as_variable_blocksize(const FlacFixture &p_fixture, unsigned p_blocksize);

// A deterministic signal: a different sine on every channel at about half of full scale.
std::vector<int32_t> flac_test_signal(const FlacFixtureOptions &p_options, size_t p_frames);

// The float the playback is expected to produce for one sample.
float flac_expected_float(int32_t p_sample, unsigned p_bits_per_sample);

// The bit depths, channel counts and rates the per-format tables run over, every combination.
struct FlacFormatCase {
	unsigned bits;
	unsigned channels;
	unsigned rate;
};
std::vector<FlacFormatCase> flac_format_cases();
// "16bit_2ch_44100": a test name for the case.
std::string flac_format_case_name(const FlacFormatCase &p_case);
