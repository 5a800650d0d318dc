// corvane_render: what the engine does with an .opus or .flac file, end to end.
// Loads the file by path through the library's loaders (in the engine
// stand-in), prints what the stream reports, plays it through the engine's
// resampler at the mix rate and writes the mix as a WAV file.

#include <corvane_host/audio_frame.h>
#include <corvane_host/class_db.h>
#include <corvane_host/engine.h>
#include <corvane_host/object.h>
#include <corvane_host/player.h>
#include <corvane_host/resource_loader.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;

namespace {

// Goes to stdout for --help and to stderr after a mistake. The defaults quoted here are written by
// hand, so a change to Options has to be repeated in this text.
const char *const USAGE =
		"usage: corvane_render [options] INPUT OUTPUT.wav\n"
		"Loads INPUT (.opus or .flac) through the corvane library as the engine does,\n"
		"plays it through the engine's resampler and writes the mix as a WAV file.\n"
		"  --from SECONDS         start position (default 0)\n"
		"  --seconds SECONDS      how much to render (default: to the end; required with --loop)\n"
		"  --loop                 loop at the end of the data (a file whose tags name a loop\n"
		"                         loops as they say without it)\n"
		"  --loop-offset SECONDS  where a loop restarts (default 0, or the file's LOOPSTART)\n"
		"  --loop-end SECONDS     where a loop goes back to the offset (default 0: the end of\n"
		"                         the data, or the file's LOOPEND)\n"
		"  --bpm BPM              the stream's bpm (default 0)\n"
		"  --beats COUNT          the stream's beat count; with --bpm and a loop, each pass ends\n"
		"                         after COUNT beats (default 0: at the end of the data)\n"
		"  --looping on|off       the player's looping switch, over the stream's loop\n"
		"  --mix-rate HZ          mix rate (default 44100)\n"
		"  --pcm16                write 16-bit PCM instead of 32-bit float\n"
		"  --library PATH         the library to load (default: the one built with this tool)\n";

// The command line as parsed. The has_ flags separate an option given as 0 from one not given,
// which matters because 0 is a meaningful loop offset and loop end.
struct Options {
	std::string input;
	std::string output;
	std::string library = CORVANE_LIBRARY_PATH;
	double from = 0.0;
	double seconds = -1.0; // to the end
	bool loop = false;
	// Unset, the stream keeps what its file's tags gave it.
	bool has_loop_offset = false;
	double loop_offset = 0.0;
	bool has_loop_end = false;
	double loop_end = 0.0;
	double bpm = 0.0;
	int64_t beats = 0;
	int looping = -1; // the player's switch: -1 not set, 0 off, 1 on
	int mix_rate = 44100;
	bool pcm16 = false;
};

// Accepts the text only if strtod consumes the whole of it. Empty text leaves end at p_text, "5s"
// leaves *end at 's', and "1e999" sets errno. The isfinite test is needed for "inf" and "nan",
// which strtod parses without error. r_value is untouched on failure.
bool parse_seconds(const char *p_text, double *r_value) {
	char *end = nullptr;
	errno = 0;
	const double value = std::strtod(p_text, &end);
	if (end == p_text || *end != '\0' || errno != 0 || !std::isfinite(value) || value < 0.0) {
		return false;
	}
	*r_value = value;
	return true;
}

// The range is checked while the value is still a long, so the narrowing to int cannot lose
// anything.
bool parse_rate(const char *p_text, int *r_value) {
	char *end = nullptr;
	errno = 0;
	const long value = std::strtol(p_text, &end, 10);
	if (end == p_text || *end != '\0' || errno != 0 || value < 1000 || value > 384000) {
		return false;
	}
	*r_value = int(value);
	return true;
}

// The INT32_MAX ceiling is tighter than the int64_t result, so 2147483647 passes and 2147483648 is
// refused.
bool parse_count(const char *p_text, int64_t *r_value) {
	char *end = nullptr;
	errno = 0;
	const long long value = std::strtoll(p_text, &end, 10);
	if (end == p_text || *end != '\0' || errno != 0 || value < 0 || value > INT32_MAX) {
		return false;
	}
	*r_value = value;
	return true;
}

// Returns false, with a reason in r_error, when the command line is not usable.
bool parse_options(int p_argc, char **p_argv, Options *r_options, std::string *r_error) {
	std::vector<std::string> positional;
	for (int i = 1; i < p_argc; i++) {
		const std::string arg = p_argv[i];
		// Tested before each ++i below, so the index never moves past the last argument.
		const bool has_value = i + 1 < p_argc;
		if (arg == "--help" || arg == "-h") {
			*r_error = "";
			// An empty error together with false means help was asked for; main tells the two
			// cases apart by it.
			return false;
		} else if (arg == "--loop") {
			r_options->loop = true;
		} else if (arg == "--pcm16") {
			r_options->pcm16 = true;
		} else if (arg == "--from" || arg == "--seconds" || arg == "--loop-offset" || arg == "--loop-end") {
			double value = 0.0;
			if (!has_value || !parse_seconds(p_argv[++i], &value)) {
				*r_error = arg + " needs a number of seconds, 0 or more";
				return false;
			}
			if (arg == "--from") {
				r_options->from = value;
			} else if (arg == "--seconds") {
				// parse_seconds lets 0 through, which the other options allow, so it is refused
				// here. This also keeps the negative default as the only "to the end" value.
				if (value <= 0.0) {
					*r_error = "--seconds needs a number of seconds above 0";
					return false;
				}
				r_options->seconds = value;
			} else if (arg == "--loop-offset") {
				r_options->loop_offset = value;
				r_options->has_loop_offset = true;
			} else {
				r_options->loop_end = value;
				r_options->has_loop_end = true;
			}
		} else if (arg == "--bpm") {
			if (!has_value || !parse_seconds(p_argv[++i], &r_options->bpm)) {
				*r_error = "--bpm needs a number, 0 or more";
				return false;
			}
		} else if (arg == "--beats") {
			if (!has_value || !parse_count(p_argv[++i], &r_options->beats)) {
				*r_error = "--beats needs a whole number, 0 or more";
				return false;
			}
		} else if (arg == "--looping") {
			// A missing value becomes an empty string and fails the same test as a wrong one.
			const std::string value = has_value ? p_argv[++i] : "";
			if (value != "on" && value != "off") {
				*r_error = "--looping needs on or off";
				return false;
			}
			r_options->looping = value == "on" ? 1 : 0;
		} else if (arg == "--mix-rate") {
			if (!has_value || !parse_rate(p_argv[++i], &r_options->mix_rate)) {
				*r_error = "--mix-rate needs a rate in Hz from 1000 to 384000";
				return false;
			}
		} else if (arg == "--library") {
			if (!has_value) {
				*r_error = "--library needs a path";
				return false;
			}
			r_options->library = p_argv[++i];
		} else if (arg.size() > 1 && arg[0] == '-') {
			*r_error = "unknown option " + arg;
			return false;
		} else {
			// A lone "-" also ends up here, since only longer arguments starting with '-' count as
			// options.
			positional.push_back(arg);
		}
	}
	if (positional.size() != 2) {
		*r_error = "needs an input file and an output file";
		return false;
	}
	// The player's switch, when given, overrides --loop either way: --loop --looping off needs no
	// --seconds. A loop from the file's tags is not known yet, so render repeats this check after
	// loading.
	const bool loops = r_options->looping < 0 ? r_options->loop : r_options->looping == 1;
	if (loops && r_options->seconds < 0.0) {
		*r_error = r_options->looping == 1 ? "--looping on needs --seconds: a looping stream has no end" : "--loop needs --seconds: a looping stream has no end";
		return false;
	}
	// Loop points are accepted even with --loop --looping off, because either option alone is
	// enough here.
	if (r_options->has_loop_offset && !r_options->loop && r_options->looping != 1) {
		*r_error = "--loop-offset needs --loop or --looping on";
		return false;
	}
	if (r_options->has_loop_end && !r_options->loop && r_options->looping != 1) {
		*r_error = "--loop-end needs --loop or --looping on";
		return false;
	}
	r_options->input = positional[0];
	r_options->output = positional[1];
	return true;
}

// A WAV file written as the frames come, its sizes filled in at the end.
class WavWriter {
public:
	// Writes a header with zero sizes to reserve its space. Its length depends only on pcm16, so
	// finish can later write the real one over it without touching the samples. A failed open is
	// seen through is_open().
	WavWriter(const std::string &p_path, int p_rate, bool p_pcm16) :
			pcm16(p_pcm16) {
		file = std::fopen(p_path.c_str(), "wb");
		if (file) {
			write_header(p_rate, 0);
		}
	}

