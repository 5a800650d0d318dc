// corvane_ogg_sample FILE: writes a 4 s stereo Ogg Vorbis file (a chord at 48 kHz), the engine's own
// format that the editor tests hold the addon's imports against.

#include "vorbis_peer.h"

#include <cmath>
#include <cstdio>
#include <exception>

int main(int p_argc, char **p_argv) {
	if (p_argc != 2) {
		std::fprintf(stderr, "usage: corvane_ogg_sample FILE\n");
		return 2;
	}
	try {
		const std::vector<uint8_t> bytes = make_vorbis_file(4 * 48000, 96000, [](int64_t p_frame, int p_channel) {
			const double t = double(p_frame) / 48000.0;
			const double two_pi = 6.283185307179586;
			const double value = 0.3 * std::sin(two_pi * 220.0 * t) + 0.2 * std::sin(two_pi * 277.18 * t);
			return float(p_channel == 0 ? value : 0.8 * value);
		});
		FILE *file = std::fopen(p_argv[1], "wb");
		if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
			std::fprintf(stderr, "corvane_ogg_sample: cannot write %s\n", p_argv[1]);
			return 1;
		}
	} catch (const std::exception &e) {
		std::fprintf(stderr, "corvane_ogg_sample: %s\n", e.what());
		return 1;
	}
	return 0;
}
