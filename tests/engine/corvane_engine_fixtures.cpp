// corvane_engine_fixtures DIR: the files the engine test project plays, written into DIR with the
// suite's fixture builders, each good one with NAME.ref beside it (the codec's own decode as
// little-endian float stereo frames: opusfile for Ogg Opus, libFLAC for FLAC) and fixtures.json
// listing what each file is.

#include "flac_fixture.h"
#include "opus_fixture.h"
#include "support/decoded_frames.h"
#include "vorbis_peer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

struct Entry {
	std::string name;
	std::string format; // "opus", "flac", "vorbis" or "bad"
	std::vector<uint8_t> bytes;
	int channels = 0;
	int rate = 0;
	int bits = 0;
	int64_t frames = 0;
	// The loop the file's tags name, in samples; -1 for none.
	int64_t loop_start = -1;
	int64_t loop_end = -1;
};

Entry opus_entry(const std::string &p_name, int p_channels, int64_t p_frames, std::vector<std::string> p_comments = {}) {
	OpusFixtureOptions options;
	options.channels = p_channels;
	options.samples = p_frames;
	options.bitrate = 96000;
	options.signal = p_channels == 2 ? opus_fixture_chord() : opus_fixture_sine(440.0, 0.5);
	options.comments = p_comments;
	return { p_name, "opus", make_opus_fixture(options), p_channels, 48000, 0, p_frames };
}

Entry flac_entry(const std::string &p_name, unsigned p_bits, unsigned p_channels, unsigned p_rate, size_t p_frames,
		std::vector<std::string> p_comments = {}) {
	FlacFixtureOptions options;
	options.bits_per_sample = p_bits;
	options.channels = p_channels;
	options.sample_rate = p_rate;
	options.comments = p_comments;
	return { p_name, "flac", make_flac_fixture(options, flac_test_signal(options, p_frames)).bytes, int(p_channels), int(p_rate),
		int(p_bits), int64_t(p_frames) };
}

bool write_reference(const std::string &p_path, const Frames &p_frames) {
	std::vector<uint8_t> bytes(p_frames.size() * 8);
	for (size_t i = 0; i < p_frames.size(); i++) {
		const float pair[2] = { p_frames[i].left, p_frames[i].right };
		// Little-endian on every machine that builds this, as PackedByteArray.to_float32_array reads it.
		std::memcpy(&bytes[i * 8], pair, 8);
	}
	return write_fixture_file(p_path, bytes);
}

} // namespace