	~WavWriter() {
		if (file) {
			std::fclose(file);
		}
	}

	bool is_open() const { return file != nullptr; }

	// Interleaves left and right into one buffer per call. Write errors are not checked here: the
	// stream's error flag stays set, and finish reads it.
	void write(const AudioFrame *p_frames, int p_count) {
		if (pcm16) {
			std::vector<int16_t> samples(size_t(p_count) * 2);
			for (int i = 0; i < p_count; i++) {
				samples[2 * i] = to_pcm16(p_frames[i].left);
				samples[2 * i + 1] = to_pcm16(p_frames[i].right);
			}
			std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file);
		} else {
			std::vector<float> samples(size_t(p_count) * 2);
			for (int i = 0; i < p_count; i++) {
				samples[2 * i] = p_frames[i].left;
				samples[2 * i + 1] = p_frames[i].right;
			}
			std::fwrite(samples.data(), sizeof(float), samples.size(), file);
		}
		frames += uint64_t(p_count);
	}

	// Fills in the sizes and closes the file; false when anything failed.
	bool finish(int p_rate) {
		// fseek leaves the error flag as it is, whereas rewind would clear it and hide a failed
		// write from the ferror test below.
		bool ok = std::fseek(file, 0, SEEK_SET) == 0;
		if (ok) {
			write_header(p_rate, frames);
		}
		ok = ok && !std::ferror(file);
		// fclose comes before && so that the file is closed even after an earlier failure. Its own
		// result counts too, as buffered data may be flushed only now.
		ok = std::fclose(file) == 0 && ok;
		// Keeps the destructor from closing the file a second time.
		file = nullptr;
		return ok;
	}

