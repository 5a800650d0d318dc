// corvane_info [--library PATH] [FILE.opus]
//
// Loads the built library through the engine stand-in, gives the bytes of an Ogg Opus file (or,
// without FILE, of a generated two-second stereo sample) to an AudioStreamOggOpus and prints what
// the resource reports. Exits 0 when the resource is valid, 1 when it is not, 2 when the library
// could not be loaded or the file not read.
#include "support/opus_fixture.h"

#include <corvane_host/engine.h>
#include <corvane_host/object.h>
#include <corvane_host/output.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace corvane_host;

static void print_captured() {
	for (const std::string &line : output::take_printerr()) {
		fprintf(stderr, "%s\n", line.c_str());
	}
	for (const ErrorRecord &e : output::extension_errors()) {
		fprintf(stderr, "ERROR: %s\n", (e.message.empty() ? e.description : e.message).c_str());
	}
	for (const std::string &e : output::engine_errors()) {
		fprintf(stderr, "ERROR: %s\n", e.c_str());
	}
	output::clear_all();
}

int main(int p_argc, char **p_argv) {
	std::string library = CORVANE_LIBRARY_PATH;
	std::string file;
	for (int i = 1; i < p_argc; i++) {
		const std::string arg = p_argv[i];
		if (arg == "--library" && i + 1 < p_argc) {
			library = p_argv[++i];
		} else if (arg == "-h" || arg == "--help") {
			printf("usage: corvane_info [--library PATH] [FILE.opus]\n");
			return 0;
		} else {
			file = arg;
		}
	}

	std::vector<uint8_t> bytes;
	std::string source;
	if (file.empty()) {
		OpusFixtureOptions options;
		options.channels = 2;
		options.samples = 96000;
		bytes = make_opus_fixture(options);
		source = "generated: 2 s of a 440 Hz sine, stereo, 48000 Hz";
	} else {
		std::ifstream in(file, std::ios::binary);
		if (!in) {
			fprintf(stderr, "corvane_info: cannot read %s\n", file.c_str());
			return 2;
		}
		bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		source = file;
	}

	int status = 2;
	{
		Engine engine;
		if (!start(engine, library)) {
			print_captured();
			fprintf(stderr, "corvane_info: the engine could not load %s\n", library.c_str());
			return 2;
		}
		Object stream = Object::create("AudioStreamOggOpus");
		if (!stream) {
			print_captured();
			fprintf(stderr, "corvane_info: the library registered no AudioStreamOggOpus\n");
			return 2;
		}
		stream.call("set_data", bytes);
		print_captured();

		const bool valid = stream.call("is_valid").as_bool();
		printf("library:     %s\n", library.c_str());
		printf("source:      %s\n", source.c_str());
		printf("class:       %s\n", stream.get_class().c_str());
		printf("stream name: %s\n", stream.call_virtual("_get_stream_name").as_string().c_str());
		printf("bytes:       %zu\n", bytes.size());
		printf("length:      %s s\n", stream.call_virtual("_get_length").stringify().c_str());
		printf("channels:    %lld\n", (long long)stream.call("get_channel_count").as_int());
		printf("valid:       %s\n", valid ? "true" : "false");
		status = valid ? 0 : 1;
	}
	print_captured();
	return status;
}
