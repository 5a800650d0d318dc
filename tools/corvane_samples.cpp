// corvane_samples DIR: writes DIR/sample.opus and DIR/sample.flac, a few seconds
// of a synthetic arpeggio, for the README's first render and the demo project,
// DIR/sample-loop.opus and DIR/sample-loop.flac, the same with tags that
// loop it from 1 s to 3 s, and DIR/sample.ogg, the same in the engine's own Ogg
// Vorbis for the engine tests to hold the addon against.

#include "flac_fixture.h"
#include "opus_fixture.h"
#include "vorbis_peer.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double SECONDS = 4.0;

// Four notes a second over a held low tone, each note fading out; the right
// channel a little quieter so the channels differ.
double arpeggio(double p_time, int p_channel) {
	static const double notes[] = { 261.63, 329.63, 392.00, 523.25 };
	const double two_pi = 6.283185307179586;
	const double step = 0.25;
	const int index = int(p_time / step);
	const double since = p_time - index * step;
	const double note = notes[index % 4];
	double value = 0.35 * std::sin(two_pi * note * p_time) * std::exp(-6.0 * since);
	value += 0.15 * std::sin(two_pi * 130.81 * p_time);
	return p_channel == 0 ? value : 0.8 * value;
}

} // namespace

int main(int p_argc, char **p_argv) {
	if (p_argc != 2) {
		std::fprintf(stderr, "usage: corvane_samples DIR\n");
		return 2;
	}
	const std::string dir = p_argv[1];
	try {
		OpusFixtureOptions opus;
		opus.channels = 2;
		opus.samples = int64_t(SECONDS * 48000);
		opus.bitrate = 96000;
		opus.signal = [](int64_t p_frame, int p_channel) {
			return float(arpeggio(double(p_frame) / 48000.0, p_channel));
		};

		FlacFixtureOptions flac;
		const size_t flac_frames = size_t(SECONDS * flac.sample_rate);
		const double full_scale = double((1 << (flac.bits_per_sample - 1)) - 1);
		std::vector<int32_t> interleaved(flac_frames * flac.channels);
		for (size_t i = 0; i < flac_frames; i++) {
			for (unsigned c = 0; c < flac.channels; c++) {
				const double value = arpeggio(double(i) / flac.sample_rate, int(c));
				interleaved[i * flac.channels + c] = int32_t(std::lround(value * full_scale));
			}
		}

		OpusFixtureOptions opus_loop = opus;
		opus_loop.comments = { "LOOPSTART=48000", "LOOPLENGTH=96000" };
		FlacFixtureOptions flac_loop = flac;
		flac_loop.comments = { "LOOPSTART=44100", "LOOPEND=132300" };
		const std::pair<std::string, std::vector<uint8_t>> files[] = {
			{ "sample.opus", make_opus_fixture(opus) },
			{ "sample.flac", make_flac_fixture(flac, interleaved).bytes },
			{ "sample-loop.opus", make_opus_fixture(opus_loop) },
			{ "sample-loop.flac", make_flac_fixture(flac_loop, interleaved).bytes },
			{ "sample.ogg", make_vorbis_file(opus.samples, 96000, opus.signal) },
		};
		for (const auto &[name, bytes] : files) {
			const std::string path = dir + "/" + name;
			if (!write_fixture_file(path, bytes)) {
				std::fprintf(stderr, "corvane_samples: cannot write %s\n", path.c_str());
				return 1;
			}
		}
	} catch (const std::exception &e) {
		std::fprintf(stderr, "corvane_samples: %s\n", e.what());
		return 1;
	}
	return 0;
}