	uint64_t frame_count() const { return frames; }

private:
	// Clamps before scaling so that loud samples saturate instead of wrapping. Both ends are
	// symmetric: 1.0 gives 32767 and -1.0 gives -32767. A NaN becomes -1.0, because std::max
	// returns its first argument when the comparison is false.
	static int16_t to_pcm16(float p_sample) {
		const float clamped = std::min(1.0f, std::max(-1.0f, p_sample));
		return int16_t(std::lrint(clamped * 32767.0f));
	}

	// Writes the low byte first whatever the host's byte order, as WAV requires: 44100 is 0xAC44
	// and goes out as 44 AC 00 00.
	void put32(uint32_t p_value) {
		const uint8_t bytes[4] = { uint8_t(p_value), uint8_t(p_value >> 8), uint8_t(p_value >> 16), uint8_t(p_value >> 24) };
		std::fwrite(bytes, 1, 4, file);
	}

	void put16(uint16_t p_value) {
		const uint8_t bytes[2] = { uint8_t(p_value), uint8_t(p_value >> 8) };
		std::fwrite(bytes, 1, 2, file);
	}

	// PCM: a 16-byte fmt chunk. IEEE float: an 18-byte fmt chunk and a fact
	// chunk, as the format asks of every non-PCM file.
	void write_header(int p_rate, uint64_t p_frames) {
		const uint16_t bytes_per_sample = pcm16 ? 2 : 4;
		const uint32_t block_align = 2 * bytes_per_sample;
		// The size fields have 32 bits. Stopping at 0xFFFFFF00 leaves room for the up to 50 bytes
		// added to it in the RIFF size, so that sum does not wrap either.
		const uint64_t data_size = std::min<uint64_t>(p_frames * block_align, 0xFFFFFF00u);
		const uint32_t fmt_size = pcm16 ? 16 : 18;
		const uint32_t fact_size = pcm16 ? 0 : 12;
		std::fwrite("RIFF", 1, 4, file);
		// Counts everything after this field: "WAVE", the fmt chunk with its 8-byte header, the
		// fact chunk if there is one, the data header and the data. For 1000 frames that is 4 + 24
		// + 0 + 8 + 4000 = 4036 in 16-bit PCM, and 4 + 26 + 12 + 8 + 8000 = 8050 in float.
		put32(uint32_t(4 + (8 + fmt_size) + fact_size + 8 + data_size));
		std::fwrite("WAVEfmt ", 1, 8, file);
		put32(fmt_size);
		put16(pcm16 ? 1 : 3);
		put16(2);
		put32(uint32_t(p_rate));
		// Bytes per second: 44100 Hz in stereo float is 44100 * 8 = 352800.
		put32(uint32_t(p_rate) * block_align);
		put16(uint16_t(block_align));
		put16(uint16_t(8 * bytes_per_sample));
		if (!pcm16) {
			// The length of the format extension, here none. These two bytes are what makes the
			// chunk 18 bytes long and not 16.
			put16(0);
			std::fwrite("fact", 1, 4, file);
			put32(4);
			put32(uint32_t(std::min<uint64_t>(p_frames, 0xFFFFFFFFu)));
		}
		std::fwrite("data", 1, 4, file);
		put32(uint32_t(data_size));
	}

