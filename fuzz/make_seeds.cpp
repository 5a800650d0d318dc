// Writes the seed corpora of the fuzz targets from the test fixture builders: small files of
// each format, each under a few control programs that reach the awkward paths early.
//
//   corvane_fuzz_seeds DIRECTORY   makes DIRECTORY/{ogg_opus_stream,flac_stream,loader}/
#include "flac_fixture.h"
#include "fuzz_driver.h"
#include "opus_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace fuzz_driver;

namespace {

// Holds either an audio file or a control program; the name becomes part of the seed's file name.
struct NamedFile {
	std::string name;
	std::vector<uint8_t> bytes;
};

// The file with a stretch of its audio overwritten, past the headers: lost sync, bad frames.
NamedFile damaged(NamedFile p_file) {
	// Starts at the middle and changes at most 64 bytes: a file of 1000 bytes is altered from 500
	// to 563, one of 100 bytes from 50 to its end. The XOR with a nonzero value guarantees that
	// each byte touched really changes, and the length stays the same.
	const size_t from = p_file.bytes.size() / 2;
	for (size_t i = from; i < from + 64 && i < p_file.bytes.size(); i++) {
		p_file.bytes[i] ^= 0xa5;
	}
	p_file.name = "damaged_" + p_file.name;
	return p_file;
}

std::vector<NamedFile> opus_files() {
	// Takes the options by value, so adding comments leaves the caller's copy as it was.
	auto tagged = [](OpusFixtureOptions p_options, std::vector<std::string> p_comments) {
		p_options.comments = std::move(p_comments);
		return p_options;
	};
	auto opus = [](int p_channels, int64_t p_samples) {
		OpusFixtureOptions options;
		options.channels = p_channels;
		options.samples = p_samples;
		options.bitrate = 16000;
		return options;
	};
	// Built once because it is used twice, intact and damaged, which gives a pair of seeds that
	// differ only in the overwritten bytes.
	const NamedFile stereo = { "stereo", make_opus_fixture(opus(2, 9600)) };
	return {
		{ "mono", make_opus_fixture(opus(1, 4800)) },
		stereo,
		damaged(stereo),
		{ "surround", make_opus_fixture(opus(3, 2400)) },
		{ "one_sample", make_opus_fixture(opus(1, 1)) },
		{ "chained", make_chained_opus_fixture({ opus(1, 2400), opus(2, 2400) }) },
		{ "loop_tags", make_opus_fixture(tagged(opus(2, 9600), { "LOOPSTART=2400", "LOOPEND=7200" })) },
		{ "loop_tag_times", make_opus_fixture(tagged(opus(1, 4800), { "LoopStart=00:00.01", "LoopLength=0:0:0.05" })) },
		{ "loop_tags_refused", make_opus_fixture(tagged(opus(1, 4800), { "LOOPSTART=4800", "LOOPEND=-1" })) },
	};
}

// Block sizes and lengths are chosen against each other. In stereo16, 2000 frames make three
// blocks of 512 and a rest of 464; one_block has exactly 192 frames for a block of 192; one_sample
// has a single frame. The loop in loop_tags runs from 500 for 1000 frames and so ends at 1500,
// inside the 2000. In loop_tags_no_total, loopend is 699, the index of the last of 700 frames,
// while the stream info gives no total to check it against.
std::vector<NamedFile> flac_files() {
	// With p_total false, the stream info is written without the number of samples.
	auto flac = [](const std::string &p_name, unsigned p_bits, unsigned p_channels, unsigned p_blocksize,
						size_t p_frames, bool p_total = true, std::vector<std::string> p_comments = {}) {
		FlacFixtureOptions options;
		options.bits_per_sample = p_bits;
		options.channels = p_channels;
		options.blocksize = p_blocksize;
		options.total_samples_in_streaminfo = p_total;
		options.comments = std::move(p_comments);
		return NamedFile{ p_name, make_flac_fixture(options, flac_test_signal(options, p_frames)).bytes };
	};
	return {
		flac("stereo16", 16, 2, 512, 2000),
		damaged(flac("stereo16", 16, 2, 512, 2000)),
		flac("mono24", 24, 1, 256, 1000),
		flac("six8", 8, 6, 192, 300),
		flac("no_total", 16, 2, 256, 700, false),
		flac("one_sample", 16, 1, 192, 1),
		flac("one_block", 16, 2, 192, 192),
		flac("loop_tags", 16, 2, 256, 2000, true, { "LOOPSTART=500", "LOOPLENGTH=1000" }),
		flac("loop_tags_no_total", 16, 2, 256, 700, false, { "loopstart=0:00.001", "loopend=699" }),
		flac("loop_tags_refused", 16, 1, 192, 300, true, { "LOOPSTART=abc", "LOOPEND=00:00:00:01" }),
	};
}

// Each program is a flat list of bytes: an operation followed by its operands. OP_MIX is followed
// by two bytes; OP_STOP, OP_NEW_PLAYBACK, OP_QUERY and OP_APPLY_LOOP_TAGS by none; the other
// operations used here by one. Nothing separates the entries, so a byte added or dropped shifts
// the meaning of those after it. If an operation gains or loses an operand in the driver, these
// lists must change with it. The empty program covers a file with no control bytes at all.
std::vector<NamedFile> programs() {
	return {
		{ "plain", {} },
		{ "loop_end", { OP_SET_LOOP, 1, OP_SET_LOOP_OFFSET, 0xf9, OP_MIX, 0x00, 0x10, OP_SET_LOOP_OFFSET, 0xfa, OP_MIX, 0x00, 0x10, OP_SET_LOOP_OFFSET, 0xf8, OP_MIX, 0x00, 0x10 } },
		{ "seek_each", { OP_SEEK, 100, OP_MIX, 0x40, 0x00, OP_SEEK, 0xff, OP_MIX, 0x40, 0x00, OP_SEEK, 0xfe, OP_MIX, 0x40, 0x00, OP_SEEK, 0x00, OP_MIX, 0x40, 0x00, OP_SEEK, 0xfa, OP_MIX, 0x40, 0x00 } },
		{ "restart", { OP_MIX, 0x00, 0x04, OP_STOP, OP_START, 50, OP_SET_DATA, 2, OP_SEEK, 0xfa, OP_NEW_PLAYBACK, OP_QUERY, OP_SET_DATA, 0, OP_START, 0, OP_MIX, 0x00, 0x08 } },
		{ "beat_loops", { OP_SET_LOOP, 1, OP_SET_BPM, 16, OP_SET_BEAT_COUNT, 1, OP_MIX, 0x00, 0x10, OP_SET_LOOP_OFFSET, 50, OP_MIX, 0x00, 0x10, OP_SET_BPM, 0xfe, OP_MIX, 0x00, 0x04, OP_SET_BPM, 0xff, OP_SET_BEAT_COUNT, 0xff, OP_MIX, 0x00, 0x10, OP_SET_BPM, 1, OP_START, 0, OP_MIX, 0x00, 0x10 } },
		{ "loop_end_point", { OP_SET_LOOP, 1, OP_SET_LOOP_OFFSET, 20, OP_SET_LOOP_END, 60, OP_MIX, 0x00, 0x10, OP_SET_LOOP_END, 20, OP_MIX, 0x00, 0x10, OP_SET_LOOP_END, 0xf9, OP_SET_BPM, 16, OP_SET_BEAT_COUNT, 1, OP_MIX, 0x00, 0x10, OP_SET_LOOP_END, 0xff, OP_SEEK, 0xfa, OP_MIX, 0x00, 0x08 } },
		{ "loop_tags", { OP_APPLY_LOOP_TAGS, OP_MIX, 0x00, 0x10, OP_SET_DATA, 2, OP_APPLY_LOOP_TAGS, OP_NEW_PLAYBACK, OP_START, 0, OP_MIX, 0x00, 0x10, OP_SET_DATA, 0, OP_APPLY_LOOP_TAGS, OP_SET_LOOP_END, 0xfb, OP_MIX, 0x00, 0x10 } },
		{ "odd_sizes", { OP_MIX, 0x00, 0x00, OP_MIX, 0xff, 0xff, OP_MIX, 0x01, 0x00, OP_QUERY, OP_SET_LOOP, 1, OP_SET_LOOP_OFFSET, 0xff, OP_MIX, 0x00, 0x40 } },
		// Decompressed On Load: set before the data, after it, and changed under a playing playback.
		{ "decompressed", { OP_SET_LOAD_MODE, 3, OP_NEW_PLAYBACK, OP_START, 0, OP_MIX, 0x00, 0x10, OP_SEEK, 100, OP_MIX, 0x00, 0x10, OP_SET_LOOP, 1, OP_SEEK, 0xf9, OP_MIX, 0x00, 0x10 } },
		{ "mode_while_playing", { OP_MIX, 0x00, 0x04, OP_SET_LOAD_MODE, 1, OP_MIX, 0x00, 0x04, OP_NEW_PLAYBACK, OP_START, 50, OP_MIX, 0x00, 0x04, OP_SET_LOAD_MODE, 0, OP_MIX, 0x00, 0x04, OP_SET_LOAD_MODE, 1, OP_SET_DATA, 2, OP_NEW_PLAYBACK, OP_START, 0, OP_SET_LOAD_MODE, 2, OP_MIX, 0x00, 0x10 } },
		{ "decompressed_loops", { OP_SET_LOAD_MODE, 1, OP_NEW_PLAYBACK, OP_START, 0, OP_SET_LOOP, 1, OP_SET_LOOP_OFFSET, 20, OP_SET_LOOP_END, 60, OP_MIX, 0x00, 0x20, OP_SET_BPM, 16, OP_SET_BEAT_COUNT, 1, OP_MIX, 0x00, 0x10, OP_APPLY_LOOP_TAGS, OP_MIX, 0x00, 0x10 } },
	};
}

// Replaces a file of the same name. A failed open leaves the stream in its failed state, so the
// write does nothing and false is returned.
bool write(const std::filesystem::path &p_path, const std::vector<uint8_t> &p_bytes) {
	std::ofstream out(p_path, std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char *>(p_bytes.data()), static_cast<std::streamsize>(p_bytes.size()));
	return static_cast<bool>(out);
}

} // namespace