int main(int p_argc, char **p_argv) {
	if (p_argc != 2) {
		std::fprintf(stderr, "usage: corvane_engine_fixtures DIR\n");
		return 2;
	}
	const std::string dir = p_argv[1];
	try {
		std::vector<Entry> entries = {
			opus_entry("opus_stereo.opus", 2, 48000),
			opus_entry("opus_mono.opus", 1, 24000),
			opus_entry("opus_surround.opus", 6, 24000),
			flac_entry("flac_stereo.flac", 16, 2, 44100, 44100),
			flac_entry("flac_mono24.flac", 24, 1, 48000, 24000),
			flac_entry("flac_surround.flac", 16, 6, 48000, 24000),
		};
		Entry opus_loop = opus_entry("opus_loop.opus", 2, 48000, { "LOOPSTART=12000", "LOOPLENGTH=24000" });
		opus_loop.loop_start = 12000;
		opus_loop.loop_end = 36000;
		Entry flac_loop = flac_entry("flac_loop.flac", 16, 2, 44100, 44100, { "LOOPSTART=11025", "LOOPEND=33075" });
		flac_loop.loop_start = 11025;
		flac_loop.loop_end = 33075;
		entries.push_back(opus_loop);
		entries.push_back(flac_loop);

		// The engine's own Ogg Vorbis, 1 s at each file rate, to hold the addon's streams against.
		const auto chord = opus_fixture_chord();
		entries.push_back({ "vorbis_stereo.ogg", "vorbis", make_vorbis_file(48000, 96000, chord), 2, 48000, 0, 48000 });
		entries.push_back({ "vorbis_44100.ogg", "vorbis", make_vorbis_file(44100, 96000, chord, 44100), 2, 44100, 0, 44100 });

		// Files no loader may accept.
		const std::vector<uint8_t> riff = not_ogg_opus_bytes();
		std::vector<uint8_t> flac_head = entries[3].bytes;
		flac_head.resize(20); // "fLaC" and part of STREAMINFO
		entries.push_back({ "bad.opus", "bad", riff });
		entries.push_back({ "bad.flac", "bad", riff });
		entries.push_back({ "empty.opus", "bad", {} });
		entries.push_back({ "empty.flac", "bad", {} });
		entries.push_back({ "truncated.flac", "bad", flac_head });

		// flac_stereo.flac whose STREAMINFO claims an hour: Decompressed On Load refuses it by its
		// header, before decoding anything, and it plays flac_stereo.flac's frames compressed.
		std::vector<uint8_t> oversized = entries[3].bytes;
		const uint64_t claimed = 44100ull * 3600;
		// The 36-bit total ends STREAMINFO's 64-bit rate, channels and depth field, at byte 18.
		uint64_t field = 0;
		for (int i = 0; i < 8; i++) {
			field = (field << 8) | oversized[18 + i];
		}
		field = (field & ~((uint64_t(1) << 36) - 1)) | claimed;
		for (int i = 7; i >= 0; i--, field >>= 8) {
			oversized[18 + i] = uint8_t(field & 0xff);
		}
		entries.push_back({ "flac_oversized.flac", "oversized", oversized, 2, 44100, 16, int64_t(claimed) });

		// Two links, stereo then mono: played through as one, decompressed or not. A format of its
		// own, as the per-file checks of the other suites take one channel count a file.
		OpusFixtureOptions first_link;
		first_link.channels = 2;
		first_link.samples = 24000;
		first_link.bitrate = 96000;
		first_link.signal = opus_fixture_chord();
		OpusFixtureOptions second_link;
		second_link.channels = 1;
		second_link.samples = 12000;
		second_link.bitrate = 96000;
		second_link.signal = opus_fixture_sine(440.0, 0.5);
		entries.push_back({ "opus_chained.opus", "opus_chained", make_chained_opus_fixture({ first_link, second_link }), 2, 48000, 0, 36000 });

		std::string manifest = "{\n";
		for (size_t i = 0; i < entries.size(); i++) {
			const Entry &e = entries[i];
			const std::string path = dir + "/" + e.name;
			if (!write_fixture_file(path, e.bytes)) {
				std::fprintf(stderr, "corvane_engine_fixtures: cannot write %s\n", path.c_str());
				return 1;
			}
			if (e.format == "opus" || e.format == "flac" || e.format == "opus_chained") {
				const Frames reference = e.format == "flac" ? flac_reference_decode(e.bytes) : opus_reference_decode(e.bytes);
				if (int64_t(reference.size()) != e.frames || !write_reference(path + ".ref", reference)) {
					std::fprintf(stderr, "corvane_engine_fixtures: no reference decode of %s\n", e.name.c_str());
					return 1;
				}
			}
			char line[512];
			std::snprintf(line, sizeof(line),
					"\t\"%s\": {\"format\": \"%s\", \"channels\": %d, \"rate\": %d, \"bits\": %d, \"frames\": %lld, "
					"\"loop_start\": %lld, \"loop_end\": %lld}%s\n",
					e.name.c_str(), e.format.c_str(), e.channels, e.rate, e.bits, (long long)e.frames, (long long)e.loop_start,
					(long long)e.loop_end, i + 1 < entries.size() ? "," : "");
			manifest += line;
		}
		manifest += "}\n";
		if (!write_fixture_file(dir + "/fixtures.json", std::vector<uint8_t>(manifest.begin(), manifest.end()))) {
			std::fprintf(stderr, "corvane_engine_fixtures: cannot write %s/fixtures.json\n", dir.c_str());
			return 1;
		}
	} catch (const std::exception &e) {
		std::fprintf(stderr, "corvane_engine_fixtures: %s\n", e.what());
		return 1;
	}
	return 0;
}
