/*
 * Runs one fuzz input against a stream class and returns a string that is empty when the checks
 * held and otherwise names what broke. A stream input is split into a control program and a file;
 * the file goes into a new stream, and a Session interprets the program against it and its
 * playbacks. A loader input is written to disk, loaded by path and played by a Session with no
 * program. Both runs clear the captured output first and inspect it after the objects are let go,
 * and a Session's failure outranks a complaint about output.
 */
#include "fuzz_driver.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/object.h>
#include <corvane_host/output.h>
#include <corvane_host/resource_loader.h>
#include <corvane_host/value.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Value;

namespace fuzz_driver {

namespace {

// What a mix must leave alone: the frames past the count it returned.
constexpr float kUntouched = -1234.5f;

// The colon and space belong to the match, so a line from a class whose name merely begins with
// one of these is still reported.
const char *const kClassPrefixes[] = {
	"AudioStreamOggOpus: ",
	"AudioStreamPlaybackOggOpus: ",
	"ResourceFormatLoaderOggOpus: ",
	"AudioStreamFLAC: ",
	"AudioStreamPlaybackFLAC: ",
	"ResourceFormatLoaderFLAC: ",
};

// Every line the library prints starts with one of its class names.
std::string check_output() {
	for (const std::string &line : corvane_host::output::take_printerr()) {
		bool known = false;
		for (const char *prefix : kClassPrefixes) {
			// rfind with position 0 can only match at the start, which makes it a starts-with
			// test.
			known = known || line.rfind(prefix, 0) == 0;
		}
		// A line break inside a message is refused even after a known prefix, because the text
		// behind it would print as a line with no class name.
		if (!known || line.find('\n') != std::string::npos) {
			return "unexpected printerr line: " + line;
		}
	}
	// Taken into a local before the clear, so the message is still there to return.
	std::vector<std::string> errors = corvane_host::output::engine_errors();
	corvane_host::output::clear_engine_errors();
	if (!errors.empty()) {
		return "engine error: " + errors.front();
	}
	return std::string();
}

// Interprets a control program against one stream and the playback in hand. A non-empty failure is
// the stop signal for both loops in run. budget holds the frames that may still be asked for; it
// is tested between operations, so the last mix can take it below zero.
class Session {
public:
	Session(Object p_stream, std::vector<uint8_t> p_file, int64_t p_budget) :
			stream(std::move(p_stream)), file(std::move(p_file)), budget(p_budget) {}

	// Starts a playback at 0 before the first operation, so an empty program still plays. Each
	// pass consumes at least the operation byte, so the program ends even when nothing in it
	// spends budget.
	std::string run(const uint8_t *p_program, size_t p_size) {
		new_playback();
		start(0.0);
		size_t pc = 0;
		while (pc < p_size && failure.empty() && budget > 0) {
			// The modulo makes every byte an operation: with 14 of them, byte 14 is OP_MIX again.
			const uint8_t op = p_program[pc++] % OP_COUNT;
			// Arguments are peeked here and consumed by the case that uses them. Those missing at
			// the end of the program read as 0, and pc may then step past p_size, which ends the
			// loop.
			const uint8_t a = pc < p_size ? p_program[pc] : 0;
			const uint8_t b = pc + 1 < p_size ? p_program[pc + 1] : 0;
			switch (op) {
				case OP_MIX: {
					pc += 2;
					// The remainder keeps its sign, so negative requests get through: bytes 0x00
					// 0x80 make -32768, which becomes -8189.
					int wanted = static_cast<int16_t>(a | (b << 8));
					mix(wanted % (kMaxRequest + 1));
				} break;
				case OP_SEEK:
					pc += 1;
					// The length is asked for again at each use, since an earlier OP_SET_DATA may
					// have changed it.
					playback.call_virtual("_seek", time_argument(a, length()));
					break;
				case OP_START:
					pc += 1;
					start(time_argument(a, length()));
					break;
				case OP_STOP:
					playback.call_virtual("_stop");
					break;
				case OP_SET_LOOP:
					pc += 1;
					stream.call("set_loop", (a & 1) != 0);
					break;
				case OP_SET_LOOP_OFFSET:
					pc += 1;
					stream.call("set_loop_offset", time_argument(a, length()));
					break;
				case OP_SET_DATA:
					pc += 1;
					set_data(a % 4);
					break;
				case OP_NEW_PLAYBACK:
					new_playback();
					break;
				case OP_QUERY:
					query();
					break;
				case OP_SET_BPM:
					pc += 1;
					stream.call("set_bpm", bpm_argument(a, length()));
					break;
				case OP_SET_BEAT_COUNT:
					pc += 1;
					stream.call("set_beat_count", beat_count_argument(a));
					break;
				case OP_SET_LOOP_END:
					pc += 1;
					stream.call("set_loop_end", time_argument(a, length()));
					break;
				case OP_APPLY_LOOP_TAGS:
					stream.call("apply_loop_tags");
					break;
				case OP_SET_LOAD_MODE:
					pc += 1;
					set_load_mode(a);
					break;
			}
		}
		// Then to the end, or until the budget is spent when it loops.
		while (failure.empty() && budget > 0 && playback.call_virtual("_is_playing").as_bool()) {
			// 0 stands for the end of the audio as well as for a failed check.
			if (mix(4096) == 0) {
				break;
			}
		}
		query();
		return failure;
	}

private:
	double length() const { return stream.call_virtual("_get_length").as_float(); }

