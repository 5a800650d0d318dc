/*
 * Fills one Format row for each of the two codecs and hands both to the parameterized suites. A
 * suite takes its rows from formats(), builds bytes with a row's function pointers, plays them
 * through the named classes and compares the frames or printed lines with what the row expects.
 * The rows are filled by position, so their values must keep the order of the struct's fields.
 */
#include "support/formats.h"

#include "support/decoded_frames.h"
#include "support/flac_fixture.h"
#include "support/opus_fixture.h"

// The header's extern declaration gives this const external linkage. The reference decoder is
// wrapped in a lambda because a function pointer does not carry its default arguments.
const Format OGG_OPUS = {
	"OggOpus",
	"AudioStreamOggOpus",
	"AudioStreamPlaybackOggOpus",
	"ResourceFormatLoaderOggOpus",
	"Ogg Opus",
	"opus",
	{ "get_channel_count" },
	48000.0,
	OPUS_DECODE_TOLERANCE,
	[](size_t p_frames, int p_channels) {
		OpusFixtureOptions options;
		options.channels = p_channels;
		options.samples = static_cast<int64_t>(p_frames);
		return make_opus_fixture(options);
	},
	[] {
		// Two seconds; Opus decodes at 48 kHz, so only the length can differ here.
		OpusFixtureOptions options;
		options.channels = 2;
		options.samples = 96000;
		return make_opus_fixture(options);
	},
	[](const std::vector<uint8_t> &p_bytes, int64_t p_from) { return opus_reference_decode(p_bytes, p_from); },
	not_ogg_opus_bytes,
	{ "AudioStreamOggOpus: invalid Ogg Opus data (opusfile error -132)" },
	{ "AudioStreamPlaybackOggOpus: opusfile open failed: -132" },
	{ "AudioStreamPlaybackOggOpus: opusfile open failed: -132" },
	[](const std::string &p_path) { return Lines{ "ResourceFormatLoaderOggOpus: cannot open " + p_path }; },
	[](const std::string &p_path) { return Lines{ "ResourceFormatLoaderOggOpus: not a valid Ogg Opus file: " + p_path }; },
};

// Tolerance 0 demands equal frames, which suits one or two channels; a mix of more needs
// FLAC_MIX_TOLERANCE. A path that does not open and a file with bad data give the same loader
// line.
const Format FLAC = {
	"FLAC",
	"AudioStreamFLAC",
	"AudioStreamPlaybackFLAC",
	"ResourceFormatLoaderFLAC",
	"FLAC",
	"flac",
	{ "get_channel_count", "get_sample_rate", "get_bits_per_sample" },
	44100.0,
	0.0f,
	[](size_t p_frames, int p_channels) {
		FlacFixtureOptions options;
		options.channels = static_cast<unsigned>(p_channels);
		options.blocksize = 1024;
		return make_flac_fixture(options, flac_test_signal(options, p_frames)).bytes;
	},
	[] {
		// Also two seconds, 192000 / 96000, but at another rate than the default 44100.
		FlacFixtureOptions options;
		options.sample_rate = 96000;
		options.blocksize = 1024;
		return make_flac_fixture(options, flac_test_signal(options, 192000)).bytes;
	},
	flac_reference_decode,
	[] { return std::vector<uint8_t>{ 'n', 'o', 't', ' ', 'f', 'l', 'a', 'c' }; },
	{ "AudioStreamFLAC: invalid FLAC data" },
	// libFLAC's search for the stream start reports what it skips before giving up.
	{
			"AudioStreamPlaybackFLAC: decoder error: FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC",
			"AudioStreamPlaybackFLAC: decoder initialization failed",
	},
	{ "AudioStreamPlaybackFLAC: decoder initialization failed" },
	[](const std::string &p_path) { return Lines{ "ResourceFormatLoaderFLAC: not a valid FLAC file: " + p_path }; },
	[](const std::string &p_path) { return Lines{ "ResourceFormatLoaderFLAC: not a valid FLAC file: " + p_path }; },
};

const std::vector<Format> &formats() {
	// The rows are copied on the first call, which must therefore come after both constants are
	// constructed.
	static const std::vector<Format> both = { OGG_OPUS, FLAC };
	return both;
}

// gtest accepts only letters, digits and underscores here, which rules out stream_name with its
// space.
std::string format_test_name(const ::testing::TestParamInfo<Format> &p_info) {
	return p_info.param.name;
}

// gtest finds this by argument-dependent lookup; otherwise a failure would show the struct's raw
// bytes.
void PrintTo(const Format &p_format, std::ostream *p_os) {
	*p_os << p_format.name;
}
