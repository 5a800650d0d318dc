// corvane_bench: the library's playbacks measured against the codecs driven
// straight, over the same bytes in the same run, through the engine stand-in
// as the engine would call them. Prints a table of figures and ratios with the
// targets, and writes them as JSON (--out FILE).

#include "alloc_hook.h"
#include "codec_baselines.h"
#include "flac_fixture.h"
#include "opus_fixture.h"
#include "vorbis_peer.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/engine.h>
#include <corvane_host/object.h>
#include <corvane_host/player.h>
#include <corvane_host/value.h>

#include <benchmark/benchmark.h>

#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Value;

namespace {

constexpr int MIX_REQUEST = 512;
constexpr int MIX_RATE = 44100;
constexpr int REPETITIONS = 5;

// --- Fixtures -------------------------------------------------------------

std::vector<uint8_t> opus_file(double p_seconds, int p_bitrate) {
	OpusFixtureOptions options;
	options.channels = 2;
	options.samples = int64_t(p_seconds * 48000.0);
	options.bitrate = p_bitrate;
	// Two detuned tones and a little noise: something the encoder has to work on.
	options.signal = [](int64_t p_frame, int p_channel) {
		const double t = double(p_frame) / 48000.0;
		uint32_t x = uint32_t(p_frame) * 2654435761u + uint32_t(p_channel) * 40503u;
		const double noise = double(x >> 8) / double(1 << 24) - 0.5;
		return float(0.3 * std::sin(6.283185307 * (220.0 + 3.0 * p_channel) * t) +
				0.2 * std::sin(6.283185307 * 1337.0 * t) + 0.05 * noise);
	};
	return make_opus_fixture(options);
}

// 44.1 kHz, 16-bit stereo. Noise compresses to about 90 % of raw PCM, which is
// what the large files need; tones give a file the size of real music.
std::vector<uint8_t> flac_file(double p_seconds, bool p_noise, bool p_total = true) {
	FlacFixtureOptions options;
	options.total_samples_in_streaminfo = p_total;
	const size_t frames = size_t(p_seconds * options.sample_rate);
	std::vector<int32_t> samples;
	if (p_noise) {
		samples.resize(frames * options.channels);
		uint32_t x = 12345;
		for (int32_t &sample : samples) {
			x = x * 1664525u + 1013904223u;
			sample = int32_t(x >> 16) - 32768;
		}
	} else {
		samples = flac_test_signal(options, frames);
	}
	return make_flac_fixture(options, samples).bytes;
}

// Music for Ogg Opus against Ogg Vorbis: a 120 bpm drum loop (kick, snare, hi-hat) over a bass
// line and a chord, the kind of loop games play for minutes.
float music_sample(int64_t p_frame, int p_channel) {
	const double t = double(p_frame) / 48000.0;
	const double tau = 6.283185307179586;
	uint32_t x = uint32_t(p_frame) * 2654435761u ^ uint32_t(p_channel + 1) * 0x9e3779b9u;
	x ^= x >> 15;
	x *= 2246822519u;
	x ^= x >> 13;
	const double noise = double(x >> 8) / double(1 << 23) - 1.0;
	const double beat = std::fmod(t, 0.5); // kick on every beat
	const double bar = std::fmod(t, 2.0);
	const double snare = std::fmod(bar + 1.5, 1.0); // on beats two and four
	const double hat = std::fmod(t, 0.125);
	const double kick = 0.5 * std::exp(-8.0 * beat) * std::sin(tau * (45.0 * beat + 2.5 * (1.0 - std::exp(-40.0 * beat))));
	const double bass_note = bar < 1.0 ? 55.0 : 73.42;
	const double bass = 0.15 * std::sin(tau * bass_note * t) * (0.6 + 0.4 * std::exp(-4.0 * beat));
	const double chord = 0.04 * (std::sin(tau * (220.0 + 0.7 * p_channel) * t) + std::sin(tau * 277.18 * t) + std::sin(tau * (329.63 - 0.5 * p_channel) * t));
	return float(kick + bass + chord + 0.25 * std::exp(-18.0 * snare) * noise + 0.06 * std::exp(-60.0 * hat) * noise);
}

constexpr int MUSIC_BITRATE = 96000;
constexpr double MUSIC_SECONDS = 60.0;

struct Fixtures {
	std::vector<uint8_t> opus_60s; // 60 s stereo at 128 kb/s
	std::vector<uint8_t> flac_60s; // 60 s 44.1 kHz 16-bit stereo
	std::vector<uint8_t> opus_10s, opus_10min;
	std::vector<uint8_t> flac_10s, flac_10min;
	std::vector<uint8_t> flac_10s_no_total, flac_10min_no_total; // the length from the last frame
	std::vector<uint8_t> opus_1mb, opus_50mb;
	std::vector<uint8_t> flac_1mb, flac_50mb;
	std::vector<uint8_t> opus_music, vorbis_music; // the same music at the same bit rate
};

Fixtures make_fixtures() {
	Fixtures f;
	std::fprintf(stderr, "corvane_bench: encoding fixtures...\n");
	f.opus_60s = opus_file(60.0, 128000);
	f.flac_60s = flac_file(60.0, false);
	f.opus_10s = opus_file(10.0, 128000);
	f.opus_10min = opus_file(600.0, 128000);
	f.flac_10s = flac_file(10.0, false);
	f.flac_10min = flac_file(600.0, false);
	f.flac_10s_no_total = flac_file(10.0, false, false);
	f.flac_10min_no_total = flac_file(600.0, false, false);
	// At one bit rate, so that both have pages of one size (the codec's
	// buffers follow the page size): 16 s at 510 kb/s is 1 MB, 784 s 50 MB.
	f.opus_1mb = opus_file(16.0, 510000);
	f.opus_50mb = opus_file(784.0, 510000);
	f.flac_1mb = flac_file(6.0, true);
	f.flac_50mb = flac_file(300.0, true);
	OpusFixtureOptions music;
	music.channels = 2;
	music.samples = int64_t(MUSIC_SECONDS * 48000.0);
	music.bitrate = MUSIC_BITRATE;
	music.signal = music_sample;
	f.opus_music = make_opus_fixture(music);
	f.vorbis_music = make_vorbis_file(music.samples, MUSIC_BITRATE, music_sample);
	return f;
}

// --- The library, as the engine calls it ----------------------------------

// p_load_mode 1: Decompressed On Load, which decodes the data in set_data.
Object new_stream(const std::string &p_class, const Value &p_data, int p_load_mode = 0) {
	Object stream = Object::create(p_class);
	stream.set("load_mode", int64_t(p_load_mode));
	stream.call("set_data", p_data);
	if (!stream.call("is_valid").as_bool()) {
		throw std::runtime_error(p_class + " rejected a benchmark fixture");
	}
	return stream;
}

Object new_playback(const Object &p_stream) {
	return p_stream.call_virtual("_instantiate_playback").as_object();
}

// One _mix_resampled call as the engine's resampler makes it (a cached
// virtual, raw arguments).
int mix(const Object &p_playback, AudioFrame *r_frames, int p_count) {
	return corvane_host::audio_server::mix_resampled(p_playback, r_frames, p_count);
}

// Plays from the start to the end in requests of the buffer's size; returns
// the frames delivered.
int64_t play_through(const Object &p_playback, std::vector<AudioFrame> &r_out) {
	p_playback.call_virtual("_start", 0.0);
	int64_t frames = 0;
	for (;;) {
		const int got = mix(p_playback, r_out.data(), int(r_out.size()));
		frames += got;
		if (got < int(r_out.size())) {
			return frames;
		}
	}
}

// The address range of the loaded library's code, for the allocation hook.
bool find_library_code(const char *p_path, const void **r_begin, const void **r_end) {
	struct Search {
		const char *name;
		uintptr_t begin = 0, end = 0;
	} search{ p_path };
	dl_iterate_phdr([](struct dl_phdr_info *p_info, size_t, void *p_search) {
		Search *s = static_cast<Search *>(p_search);
		if (!p_info->dlpi_name || std::strcmp(p_info->dlpi_name, s->name) != 0) {
			return 0;
		}
		for (int i = 0; i < p_info->dlpi_phnum; i++) {
			const ElfW(Phdr) &ph = p_info->dlpi_phdr[i];
			if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
				s->begin = p_info->dlpi_addr + ph.p_vaddr;
				s->end = s->begin + ph.p_memsz;
			}
		}
		return 1;
	},
			&search);
	*r_begin = reinterpret_cast<const void *>(search.begin);
	*r_end = reinterpret_cast<const void *>(search.end);
	return search.begin != 0;
}