// Exits with 2 for wrong usage, 1 if a seed could not be written and 0 otherwise.
int main(int p_argc, char **p_argv) {
	if (p_argc != 2) {
		std::fprintf(stderr, "usage: %s DIRECTORY\n", p_argv[0]);
		return 2;
	}
	const std::filesystem::path root = p_argv[1];
	// The loops below hold pointers to these two lists, so they must outlive them.
	const std::vector<NamedFile> opus = opus_files();
	const std::vector<NamedFile> flac = flac_files();
	bool ok = true;
	// Crosses each audio file with each program: 9 Opus files and 11 programs give 99 seeds, 10
	// FLAC files give 110. The first of the pair is the directory name, which must match the one
	// the fuzz target is run on.
	for (const auto &[kind, files] : { std::make_pair("ogg_opus_stream", &opus), std::make_pair("flac_stream", &flac) }) {
		std::filesystem::create_directories(root / kind);
		for (const NamedFile &file : *files) {
			for (const NamedFile &program : programs()) {
				// The write stands left of &&, so it still runs after an earlier failure and the
				// remaining seeds are attempted. File names join both parts, as in
				// damaged_stereo-loop_end.
				ok = write(root / kind / (file.name + "-" + program.name), make_stream_input(program.bytes, file.bytes)) && ok;
			}
		}
	}
	std::filesystem::create_directories(root / "loader");
	const std::vector<std::string> extensions = loader_extensions();
	// The input carries the extension's index, while the text appears only in the seed's name.
	// Reordering the list therefore changes what existing seeds mean. Each extension gets the
	// files of both formats, so content also arrives under a name that does not fit it. Control
	// programs play no part here.
	for (uint8_t extension = 0; extension < extensions.size(); extension++) {
		for (const auto *files : { &opus, &flac }) {
			for (const NamedFile &file : *files) {
				ok = write(root / "loader" / (extensions[extension] + "-" + file.name), make_loader_input(extension, file.bytes)) && ok;
			}
		}
	}
	if (!ok) {
		std::fprintf(stderr, "%s: cannot write seeds under %s\n", p_argv[0], root.c_str());
		return 1;
	}
	return 0;
}
