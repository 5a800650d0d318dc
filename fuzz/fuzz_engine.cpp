/*
 * Keeps one engine alive for the process, supplies a temporary directory and turns a reported
 * failure into an abort. start() has to run before any input is tried.
 */
#include "fuzz_engine.h"

#include <corvane_host/engine.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

namespace fuzz_engine {

namespace {

std::unique_ptr<corvane_host::Engine> engine;

} // namespace

void start() {
	engine = std::make_unique<corvane_host::Engine>();
	if (!corvane_host::start(*engine, CORVANE_LIBRARY_PATH)) {
		std::fprintf(stderr, "fuzz: cannot start the library %s\n", CORVANE_LIBRARY_PATH);
		std::exit(1);
	}
	// Leave the engine up until the process ends; libFuzzer exits without returning.
	std::atexit([] { engine.reset(); });
}

const std::string &scratch_directory() {
	// Removed again when the process ends.
	struct Directory {
		std::string path;
		Directory() {
			// mkdtemp replaces the X characters in place, so this must be a writable array.
			char pattern[] = "/tmp/corvane-fuzz-XXXXXX";
			if (mkdtemp(pattern) == nullptr) {
				std::perror("fuzz: mkdtemp");
				std::exit(1);
			}
			path = pattern;
		}
		~Directory() { std::filesystem::remove_all(path); }
	};
	// Created on the first call and shared by later ones. If that call follows start(), the
	// directory is removed before the engine is reset, since exit work runs in reverse order.
	static const Directory directory;
	return directory.path;
}

void check(const std::string &p_failure) {
	if (!p_failure.empty()) {
		std::fprintf(stderr, "fuzz: %s\n", p_failure.c_str());
		std::abort();
	}
}

} // namespace fuzz_engine