// --- Results --------------------------------------------------------------

struct Figure {
	std::string name;
	double value;
	std::string unit;
};

struct Check {
	std::string name;
	double value;
	std::string target; // ">= 0.97", "<= 1.5", "== 0", "0.9 .. 1.1"
	bool pass;
};

std::vector<Figure> figures;
std::vector<Check> checks;
std::vector<std::string> notes;
int rows_left_out = 0;

// A row from a benchmark that did not run (NaN) is counted, not shown.
bool left_out(double p_value) {
	rows_left_out += std::isnan(p_value);
	return std::isnan(p_value);
}

void figure(const std::string &p_name, double p_value, const std::string &p_unit) {
	if (left_out(p_value)) {
		return;
	}
	figures.push_back({ p_name, p_value, p_unit });
}

void check_at_least(const std::string &p_name, double p_value, double p_min) {
	if (left_out(p_value)) {
		return;
	}
	std::ostringstream target;
	target << ">= " << p_min;
	checks.push_back({ p_name, p_value, target.str(), p_value >= p_min });
}

void check_at_most(const std::string &p_name, double p_value, double p_max) {
	if (left_out(p_value)) {
		return;
	}
	std::ostringstream target;
	target << "<= " << p_max;
	checks.push_back({ p_name, p_value, target.str(), p_value <= p_max });
}

void check_within(const std::string &p_name, double p_value, double p_min, double p_max) {
	if (left_out(p_value)) {
		return;
	}
	std::ostringstream target;
	target << p_min << " .. " << p_max;
	checks.push_back({ p_name, p_value, target.str(), p_value >= p_min && p_value <= p_max });
}

// Collects every repetition while the console reporter prints it.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run> &p_runs) override {
		for (const Run &run : p_runs) {
			if (run.run_type != Run::RT_Iteration || run.error_occurred) {
				continue;
			}
			auto rate = run.counters.find("items_per_second");
			if (rate != run.counters.end()) {
				double &best = best_rate[run.run_name.function_name];
				best = std::max(best, double(rate->second));
			}
		}
		ConsoleReporter::ReportRuns(p_runs);
	}

	// The fastest repetition: the machine's other load only ever slows one down. NaN for one that
	// --benchmark_filter left out: the rows made from it are left out of the table.
	double rate(const std::string &p_name) const {
		auto found = best_rate.find(p_name);
		return found == best_rate.end() ? std::nan("") : found->second;
	}

private:
	std::map<std::string, double> best_rate;
};

std::string json_escape(const std::string &p_text) {
	std::string out;
	for (char c : p_text) {
		switch (c) {
			case '"':
				out += "\\\"";
				break;
			case '\\':
				out += "\\\\";
				break;
			case '\n':
				out += "\\n";
				break;
			default:
				out += c;
		}
	}
	return out;
}

std::string number(double p_value) {
	std::ostringstream out;
	out.precision(6);
	out << p_value;
	return out.str();
}

void print_table() {
	std::printf("\n%-68s %16s  %s\n", "figure", "value", "unit");
	for (const Figure &f : figures) {
		std::printf("%-68s %16s  %s\n", f.name.c_str(), number(f.value).c_str(), f.unit.c_str());
	}
	std::printf("\n%-68s %10s  %-12s %s\n", "ratio or count", "value", "target", "result");
	for (const Check &c : checks) {
		std::printf("%-68s %10s  %-12s %s\n", c.name.c_str(), number(c.value).c_str(), c.target.c_str(),
				c.pass ? "PASS" : "MISS");
	}
	std::printf("\n");
	for (const std::string &note : notes) {
		std::printf("%s\n", note.c_str());
	}
}