	void new_playback() {
		playback = stream.call_virtual("_instantiate_playback").as_object();
		if (playback.is_null()) {
			failure = "_instantiate_playback returned null";
		}
	}

	void start(double p_from) {
		playback.call_virtual("_start", p_from);
	}

	// Holds the playback to three promises: the count lies between 0 and the request, the rest of
	// the request is silent, and a short count means it has stopped. Returns the count, or 0 once
	// a check has failed.
	int mix(int p_wanted) {
		if (playback.is_null()) {
			return 0;
		}
		// A request of 0 or less still gets one frame, so there is a marked frame to show a stray
		// write.
		const int capacity = std::max(p_wanted, 1);
		// Exactly the frames asked for, so AddressSanitizer sees a write past the request.
		std::vector<AudioFrame> frames(capacity, AudioFrame{ kUntouched, kUntouched });
		const int64_t written = playback.call_virtual("_mix_resampled", Value::pointer(frames.data()), p_wanted).as_int();
		// At least 1 is charged, so requests of 0 or less use up the budget too.
		budget -= std::max(p_wanted, 1);
		// A loop restart costs a seek; a file of a frame or two may restart on every frame.
		const int64_t loops = playback.call_virtual("_get_loop_count").as_int();
		// Going from 2 loops to 5 costs 3 * 512 = 1536. A new playback may report a lower count
		// than the last one did, and the max keeps that from giving budget back.
		budget -= std::max<int64_t>(loops - last_loop_count, 0) * kRestartCost;
		last_loop_count = loops;
		// Must come before the scan below, which uses the count as its first index.
		if (written < 0 || written > std::max(p_wanted, 0)) {
			failure = "_mix_resampled(" + std::to_string(p_wanted) + ") returned " + std::to_string(written);
			return 0;
		}
		// Past the count, silence up to the request (the resampler reads across the end); a request
		// of 0 or less writes nothing.
		for (int i = static_cast<int>(written); i < capacity; i++) {
			// For a request of 100 that returned 60, frames 60 to 99 must be 0. For a request of
			// -5 the single frame must still hold kUntouched.
			const float expected = i < p_wanted ? 0.0f : kUntouched;
			if (frames[i].left != expected || frames[i].right != expected) {
				failure = "_mix_resampled(" + std::to_string(p_wanted) + ") returned " + std::to_string(written) +
						(i < p_wanted ? " but left frame " : " but wrote frame ") + std::to_string(i);
				return 0;
			}
		}
		// Short of the request only at the end: the playback has stopped.
		if (written < p_wanted && playback.call_virtual("_is_playing").as_bool()) {
			failure = "_mix_resampled(" + std::to_string(p_wanted) + ") returned " + std::to_string(written) +
					" and the playback still plays";
			return 0;
		}
		return static_cast<int>(written);
	}

