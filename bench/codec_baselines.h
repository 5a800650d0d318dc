#pragma once

// The codecs driven straight, with no engine and no library in between: the
// floor each playback is measured against. Built into a shared object of its
// own over the same static codec builds as the library (and so kept apart from
// the system codec libraries that the fixture encoders load).

#include <cstdint>
#include <vector>

#define CORVANE_BASELINE_API __attribute__((visibility("default")))

// The build of libopus and opusfile the library picks on this machine, picked the same way
// (src/ogg_opus/opus_codec.h): "x86-64" or "x86-64-v3".
CORVANE_BASELINE_API const char *opus_codec_path();

// opusfile over the bytes in memory, read with op_read_float_stereo, through the build
// opus_codec_path names.
class CORVANE_BASELINE_API OpusfileBaseline {
public:
	explicit OpusfileBaseline(const std::vector<uint8_t> &p_bytes);
	~OpusfileBaseline();
	OpusfileBaseline(const OpusfileBaseline &) = delete;
	OpusfileBaseline &operator=(const OpusfileBaseline &) = delete;

	// Seeks to the start and decodes to the end in reads of at most
	// p_frames_per_read stereo frames; returns the frames decoded.
	int64_t decode_all(int p_frames_per_read);

private:
	struct State;
	State *state = nullptr;
};

// libFLAC's stream decoder over the bytes in memory, through callbacks.
class CORVANE_BASELINE_API LibflacBaseline {
public:
	enum class Write {
		STEREO_FLOATS, // each block converted to stereo floats into a buffer
		NOTHING, // the codec's own floor
	};

	LibflacBaseline(const std::vector<uint8_t> &p_bytes, Write p_write);
	~LibflacBaseline();
	LibflacBaseline(const LibflacBaseline &) = delete;
	LibflacBaseline &operator=(const LibflacBaseline &) = delete;

	// Seeks to the start and decodes to the end; returns the frames decoded.
	int64_t decode_all();

	struct State;

private:
	State *state = nullptr;
};