void write_json(const std::string &p_path) {
	std::ofstream out(p_path);
	out << "{\n  \"figures\": [\n";
	for (size_t i = 0; i < figures.size(); i++) {
		const Figure &f = figures[i];
		out << "    {\"name\": \"" << json_escape(f.name) << "\", \"value\": " << number(f.value)
			<< ", \"unit\": \"" << json_escape(f.unit) << "\"}" << (i + 1 < figures.size() ? "," : "") << "\n";
	}
	out << "  ],\n  \"checks\": [\n";
	for (size_t i = 0; i < checks.size(); i++) {
		const Check &c = checks[i];
		out << "    {\"name\": \"" << json_escape(c.name) << "\", \"value\": " << number(c.value)
			<< ", \"target\": \"" << json_escape(c.target) << "\", \"result\": \"" << (c.pass ? "PASS" : "MISS")
			<< "\"}" << (i + 1 < checks.size() ? "," : "") << "\n";
	}
	out << "  ],\n  \"notes\": [\n";
	for (size_t i = 0; i < notes.size(); i++) {
		out << "    \"" << json_escape(notes[i]) << "\"" << (i + 1 < notes.size() ? "," : "") << "\n";
	}
	out << "  ]\n}\n";
	if (!out) {
		throw std::runtime_error("cannot write " + p_path);
	}
}