	// file itself is never changed, so variant 0 can bring the original bytes back after any of
	// the others.
	void set_data(int p_variant) {
		std::vector<uint8_t> bytes;
		switch (p_variant) {
			case 0:
				bytes = file;
				break;
			case 1:
				break;
			case 2:
				bytes.assign(file.begin(), file.begin() + file.size() / 2);
				break;
			case 3:
				bytes.assign(64, 0x5a);
				break;
		}
		stream.call("set_data", bytes);
	}

	// The playback in hand goes on with what it took when it was made; new ones take the new mode.
	void set_load_mode(uint8_t p_argument) {
		const int64_t mode = p_argument & 1;
		// Read before the switch, because the mode must not alter validity, whether the data in
		// hand is good or bad.
		const bool valid = stream.call("is_valid").as_bool();
		stream.call("set_load_mode", mode);
		if (stream.call("get_load_mode").as_int() != mode) {
			failure = "set_load_mode(" + std::to_string(mode) + ") did not take";
		} else if (stream.call("is_valid").as_bool() != valid) {
			failure = "set_load_mode(" + std::to_string(mode) + ") changed is_valid";
		} else if ((p_argument & 2) != 0) {
			set_data(0);
		}
	}

	void query() {
		if (playback.is_null()) {
			return;
		}
		const double position = playback.call_virtual("_get_playback_position").as_float();
		if (!std::isfinite(position) || position < 0.0) {
			failure = "_get_playback_position returned " + std::to_string(position);
		}
		if (playback.call_virtual("_get_loop_count").as_int() < 0) {
			failure = "_get_loop_count went negative";
		}
		const double rate = playback.call_virtual("_get_stream_sampling_rate").as_float();
		if (!std::isfinite(rate) || rate < 0.0) {
			failure = "_get_stream_sampling_rate returned " + std::to_string(rate);
		}
		// Called just to exercise it at this point; either answer is acceptable.
		playback.call_virtual("_is_playing");
	}