	std::FILE *file = nullptr;
	bool pcm16 = false;
	uint64_t frames = 0;
};

// Must come after play() has produced a playback, since the sample rate is asked of the playback
// and not of the stream.
void print_facts(const Options &p_options, const Object &p_stream, const corvane_host::Player &p_player) {
	const std::string cls = p_stream.get_class();
	std::printf("%s\n", p_options.input.c_str());
	std::printf("  class:           %s\n", cls.c_str());
	std::printf("  length:          %.3f s\n", p_stream.call_virtual("_get_length").as_float());
	std::printf("  channels:        %lld\n", (long long)p_stream.call("get_channel_count").as_int());
	const double rate = p_player.playback().call_virtual("_get_stream_sampling_rate").as_float();
	std::printf("  sample rate:     %.0f Hz\n", rate);
	// Looked up first, so the line is left out for a class that has no such method.
	if (corvane_host::class_db::find_method(cls, "get_bits_per_sample")) {
		std::printf("  bits per sample: %lld\n", (long long)p_stream.call("get_bits_per_sample").as_int());
	}
}

// The loop the file's tags gave the stream as it was loaded.
void print_tagged_loop(const Object &p_stream) {
	if (!p_stream.get("loop").as_bool()) {
		return;
	}
	const double end = p_stream.get("loop_end").as_float();
	// Stays in place when loop_end is 0, which stands for the end of the data.
	char to[64] = "the end";
	if (end > 0.0) {
		std::snprintf(to, sizeof(to), "%.3f s", end);
	}
	std::printf("  tagged loop:     %.3f s to %s\n", p_stream.get("loop_offset").as_float(), to);
}