std::string read_text(const std::string &p_path) {
	std::ifstream in(p_path);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// --- Measurements outside the timed loops ---------------------------------

double thread_cpu_seconds() {
	timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// The rate of p_a over the rate of p_b (each returns the frames it decoded),
// timed in pairs back to back, alternating which goes first: the median of
// the pairs' ratios, which the machine's other load moves far less than two
// separate timings.
double paired_ratio(const std::function<int64_t()> &p_a, const std::function<int64_t()> &p_b) {
	constexpr int PAIRS = 21;
	const auto rate = [](const std::function<int64_t()> &p_run) {
		const double start = thread_cpu_seconds();
		const int64_t frames = p_run();
		return double(frames) / (thread_cpu_seconds() - start);
	};
	std::vector<double> ratios;
	for (int i = 0; i < PAIRS; i++) {
		double a, b;
		if (i % 2 == 0) {
			a = rate(p_a);
			b = rate(p_b);
		} else {
			b = rate(p_b);
			a = rate(p_a);
		}
		ratios.push_back(a / b);
	}
	std::sort(ratios.begin(), ratios.end());
	return ratios[PAIRS / 2];
}

// Heap held by each playback after the first, over one stream.
double heap_per_playback(const std::string &p_class, const std::vector<uint8_t> &p_bytes, double *r_malloc_view, int p_load_mode = 0) {
	constexpr int EXTRA = 8;
	const Value data(p_bytes);
	Object stream = new_stream(p_class, data, p_load_mode);
	Object first = new_playback(stream);
	const int64_t hook_before = heap_counters().live_bytes;
	const int64_t malloc_before = malloc_bytes_in_use();
	std::vector<Object> more;
	for (int i = 0; i < EXTRA; i++) {
		more.push_back(new_playback(stream));
	}
	const int64_t hook_after = heap_counters().live_bytes;
	const int64_t malloc_after = malloc_bytes_in_use();
	*r_malloc_view = double(malloc_after - malloc_before) / EXTRA;
	return double(hook_after - hook_before) / EXTRA;
}

// Allocations per _mix_resampled call, all of the process's and those called
// from the library's own code (its codecs included). The stream loops; the
// first pass (after a few calls) lets every buffer meet its largest input, the
// second is steady playback. Neither counts the calls next to the loop restart.
struct PassAllocations {
	int calls = 0;
	uint64_t all = 0;
	uint64_t library_code = 0;
};

PassAllocations count_pass(const Object &p_playback, std::vector<AudioFrame> &r_out, int p_calls) {
	const HeapCounters before = heap_counters();
	for (int i = 0; i < p_calls; i++) {
		if (mix(p_playback, r_out.data(), int(r_out.size())) != int(r_out.size())) {
			throw std::runtime_error("the playback stopped while its allocations were counted");
		}
	}
	const HeapCounters after = heap_counters();
	return { p_calls, after.allocations - before.allocations, after.watched_allocations - before.watched_allocations };
}

void allocations_per_mix(const std::string &p_class, const std::vector<uint8_t> &p_bytes, PassAllocations *r_first, PassAllocations *r_steady, int p_load_mode = 0) {
	const Value data(p_bytes);
	Object stream = new_stream(p_class, data, p_load_mode);
	stream.set("loop", true);
	Object playback = new_playback(stream);
	std::vector<AudioFrame> out(MIX_REQUEST);
	const double seconds = stream.call_virtual("_get_length").as_float();
	const double rate = playback.call_virtual("_get_stream_sampling_rate").as_float();
	const int pass_calls = int(seconds * rate / MIX_REQUEST) - 64;

	playback.call_virtual("_start", 0.0);
	for (int i = 0; i < 32; i++) {
		mix(playback, out.data(), MIX_REQUEST);
	}
	*r_first = count_pass(playback, out, pass_calls);
	while (playback.call_virtual("_get_loop_count").as_int() == 0) {
		mix(playback, out.data(), MIX_REQUEST);
	}
	for (int i = 0; i < 32; i++) {
		mix(playback, out.data(), MIX_REQUEST);
	}
	*r_steady = count_pass(playback, out, pass_calls);
	if (playback.call_virtual("_get_loop_count").as_int() != 1) {
		throw std::runtime_error(p_class + " restarted while its allocations were counted");
	}
}

// CPU per second of the same music: Ogg Opus through _mix_resampled over Ogg Vorbis decoded as
// the engine decodes it (the median of paired runs). The library picks its build of libopus when
// it is loaded, so each build gets an engine of its own; p_baseline forces the baseline one.
struct OpusAgainstVorbis {
	std::string path;
	double ratio;
};

OpusAgainstVorbis opus_against_vorbis(const Fixtures &p_fx, VorbisPeer &p_vorbis, bool p_baseline) {
	if (p_baseline) {
		setenv("CORVANE_OPUS_BASELINE", "1", 1);
	}
	OpusAgainstVorbis result;
	{
		corvane_host::EngineOptions options;
		options.echo_to_stderr = true;
		corvane_host::Engine engine(options);
		if (!corvane_host::start(engine, CORVANE_LIBRARY_PATH)) {
			throw std::runtime_error(std::string("cannot start ") + CORVANE_LIBRARY_PATH);
		}
		corvane_host::audio_server::set_mix_rate(float(MIX_RATE));
		result.path = opus_codec_path();
		Object stream = new_stream("AudioStreamOggOpus", Value(p_fx.opus_music));
		Object playback = new_playback(stream);
		std::vector<AudioFrame> out(MIX_REQUEST);
		result.ratio = paired_ratio([&] { return p_vorbis.decode_all(MIX_REQUEST); }, [&] { return play_through(playback, out); });
	}
	unsetenv("CORVANE_OPUS_BASELINE");
	return result;
}

// A loop restart decodes at most this much audio: the half second before the loop offset, the
// 80 ms opusfile decodes before that, and the rest of the page where opusfile starts (libopusenc
// makes pages of a second at most).
constexpr double LOOP_RESTART_MAX_SECONDS = 1.6;

// Frames of p_seconds of playback from the start, the stream looping as it is set.
int64_t play_looped(const Object &p_playback, std::vector<AudioFrame> &r_out, double p_seconds) {
	p_playback.call_virtual("_start", 0.0);
	int64_t frames = 0;
	while (frames < int64_t(p_seconds * 48000.0)) {
		const int got = mix(p_playback, r_out.data(), int(r_out.size()));
		frames += got;
		if (got < int(r_out.size())) {
			throw std::runtime_error("a looping playback stopped");
		}
	}
	return frames;
}

// The same file played to its end over and over, for as long.
int64_t play_repeated(const Object &p_playback, std::vector<AudioFrame> &r_out, double p_seconds) {
	int64_t frames = 0;
	while (frames < int64_t(p_seconds * 48000.0)) {
		frames += play_through(p_playback, r_out);
	}
	return frames;
}

struct LoopCost {
	double restart_us; // CPU of one restart
	double second_us; // CPU of one second of audio played straight
	double short_file_ratio, long_file_ratio; // CPU per second of audio, looped over straight
	double allocations_per_restart; // from libcorvane's code, codecs included
};

LoopCost measure_loop_cost() {
	const auto music = [](double p_seconds) {
		OpusFixtureOptions options;
		options.channels = 2;
		options.samples = int64_t(p_seconds * 48000.0);
		options.bitrate = MUSIC_BITRATE;
		options.signal = music_sample;
		return Value(make_opus_fixture(options));
	};
	const Value short_file = music(1.0);
	const Value long_file = music(10.0);
	std::vector<AudioFrame> out(MIX_REQUEST);
	LoopCost cost;

	Object long_stream = new_stream("AudioStreamOggOpus", long_file);
	Object playback = new_playback(long_stream);
	double best = INFINITY;
	constexpr int RESTARTS = 50;
	uint64_t allocations = 0;
	for (int repetition = 0; repetition < REPETITIONS; repetition++) {
		const uint64_t allocations_before = heap_counters().watched_allocations;
		const double start = thread_cpu_seconds();
		for (int i = 0; i < RESTARTS; i++) {
			// What a restart at loop_offset does; two offsets, so no restart finds the last one's pages.
			playback.call_virtual("_seek", i % 2 == 0 ? 5.0 : 5.5);
		}
		best = std::min(best, (thread_cpu_seconds() - start) / RESTARTS);
		// The first restarts may grow the codec's buffers to the pages they meet.
		if (repetition > 0) {
			allocations += heap_counters().watched_allocations - allocations_before;
		}
	}
	cost.restart_us = 1e6 * best;
	cost.allocations_per_restart = double(allocations) / ((REPETITIONS - 1) * RESTARTS);
	best = INFINITY;
	for (int repetition = 0; repetition < REPETITIONS; repetition++) {
		const double start = thread_cpu_seconds();
		const int64_t frames = play_through(playback, out);
		best = std::min(best, (thread_cpu_seconds() - start) * 48000.0 / double(frames));
	}
	cost.second_us = 1e6 * best;

	// A minute of audio each way.
	const auto ratio = [&out](const Value &p_data, double p_loop_offset) {
		Object looped_stream = new_stream("AudioStreamOggOpus", p_data);
		looped_stream.set("loop", true);
		looped_stream.set("loop_offset", p_loop_offset);
		Object looped = new_playback(looped_stream);
		Object straight = new_playback(new_stream("AudioStreamOggOpus", p_data));
		return paired_ratio([&] { return play_repeated(straight, out, 60.0); }, [&] { return play_looped(looped, out, 60.0); });
	};
	cost.short_file_ratio = ratio(short_file, 0.5);
	cost.long_file_ratio = ratio(long_file, 5.0);
	return cost;
}

} // namespace

int main(int p_argc, char **p_argv) {
	std::string out_path = "bench-results.json";
	std::vector<char *> args = { p_argv[0] };
	std::string interleave = "--benchmark_enable_random_interleaving=true";
	args.push_back(interleave.data());
	for (int i = 1; i < p_argc; i++) {
		const std::string arg = p_argv[i];
		if (arg == "--out" && i + 1 < p_argc) {
			out_path = p_argv[++i];
		} else {
			args.push_back(p_argv[i]);
		}
	}
	int arg_count = int(args.size());
	benchmark::Initialize(&arg_count, args.data());
	if (benchmark::ReportUnrecognizedArguments(arg_count, args.data())) {
		return 2;
	}

	try {
		const Fixtures fx = make_fixtures();
		VorbisPeer vorbis(fx.vorbis_music);
		const OpusAgainstVorbis picked_path = opus_against_vorbis(fx, vorbis, false);
		const OpusAgainstVorbis baseline_path = opus_against_vorbis(fx, vorbis, true);

		corvane_host::EngineOptions options;
		options.echo_to_stderr = true;
		corvane_host::Engine engine(options);
		if (!corvane_host::start(engine, CORVANE_LIBRARY_PATH)) {
			std::fprintf(stderr, "corvane_bench: cannot start %s\n", CORVANE_LIBRARY_PATH);
			return 1;
		}

		// The registered benchmarks hold engine objects; they go before the engine.
		struct ClearBenchmarks {
			~ClearBenchmarks() { benchmark::ClearRegisteredBenchmarks(); }
		} clear_benchmarks;
		corvane_host::audio_server::set_mix_rate(float(MIX_RATE));
		const Value opus_data(fx.opus_60s);
		const Value flac_data(fx.flac_60s);

		// The hook must see what the library and its codecs allocate: what one
		// set_data of each format allocates from the library's own code (the
		// probe decoder), and below the heap held by playbacks, counted by the
		// hook and by glibc.
		const void *code_begin = nullptr;
		const void *code_end = nullptr;
		if (!find_library_code(CORVANE_LIBRARY_PATH, &code_begin, &code_end)) {
			throw std::runtime_error("libcorvane is not mapped");
		}
		heap_watch_code(code_begin, code_end);
		for (const auto &probe : { std::make_pair("AudioStreamOggOpus", &opus_data), std::make_pair("AudioStreamFLAC", &flac_data) }) {
			Object stream = Object::create(probe.first);
			const uint64_t before = heap_counters().watched_allocations;
			stream.call("set_data", *probe.second);
			const uint64_t seen = heap_counters().watched_allocations - before;
			check_at_least(std::string("hook: allocations from libcorvane's code in one ") + probe.first + " set_data",
					double(seen), 1);
		}

		// Timed: decoding the 60 s files.
		std::vector<AudioFrame> out(MIX_REQUEST);
		Object opus_stream = new_stream("AudioStreamOggOpus", opus_data);
		Object opus_playback = new_playback(opus_stream);
		Object flac_stream = new_stream("AudioStreamFLAC", flac_data);
		Object flac_playback = new_playback(flac_stream);
		OpusfileBaseline opusfile(fx.opus_60s);
		LibflacBaseline libflac_floats(fx.flac_60s, LibflacBaseline::Write::STEREO_FLOATS);
		LibflacBaseline libflac_nothing(fx.flac_60s, LibflacBaseline::Write::NOTHING);

		const auto frames_benchmark = [](const char *p_name, std::function<int64_t()> p_run) {
			benchmark::RegisterBenchmark(p_name, [p_run](benchmark::State &p_state) {
				int64_t frames = 0;
				for (auto _ : p_state) {
					frames += p_run();
				}
				p_state.SetItemsProcessed(frames);
			})->Repetitions(REPETITIONS)
					->MinTime(0.5)
					->Unit(benchmark::kMillisecond);
		};
		frames_benchmark("opus/opusfile", [&] { return opusfile.decode_all(4096); });
		frames_benchmark("opus/mix_resampled", [&] { return play_through(opus_playback, out); });
		frames_benchmark("flac/libflac_floats", [&] { return libflac_floats.decode_all(); });
		frames_benchmark("flac/libflac_nothing", [&] { return libflac_nothing.decode_all(); });
		frames_benchmark("flac/mix_resampled", [&] { return play_through(flac_playback, out); });
		Object music_stream = new_stream("AudioStreamOggOpus", Value(fx.opus_music));
		Object music_playback = new_playback(music_stream);
		frames_benchmark("music/opus_mix_resampled", [&] { return play_through(music_playback, out); });
		frames_benchmark("music/vorbis_ov_read_float", [&] { return vorbis.decode_all(MIX_REQUEST); });
		// What the call itself costs: a stopped playback returns at once.
		Object idle_playback = new_playback(opus_stream);
		benchmark::RegisterBenchmark("stand_in/virtual_call", [&](benchmark::State &p_state) {
			for (auto _ : p_state) {
				benchmark::DoNotOptimize(mix(idle_playback, out.data(), MIX_REQUEST));
			}
			p_state.SetItemsProcessed(p_state.iterations());
		})->Repetitions(REPETITIONS)
				->MinTime(0.1)
				->Unit(benchmark::kNanosecond);

		// Through the engine's resampler at 44100 Hz, counted in mixed frames.
		const auto resampled_benchmark = [&](const char *p_name, const Object &p_stream) {
			frames_benchmark(p_name, [&out, p_stream] {
				int64_t frames = 0;
				{
					corvane_host::Player player(p_stream);
					player.play(0.0f);
					for (;;) {
						const int got = player.mix(out.data(), MIX_REQUEST);
						frames += got;
						if (got < MIX_REQUEST) {
							break;
						}
					}
				}
				corvane_host::audio_server::update(); // the ended playback leaves the server's list
				return frames;
			});
		};
		resampled_benchmark("opus/resampler_44100", opus_stream);
		resampled_benchmark("flac/resampler_44100", flac_stream);

		// Decompressed On Load: the same files played from their decoded audio, and the decoding.
		Object opus_decoded_stream = new_stream("AudioStreamOggOpus", opus_data, 1);
		Object opus_decoded_playback = new_playback(opus_decoded_stream);
		Object flac_decoded_stream = new_stream("AudioStreamFLAC", flac_data, 1);
		Object flac_decoded_playback = new_playback(flac_decoded_stream);
		frames_benchmark("opus/decompressed_mix_resampled", [&] { return play_through(opus_decoded_playback, out); });
		frames_benchmark("flac/decompressed_mix_resampled", [&] { return play_through(flac_decoded_playback, out); });
		resampled_benchmark("opus/decompressed_resampler_44100", opus_decoded_stream);
		resampled_benchmark("flac/decompressed_resampler_44100", flac_decoded_stream);

		// Timed: set_data on a short and a long file, one call per iteration.
		const Value opus_10s(fx.opus_10s), opus_10min(fx.opus_10min);
		const Value flac_10s(fx.flac_10s), flac_10min(fx.flac_10min);
		const Value flac_10s_no_total(fx.flac_10s_no_total), flac_10min_no_total(fx.flac_10min_no_total);
		const auto set_data_benchmark = [](const char *p_name, const char *p_class, const Value &p_data) {
			benchmark::RegisterBenchmark(p_name, [p_class, &p_data](benchmark::State &p_state) {
				Object stream = Object::create(p_class);
				for (auto _ : p_state) {
					stream.call("set_data", p_data);
				}
				p_state.SetItemsProcessed(p_state.iterations());
			})->Repetitions(REPETITIONS)
					->MinTime(0.2)
					->Unit(benchmark::kMicrosecond);
		};
		set_data_benchmark("opus/set_data_10s", "AudioStreamOggOpus", opus_10s);
		set_data_benchmark("opus/set_data_10min", "AudioStreamOggOpus", opus_10min);
		set_data_benchmark("flac/set_data_10s", "AudioStreamFLAC", flac_10s);
		set_data_benchmark("flac/set_data_10min", "AudioStreamFLAC", flac_10min);
		set_data_benchmark("flac/set_data_10s_no_total", "AudioStreamFLAC", flac_10s_no_total);
		set_data_benchmark("flac/set_data_10min_no_total", "AudioStreamFLAC", flac_10min_no_total);
		// Counted in decoded frames: mode 0 drops the decoded audio, mode 1 decodes it again.
		const auto decompress_benchmark = [](const char *p_name, const char *p_class, const Value &p_data, double p_rate) {
			benchmark::RegisterBenchmark(p_name, [p_class, &p_data, p_rate](benchmark::State &p_state) {
				Object stream = new_stream(p_class, p_data);
				const int64_t frames = int64_t(std::llround(stream.call_virtual("_get_length").as_float() * p_rate));
				for (auto _ : p_state) {
					stream.set("load_mode", int64_t(0));
					stream.set("load_mode", int64_t(1));
				}
				p_state.SetItemsProcessed(p_state.iterations() * frames);
			})->Repetitions(REPETITIONS)
					->MinTime(0.5)
					->Unit(benchmark::kMillisecond);
		};
		decompress_benchmark("opus/decompress_on_load_10s", "AudioStreamOggOpus", opus_10s, 48000.0);
		decompress_benchmark("flac/decompress_on_load_10s", "AudioStreamFLAC", flac_10s, 44100.0);

		CollectingReporter reporter;
		benchmark::RunSpecifiedBenchmarks(&reporter);
		benchmark::Shutdown();

		// Decoding speed.
		const double opusfile_rate = reporter.rate("opus/opusfile");
		const double opus_mix_rate = reporter.rate("opus/mix_resampled");
		const double libflac_floats_rate = reporter.rate("flac/libflac_floats");
		const double libflac_nothing_rate = reporter.rate("flac/libflac_nothing");
		const double flac_mix_rate = reporter.rate("flac/mix_resampled");
		figure("opus: opusfile op_read_float_stereo loop", opusfile_rate, "frames/s");
		figure("opus: _mix_resampled, 512-frame requests", opus_mix_rate, "frames/s");
		figure("flac: libFLAC, write callback to stereo floats", libflac_floats_rate, "frames/s");
		figure("flac: libFLAC, write callback doing nothing (codec floor)", libflac_nothing_rate, "frames/s");
		figure("flac: _mix_resampled, 512-frame requests", flac_mix_rate, "frames/s");
		figure("opus: _mix_resampled / opusfile, from the rates above", opus_mix_rate / opusfile_rate, "ratio");
		figure("flac: _mix_resampled / libFLAC to floats, from the rates above", flac_mix_rate / libflac_floats_rate, "ratio");
		check_at_least("opus: _mix_resampled / opusfile (median of paired runs)",
				paired_ratio([&] { return play_through(opus_playback, out); }, [&] { return opusfile.decode_all(4096); }), 0.97);
		check_at_least("flac: _mix_resampled / libFLAC to floats (median of paired runs)",
				paired_ratio([&] { return play_through(flac_playback, out); }, [&] { return libflac_floats.decode_all(); }), 0.95);
		figure("flac: libFLAC to floats / libFLAC floor", libflac_floats_rate / libflac_nothing_rate, "ratio");

		// Ogg Opus against the engine's own Ogg Vorbis over the same music at the same bit rate.
		const std::string music_name = "music (" + number(MUSIC_SECONDS) + " s, " + number(MUSIC_BITRATE / 1000) + " kb/s asked)";
		figure("opus: " + music_name + " file", 8.0 * double(fx.opus_music.size()) / MUSIC_SECONDS / 1000.0, "kb/s");
		figure("vorbis: " + music_name + " file", 8.0 * double(fx.vorbis_music.size()) / MUSIC_SECONDS / 1000.0, "kb/s");
		figure("opus: " + music_name + ", CPU per second of audio, _mix_resampled (" + opus_codec_path() + ")",
				1e6 * 48000.0 / reporter.rate("music/opus_mix_resampled"), "us");
		figure("vorbis: " + music_name + ", CPU per second of audio, libvorbisfile ov_read_float",
				1e6 * 48000.0 / reporter.rate("music/vorbis_ov_read_float"), "us");
		// Reported without a target: Debian's libopus, which the library does not fork, decodes
		// this slower than libvorbis on every build measured (see CONTRIBUTING).
		const std::string against = ": CPU of Ogg Opus (_mix_resampled) / Ogg Vorbis (ov_read_float), same music (median of paired runs)";
		figure(picked_path.path + against + (picked_path.path == "x86-64-v3" ? "" : "; this CPU lacks AVX2 or FMA"), picked_path.ratio, "ratio");
		figure(baseline_path.path + against + ", CORVANE_OPUS_BASELINE=1", baseline_path.ratio, "ratio");

		// Loop restarts, over the music above: a restart decodes again the half second before the
		// loop offset (from the page before it, as opusfile seeks), whatever the file's length.
		const LoopCost loop_cost = measure_loop_cost();
		figure("opus: one loop restart, 5 s into a 10 s file (CPU)", loop_cost.restart_us, "us");
		figure("opus: CPU per second of audio, 10 s file played straight", loop_cost.second_us, "us");
		check_at_most("opus: one loop restart / CPU per second of audio", loop_cost.restart_us / loop_cost.second_us, LOOP_RESTART_MAX_SECONDS);
		checks.push_back({ "opus: heap allocations from libcorvane's code per loop restart, after the first", loop_cost.allocations_per_restart,
				"== 0", loop_cost.allocations_per_restart == 0.0 });
		// Each 0.5 s pass decodes the 0.5 s before it again: 2 by construction. Each 5 s pass adds
		// one restart, at most the 1.6 s above: 1.32.
		check_at_most("opus: CPU per second of audio, 1 s file looped from 0.5 s / played straight (median of paired runs)",
				loop_cost.short_file_ratio, 2.2);
		check_at_most("opus: CPU per second of audio, 10 s file looped from 5 s / played straight (median of paired runs)",
				loop_cost.long_file_ratio, 1.35);

		// Through the resampler: what each second of audio costs, and the
		// library's share on top of the codec and the engine's resampler.
		struct Path {
			const char *format;
			double stream_rate, codec, direct, resampled;
		};
		const Path paths[] = {
			{ "opus", 48000.0, opusfile_rate, opus_mix_rate, reporter.rate("opus/resampler_44100") },
			{ "flac", 44100.0, libflac_floats_rate, flac_mix_rate, reporter.rate("flac/resampler_44100") },
		};
		for (const Path &p : paths) {
			const std::string f = p.format;
			// Microseconds of CPU per second of audio.
			const double codec_us = 1e6 * p.stream_rate / p.codec;
			const double direct_us = 1e6 * p.stream_rate / p.direct;
			const double resampled_us = 1e6 * MIX_RATE / p.resampled;
			figure(f + ": through the resampler at 44100 Hz", p.resampled, "mixed frames/s");
			figure(f + ": CPU per second of audio, codec alone", codec_us, "us");
			figure(f + ": CPU per second of audio, _mix_resampled", direct_us, "us");
			figure(f + ": CPU per second of audio, through the resampler", resampled_us, "us");
			figure(f + ": library's own cost on top of codec and resampler",
					100.0 * (direct_us - codec_us) / resampled_us, "% of the resampled path");
		}

		// Decompressed On Load: what a playback costs once the stream has decoded its data, and what
		// the decoding costs when the stream is loaded.
		struct Decompressed {
			const char *format, *cls;
			double stream_rate;
			const Value &file_10s;
			double compressed_direct, compressed_resampled;
		};
		const Decompressed decompressed[] = {
			{ "opus", "AudioStreamOggOpus", 48000.0, opus_10s, opus_mix_rate, reporter.rate("opus/resampler_44100") },
			{ "flac", "AudioStreamFLAC", 44100.0, flac_10s, flac_mix_rate, reporter.rate("flac/resampler_44100") },
		};
		for (const Decompressed &d : decompressed) {
			const std::string f = d.format;
			const double direct_us = 1e6 * d.stream_rate / reporter.rate(f + "/decompressed_mix_resampled");
			const double resampled_us = 1e6 * MIX_RATE / reporter.rate(f + "/decompressed_resampler_44100");
			const double decode_us = 1e6 * d.stream_rate / reporter.rate(f + "/decompress_on_load_10s");
			figure(f + ": decompressed, CPU per second of audio, _mix_resampled", direct_us, "us");
			figure(f + ": decompressed, CPU per second of audio, through the resampler", resampled_us, "us");
			figure(f + ": through the resampler, compressed / decompressed", (1e6 * MIX_RATE / d.compressed_resampled) / resampled_us, "ratio");
			figure(f + ": _mix_resampled, compressed / decompressed", (1e6 * d.stream_rate / d.compressed_direct) / direct_us, "ratio");
			figure(f + ": decompress on load, CPU per second of audio (10 s file)", decode_us, "us");

			// The heap the decoding holds, and the most it took on the way.
			Object stream = new_stream(d.cls, d.file_10s);
			const int64_t frames = int64_t(std::llround(stream.call_virtual("_get_length").as_float() * d.stream_rate));
			const int64_t before = heap_counters().live_bytes;
			heap_reset_peak();
			stream.set("load_mode", int64_t(1));
			const HeapCounters after = heap_counters();
			const double held = double(after.live_bytes - before);
			const double peak = double(after.peak_live_bytes - before);
			figure(f + ": decompress on load, heap held per second of stereo audio", held * d.stream_rate / double(frames), "bytes");
			figure(f + ": decompress on load, peak heap while decoding 10 s", peak, "bytes");
			check_at_most(f + ": decoded heap held / 4 bytes per sample and channel (stereo)", held / (8.0 * double(frames)), 1.01);
			check_at_most(f + ": decoded heap, peak while decoding / held", peak / held, 1.1);
		}
		// A mono file takes one channel.
		{
			FlacFixtureOptions mono;
			mono.channels = 1;
			const std::vector<uint8_t> bytes = make_flac_fixture(mono, flac_test_signal(mono, size_t(10 * mono.sample_rate))).bytes;
			Object stream = new_stream("AudioStreamFLAC", Value(bytes));
			const int64_t before = heap_counters().live_bytes;
			stream.set("load_mode", int64_t(1));
			check_at_most("flac: decoded heap held / 4 bytes per sample, mono", double(heap_counters().live_bytes - before) / (4.0 * 10 * mono.sample_rate), 1.01);
		}
		// Exact restarts that cost nothing: a seek into the decoded audio.
		{
			Object stream = new_stream("AudioStreamOggOpus", opus_10s, 1);
			Object playback = new_playback(stream);
			playback.call_virtual("_start", 0.0);
			constexpr int SEEKS = 1000;
			const double start = thread_cpu_seconds();
			for (int i = 0; i < SEEKS; i++) {
				playback.call_virtual("_seek", i % 2 == 0 ? 5.0 : 5.5);
			}
			figure("opus: decompressed, one loop restart (CPU)", 1e6 * (thread_cpu_seconds() - start) / SEEKS, "us");
		}

		// set_data: the long file against the short one.
		const double opus_set_10s = reporter.rate("opus/set_data_10s");
		const double opus_set_10min = reporter.rate("opus/set_data_10min");
		const double flac_set_10s = reporter.rate("flac/set_data_10s");
		const double flac_set_10min = reporter.rate("flac/set_data_10min");
		figure("opus: set_data, 10 s file", 1e6 / opus_set_10s, "us");
		figure("opus: set_data, 10 min file", 1e6 / opus_set_10min, "us");
		figure("flac: set_data, 10 s file", 1e6 / flac_set_10s, "us");
		figure("flac: set_data, 10 min file", 1e6 / flac_set_10min, "us");
		check_at_most("opus: set_data 10 min / 10 s", opus_set_10s / opus_set_10min, 3.0);
		check_at_most("flac: set_data 10 min / 10 s", flac_set_10s / flac_set_10min, 1.5);
		const double flac_set_10s_no_total = reporter.rate("flac/set_data_10s_no_total");
		const double flac_set_10min_no_total = reporter.rate("flac/set_data_10min_no_total");
		figure("flac: set_data, 10 s file without a total", 1e6 / flac_set_10s_no_total, "us");
		figure("flac: set_data, 10 min file without a total", 1e6 / flac_set_10min_no_total, "us");
		check_at_most("flac: set_data 10 min / 10 s, without a total", flac_set_10s_no_total / flac_set_10min_no_total, 1.5);

		// Heap held per further playback of one stream.
		struct HeapCase {
			const char *format, *cls;
			const std::vector<uint8_t> &small, &large, &short_file, &long_file;
		};
		const HeapCase heap_cases[] = {
			{ "opus", "AudioStreamOggOpus", fx.opus_1mb, fx.opus_50mb, fx.opus_10s, fx.opus_60s },
			{ "flac", "AudioStreamFLAC", fx.flac_1mb, fx.flac_50mb, fx.flac_10s, fx.flac_60s },
		};
		for (const HeapCase &h : heap_cases) {
			const std::string f = h.format;
			double small_malloc = 0.0, large_malloc = 0.0;
			const double small = heap_per_playback(h.cls, h.small, &small_malloc);
			const double large = heap_per_playback(h.cls, h.large, &large_malloc);
			// Decompressed, over files of 10 s and 60 s (the 50 MB ones decode past the limit).
			double decompressed_malloc = 0.0;
			const double decompressed_short = heap_per_playback(h.cls, h.short_file, &decompressed_malloc, 1);
			const double decompressed_long = heap_per_playback(h.cls, h.long_file, &decompressed_malloc, 1);
			figure(f + ": decompressed, heap per further playback, 10 s file", decompressed_short, "bytes");
			figure(f + ": decompressed, heap per further playback, 60 s file", decompressed_long, "bytes");
			check_within(f + ": decompressed, heap per playback, 60 s file / 10 s file", decompressed_long / decompressed_short, 0.9, 1.1);
			figure(f + ": file sizes", double(h.small.size()), "bytes (small)");
			figure(f + ": file sizes", double(h.large.size()), "bytes (large)");
			figure(f + ": heap per further playback, small file", small, "bytes");
			figure(f + ": heap per further playback, large file", large, "bytes");
			check_within(f + ": heap per playback, large file / small file", large / small, 0.9, 1.1);
			// glibc's own accounting counts chunk headers and rounds to pages
			// for large blocks; within a few percent means the hook saw it all.
			check_within(f + ": hook's heap count / glibc's, per playback", small / small_malloc, 0.9, 1.1);
		}

		// Allocations on the audio path.
		figure("stand-in: one _mix_resampled call of a stopped playback", 1e9 / reporter.rate("stand_in/virtual_call"), "ns");
		struct AllocCase {
			const char *format, *cls;
			const std::vector<uint8_t> &bytes;
		};
		const AllocCase alloc_cases[] = {
			{ "opus", "AudioStreamOggOpus", fx.opus_60s },
			{ "flac", "AudioStreamFLAC", fx.flac_60s },
		};
		for (const AllocCase &a : alloc_cases) {
			const std::string f = a.format;
			PassAllocations first, steady;
			allocations_per_mix(a.cls, a.bytes, &first, &steady);
			figure(f + ": heap allocations in the first pass (" + std::to_string(first.calls) + " calls)", double(first.all), "allocations");
			figure(f + ": of them from libcorvane's code, codecs included", double(first.library_code), "allocations");
			checks.push_back({ f + ": heap allocations per _mix_resampled, steady (" + std::to_string(steady.calls) + " calls)",
					double(steady.all) / steady.calls, "== 0", steady.all == 0 });
			allocations_per_mix(a.cls, a.bytes, &first, &steady, 1);
			checks.push_back({ f + ": decompressed, heap allocations per _mix_resampled, first pass and steady (" + std::to_string(first.calls + steady.calls) + " calls)",
					double(first.all + steady.all) / (first.calls + steady.calls), "== 0", first.all + steady.all == 0 });
		}
		notes.push_back("An allocation in the first pass and none in the second is a buffer growing to the largest input "
						"it has met (for Ogg Opus, libogg's page buffer: ogg_sync_buffer called by opusfile).");

		if (rows_left_out > 0) {
			notes.push_back(std::to_string(rows_left_out) + " rows left out: their benchmarks did not run (--benchmark_filter).");
		}
		notes.push_back("Rates are the fastest of " + std::to_string(REPETITIONS) +
				" repetitions, in CPU time, repetitions interleaved at random.");
		std::istringstream flags(read_text(CORVANE_CODEC_BUILD_FLAGS));
		for (std::string line; std::getline(flags, line);) {
			if (line.rfind("opus", 0) == 0 || line.rfind("compiler", 0) == 0 || line.rfind("source: opus", 0) == 0) {
				notes.push_back("codec build: " + line);
			}
		}

		print_table();
		write_json(out_path);
		std::printf("wrote %s\n", out_path.c_str());
	} catch (const std::exception &e) {
		std::fprintf(stderr, "corvane_bench: %s\n", e.what());
		return 1;
	}
	return 0;
}
