#pragma once

// One fuzz input run against the library through the engine stand-in. The libFuzzer targets in
// fuzz/ and the regression replay in the test suite share it, so a saved input replays exactly.
//
// Stream input: byte 0 is the length of a control program, the program follows, and the rest is
// the file given to set_data. When the stream comes out valid, a playback plays it under the
// program (mix sizes, seeks, loop settings and the file's loop tags, restarts, new data, the load
// mode) and is then mixed to the end, with a bound on the audio produced.
//
// Loader input: byte 0 picks the file name's extension, the rest is the file, loaded by path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz_driver {

// Control program operations; each takes the listed number of argument bytes.
enum Op : uint8_t {
	OP_MIX, // 2: signed 16-bit little-endian request size, kept within kMaxRequest
	OP_SEEK, // 1: time (time_argument)
	OP_START, // 1: time
	OP_STOP, // 0
	OP_SET_LOOP, // 1: low bit
	OP_SET_LOOP_OFFSET, // 1: time
	OP_SET_DATA, // 1: 0 same bytes, 1 empty, 2 first half, 3 not audio
	OP_NEW_PLAYBACK, // 0: replace the playback with a new one of the stream's current data
	OP_QUERY, // 0: position, loop count, playing, sampling rate
	OP_SET_BPM, // 1: bpm (bpm_argument)
	OP_SET_BEAT_COUNT, // 1: beat count (beat_count_argument)
	OP_SET_LOOP_END, // 1: time
	OP_APPLY_LOOP_TAGS, // 0: the loop points the file's tags name
	OP_SET_LOAD_MODE, // 1: bit 0 Decompressed On Load; bit 1 then set_data with the same bytes
	OP_COUNT,
};

// Largest request one mix makes, all the frames one input may ask for, and what one loop
// restart counts against that.
static constexpr int kMaxRequest = 8192;
static constexpr int64_t kMaxFrames = 1 << 17;
static constexpr int64_t kRestartCost = 512;

// A time in seconds for an argument byte, relative to the stream's length: mostly fractions
// from a little before 0 to past the end, plus the awkward values (NaN, infinities, huge, the
// length exactly and one step either side of it).
double time_argument(uint8_t p_byte, double p_length);

// A bpm for an argument byte: one beat a fraction of the stream's length (so beat loops end
// inside the data), plus the awkward values (0, NaN, infinity, huge, tiny, negative).
double bpm_argument(uint8_t p_byte, double p_length);
// A beat count: 0 to 8, plus the largest count and a negative one.
int64_t beat_count_argument(uint8_t p_byte);

std::vector<uint8_t> make_stream_input(const std::vector<uint8_t> &p_program, const std::vector<uint8_t> &p_file);

// Runs a stream input. Returns "" when every check held, else what went wrong; the libFuzzer
// targets abort on it and the tests assert it is empty. Needs a running engine with the library.
std::string run_stream_input(const std::string &p_stream_class, const uint8_t *p_data, size_t p_size);

// The extensions byte 0 of a loader input picks from.
std::vector<std::string> loader_extensions();
std::vector<uint8_t> make_loader_input(uint8_t p_extension, const std::vector<uint8_t> &p_file);
// Writes the file into p_directory and loads it through the ResourceLoader; a loaded stream is
// played for a short while.
std::string run_loader_input(const std::string &p_directory, const uint8_t *p_data, size_t p_size);

} // namespace fuzz_driver