// Plays the stream into the WAV file; returns the exit code.
int render(const Options &p_options) {
	corvane_host::audio_server::set_mix_rate(float(p_options.mix_rate));

	const Object stream = corvane_host::resource_loader::load(p_options.input);
	if (!stream) {
		std::fprintf(stderr, "corvane_render: cannot load %s\n", p_options.input.c_str());
		return 1;
	}
	// Read before the options are applied, because --loop sets the same property and would make an
	// untagged file look tagged.
	const bool tagged_loop = stream.get("loop").as_bool();
	if (p_options.loop) {
		stream.set("loop", true);
	}
	// Set only when given, so that a loop point from the file's tags is not overwritten by the
	// default 0.
	if (p_options.has_loop_offset) {
		stream.set("loop_offset", p_options.loop_offset);
	}
	if (p_options.has_loop_end) {
		stream.set("loop_end", p_options.loop_end);
	}
	// Unlike the loop points, these two are set in every run, as 0 when the option was not given.
	stream.set("bpm", p_options.bpm);
	stream.set("beat_count", p_options.beats);
	// Same rule as in parse_options, but with the loaded stream's own loop in place of --loop, so
	// a tagged loop counts as well. Without the check below, such a file would be rendered with no
	// end.
	const bool loops = p_options.looping < 0 ? stream.get("loop").as_bool() : p_options.looping == 1;
	if (loops && p_options.seconds < 0.0) {
		std::fprintf(stderr, "corvane_render: %s loops as its tags say: it needs --seconds, or --looping off\n", p_options.input.c_str());
		// The same code main returns for an unusable command line; the other failures in this
		// function return 1.
		return 2;
	}

	corvane_host::Player player(stream);
	// The player's switch reaches the playback play() makes.
	if (p_options.looping >= 0) {
		player.set("parameters/looping", p_options.looping == 1);
	}
	player.play(float(p_options.from));
	// Checked before print_facts, which calls into the playback.
	if (!player.playback()) {
		std::fprintf(stderr, "corvane_render: %s gave no playback\n", p_options.input.c_str());
		return 1;
	}
	print_facts(p_options, stream, player);
	if (tagged_loop) {
		print_tagged_loop(stream);
	}
	if (!player.is_playing()) {
		std::fprintf(stderr, "corvane_render: %s does not play\n", p_options.input.c_str());
		return 1;
	}

	// Opened only once the stream is known to play, because opening truncates: a file that fails
	// to load or play leaves an existing output as it was.
	WavWriter wav(p_options.output, p_options.mix_rate, p_options.pcm16);
	if (!wav.is_open()) {
		std::fprintf(stderr, "corvane_render: cannot write %s: %s\n", p_options.output.c_str(), std::strerror(errno));
		return 1;
	}

	const bool to_end = p_options.seconds < 0.0;
	// Rounded to the nearest frame: 0.5 s at 44100 Hz is 22050. To the end, the limit is out of
	// reach and only a short mix stops the loop below.
	const int64_t wanted = to_end ? INT64_MAX : std::llround(p_options.seconds * p_options.mix_rate);
	char span[64] = "to the end";
	if (!to_end) {
		std::snprintf(span, sizeof(span), "%.3f s", p_options.seconds);
	}
	char looping[160] = "";
	const double loop_offset = stream.get("loop_offset").as_float();
	const double loop_end = stream.get("loop_end").as_float();
	char until[64] = "";
	// The beat form needs both bpm and beats above 0; with either missing, the plain loop text is
	// used. With 8 beats, 120 bpm and a loop end of 3, the text reads "looping every 8 beat(s) at
	// 120.00 bpm (or at 3.000 s if earlier)", then the offset.
	if (loops && p_options.bpm > 0.0 && p_options.beats > 0) {
		if (loop_end > 0.0) {
			std::snprintf(until, sizeof(until), " (or at %.3f s if earlier)", loop_end);
		}
		std::snprintf(looping, sizeof(looping), ", looping every %lld beat(s) at %.2f bpm%s from %.3f s", (long long)p_options.beats, p_options.bpm, until, loop_offset);
	} else if (loops) {
		if (loop_end > 0.0) {
			std::snprintf(until, sizeof(until), " to %.3f s", loop_end);
		}
		std::snprintf(looping, sizeof(looping), ", looping from %.3f s%s", loop_offset, until);
	}
	std::printf("  rendering %s from %.3f s%s at %d Hz as %s\n", span, p_options.from, looping, p_options.mix_rate,
			p_options.pcm16 ? "16-bit PCM" : "32-bit float");

	constexpr int CHUNK = 4096;
	std::vector<AudioFrame> frames(CHUNK);
	int64_t done = 0;
	while (done < wanted) {
		// The last request is cut to what remains, so the file gets no more than the wanted
		// length: 10000 frames are asked for as 4096, 4096 and 1808.
		const int ask = int(std::min<int64_t>(CHUNK, wanted - done));
		const int got = player.mix(frames.data(), ask);
		// Writes only the frames received, so the final short block adds no stale samples from the
		// block before.
		wav.write(frames.data(), got);
		done += got;
		if (got < ask) {
			break; // the stream ended
		}
	}

	// Failed sample writes surface here too, so the success line is printed only after the file
	// has closed without error.
	if (!wav.finish(p_options.mix_rate)) {
		std::fprintf(stderr, "corvane_render: cannot write %s\n", p_options.output.c_str());
		return 1;
	}
	std::printf("  wrote %s: %llu frames (%.3f s)", p_options.output.c_str(), (unsigned long long)done,
			double(done) / p_options.mix_rate);
	std::printf(", %d loop(s)\n", player.get_loop_count());
	return 0;
}

} // namespace

int main(int p_argc, char **p_argv) {
	Options options;
	std::string error;
	if (!parse_options(p_argc, p_argv, &options, &error)) {
		// Help is not a mistake: the usage goes to stdout and the exit code is 0.
		if (error.empty()) {
			std::printf("%s", USAGE);
			return 0;
		}
		std::fprintf(stderr, "corvane_render: %s\n%s", error.c_str(), USAGE);
		return 2;
	}

	corvane_host::EngineOptions engine_options;
	// The library's own lines go to stderr as the engine prints them.
	engine_options.echo_to_stderr = true;
	// Lives in main so that it outlasts the stream and the player, which are locals of render and
	// are released when it returns.
	corvane_host::Engine engine(engine_options);
	if (!corvane_host::start(engine, options.library)) {
		std::fprintf(stderr, "corvane_render: cannot start the library %s\n", options.library.c_str());
		return 1;
	}
	return render(options);
}
