// corvane_samples DIR: writes DIR/sample.opus and DIR/sample.flac, a few seconds
// of a synthetic arpeggio, for the README's first render and the demo project,
// DIR/sample-loop.opus and DIR/sample-loop.flac, the same with tags that
// loop it from 1 s to 3 s, and DIR/sample.ogg, the same in the engine's own Ogg
// Vorbis for the engine tests to hold the addon against. The effect files are
// one second of a sound effect for the per-voice benchmark (bench/engine/):
// effect.opus, effect.ogg, effect.flac and effect.wav (16-bit PCM, the FLAC's
// samples) at 48000 Hz, and effect-44100.flac and effect-44100.wav.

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

// Two hits half a second apart, each a burst of noise over a low thump that
// rings on to the end, over a faint noise floor: no digital silence, so FLAC
// never gets the cheap constant subframes a real effect's tail does not give.
double effect(int64_t p_frame, int p_rate, int p_channel) {
	const double two_pi = 6.283185307179586;
	const double time = double(p_frame) / p_rate;
	// Deterministic white noise in [-1, 1] per frame and channel.
	uint32_t hash = uint32_t(p_frame) * 2654435761u + uint32_t(p_channel) * 40503u + 12345u;
	hash ^= hash >> 15;
	hash *= 2246822519u;
	hash ^= hash >> 13;
	const double noise = double(hash) / 2147483647.5 - 1.0;
	double value = 0.003 * noise;
	for (const double hit : { 0.0, 0.5 }) {
		const double since = time - hit;
		if (since < 0.0) {
			continue;
		}
		value += 0.45 * noise * std::exp(-30.0 * since);
		value += 0.35 * std::sin(two_pi * (110.0 + 40.0 * std::exp(-20.0 * since)) * since) * std::exp(-4.0 * since);
	}
	return p_channel == 0 ? value : 0.85 * value;
}

// A 16-bit stereo PCM WAV file of interleaved samples.
std::vector<uint8_t> make_wav_file(const std::vector<int32_t> &p_interleaved, unsigned p_rate) {
	std::vector<uint8_t> out;
	const auto put = [&out](uint32_t p_value, int p_bytes) {
		for (int i = 0; i < p_bytes; i++) {
			out.push_back(uint8_t(p_value >> (8 * i)));
		}
	};
	const auto tag = [&out](const char *p_tag) { out.insert(out.end(), p_tag, p_tag + 4); };
	const uint32_t data_size = uint32_t(p_interleaved.size() * 2);
	tag("RIFF");
	put(36 + data_size, 4);
	tag("WAVE");
	tag("fmt ");
	put(16, 4);
	put(1, 2); // PCM
	put(2, 2);
	put(p_rate, 4);
	put(p_rate * 4, 4);
	put(4, 2);
	put(16, 2);
	tag("data");
	put(data_size, 4);
	for (const int32_t sample : p_interleaved) {
		put(uint32_t(sample), 2);
	}
	return out;
}

std::vector<int32_t> effect_samples(unsigned p_rate) {
	std::vector<int32_t> interleaved(size_t(p_rate) * 2);
	for (size_t i = 0; i < p_rate; i++) {
		for (int c = 0; c < 2; c++) {
			interleaved[i * 2 + c] = int32_t(std::lround(effect(int64_t(i), int(p_rate), c) * 32767.0));
		}
	}
	return interleaved;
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
		OpusFixtureOptions effect_opus;
		effect_opus.channels = 2;
		effect_opus.samples = 48000;
		effect_opus.bitrate = 96000;
		effect_opus.signal = [](int64_t p_frame, int p_channel) { return float(effect(p_frame, 48000, p_channel)); };
		const std::vector<int32_t> effect_48000 = effect_samples(48000);
		const std::vector<int32_t> effect_44100 = effect_samples(44100);
		FlacFixtureOptions effect_flac_48000;
		effect_flac_48000.sample_rate = 48000;
		FlacFixtureOptions effect_flac_44100;
		effect_flac_44100.sample_rate = 44100;

		const std::pair<std::string, std::vector<uint8_t>> files[] = {
			{ "sample.opus", make_opus_fixture(opus) },
			{ "sample.flac", make_flac_fixture(flac, interleaved).bytes },
			{ "sample-loop.opus", make_opus_fixture(opus_loop) },
			{ "sample-loop.flac", make_flac_fixture(flac_loop, interleaved).bytes },
			{ "sample.ogg", make_vorbis_file(opus.samples, 96000, opus.signal) },
			{ "effect.opus", make_opus_fixture(effect_opus) },
			{ "effect.ogg", make_vorbis_file(effect_opus.samples, 96000, effect_opus.signal) },
			{ "effect.flac", make_flac_fixture(effect_flac_48000, effect_48000).bytes },
			{ "effect.wav", make_wav_file(effect_48000, 48000) },
			{ "effect-44100.flac", make_flac_fixture(effect_flac_44100, effect_44100).bytes },
			{ "effect-44100.wav", make_wav_file(effect_44100, 44100) },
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