	Object stream;
	Object playback;
	std::vector<uint8_t> file;
	int64_t budget = 0;
	int64_t last_loop_count = 0;
	std::string failure;
};

} // namespace

double time_argument(uint8_t p_byte, double p_length) {
	switch (p_byte) {
		case 0xff:
			return std::numeric_limits<double>::quiet_NaN();
		case 0xfe:
			return std::numeric_limits<double>::infinity();
		case 0xfd:
			return -std::numeric_limits<double>::infinity();
		case 0xfc:
			return 1e300;
		case 0xfb:
			return -1e-300;
		case 0xfa:
			return p_length;
		case 0xf9:
			return std::nextafter(p_length, 0.0);
		case 0xf8:
			return std::nextafter(p_length, std::numeric_limits<double>::infinity());
		default:
			// Byte 16 is time 0, byte 0 is 8% of the length before it, byte 216 the length itself
			// and byte 247 15.5% past it. In a 10 second stream byte 116 gives 5 seconds.
			return p_length * (static_cast<int>(p_byte) - 16) / 200.0;
	}
}

// For a 10 second stream byte 32 gives 60 * 64 / (10 * 32) = 12 bpm, a beat of 5 seconds or half
// the length. Byte 0 has its own case, which keeps it out of the divisor, and a stream without a
// positive length gets 120.
double bpm_argument(uint8_t p_byte, double p_length) {
	switch (p_byte) {
		case 0xff:
			return std::numeric_limits<double>::quiet_NaN();
		case 0xfe:
			return std::numeric_limits<double>::infinity();
		case 0xfd:
			return 1e300;
		case 0xfc:
			return 1e-300;
		case 0xfb:
			return -1.0;
		case 0:
			return 0.0;
		default:
			// One beat lasts p_byte / 64 of the length.
			return p_length > 0.0 ? 60.0 * 64.0 / (p_length * p_byte) : 120.0;
	}
}

int64_t beat_count_argument(uint8_t p_byte) {
	switch (p_byte) {
		case 0xff:
			return std::numeric_limits<int32_t>::max();
		case 0xfe:
			return -1;
		default:
			return p_byte % 9;
	}
}

// The program's length is stored in one byte, so p_program may hold at most 255 bytes.
std::vector<uint8_t> make_stream_input(const std::vector<uint8_t> &p_program, const std::vector<uint8_t> &p_file) {
	std::vector<uint8_t> input(1 + p_program.size() + p_file.size());
	input[0] = static_cast<uint8_t>(p_program.size());
	// The inner copy returns the position just past the program, which is where the file begins.
	std::copy(p_file.begin(), p_file.end(), std::copy(p_program.begin(), p_program.end(), input.begin() + 1));
	return input;
}

std::string run_stream_input(const std::string &p_stream_class, const uint8_t *p_data, size_t p_size) {
	corvane_host::output::clear_all();
	// The length byte is capped by what follows it: 200 in a 50 byte input gives a 49 byte program
	// and an empty file.
	const size_t program_size = p_size > 0 ? std::min<size_t>(p_data[0], p_size - 1) : 0;
	const uint8_t *program = p_size > 0 ? p_data + 1 : p_data;
	std::vector<uint8_t> file(program + program_size, p_data + p_size);

	// The block below lets go of the stream and the session before check_output, so what they
	// print on the way out is checked as well.
	std::string failure;
	{
		Object stream = Object::create(p_stream_class);
		if (stream.is_null()) {
			return "cannot create " + p_stream_class;
		}
		stream.call("set_data", file);
		// Data the stream refuses is a normal outcome; just the output is checked then.
		if (stream.call("is_valid").as_bool()) {
			failure = Session(stream, file, kMaxFrames).run(program, program_size);
		}
	}
	std::string output = check_output();
	return failure.empty() ? output : failure;
}

std::vector<std::string> loader_extensions() {
	// Byte 0 of a loader input picks by index, so a change of order or number makes saved inputs
	// load under another extension.
	return { "opus", "flac", "OPUS", "Flac" };
}

std::vector<uint8_t> make_loader_input(uint8_t p_extension, const std::vector<uint8_t> &p_file) {
	std::vector<uint8_t> input(1 + p_file.size());
	input[0] = p_extension;
	std::copy(p_file.begin(), p_file.end(), input.begin() + 1);
	return input;
}

std::string run_loader_input(const std::string &p_directory, const uint8_t *p_data, size_t p_size) {
	corvane_host::output::clear_all();
	const std::vector<std::string> extensions = loader_extensions();
	const std::string extension = extensions[p_size > 0 ? p_data[0] % extensions.size() : 0];
	const std::string path = p_directory + "/input." + extension;
	{
		// The scope closes the file before the loader opens it. The name depends on nothing but
		// the extension, so runs at the same time need separate directories.
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		if (p_size > 1) {
			out.write(reinterpret_cast<const char *>(p_data + 1), static_cast<std::streamsize>(p_size - 1));
		}
		if (!out) {
			return "cannot write " + path;
		}
	}

	std::string failure;
	{
		Object resource = corvane_host::resource_loader::load(path);
		// The engine reports a failed load itself; that is not the library's fault.
		corvane_host::output::clear_engine_errors();
		// A refused file is fine, but a stream that does come back has to be valid.
		if (!resource.is_null()) {
			if (!resource.call("is_valid").as_bool()) {
				failure = "loader returned a stream that is not valid";
			} else {
				// The budget below covers four requests of 4096, fewer if the stream loops.
				const std::vector<uint8_t> file(p_data + 1, p_data + p_size);
				// A short look: start and mix a few requests.
				failure = Session(resource, file, 4 * 4096).run(nullptr, 0);
			}
		}
	}
	std::string output = check_output();
	return failure.empty() ? output : failure;
}

} // namespace fuzz_driver
