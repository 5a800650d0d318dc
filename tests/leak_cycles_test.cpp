// Ten thousand create-and-free cycles of every class, each object put to use (streams given
// data, playbacks played, loaders loading), and the module brought up and torn down again and
// again: the heap in use afterwards is what it was before. Under AddressSanitizer the heap is
// its allocator's, and LeakSanitizer looks for unreachable blocks while the library is still
// mapped, so its report can name the library's frames.

#include "support/flac_fixture.h"
#include "support/opus_fixture.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif

#ifdef CORVANE_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __lsan_do_recoverable_leak_check();
#endif

using namespace corvane_host;

namespace {

constexpr int kCycles = 10000;
constexpr int kLives = 100;

// The heap in use, once the lines the stand-in captured (and their storage) are gone.
size_t heap_in_use() {
	output::take_printerr();
	output::clear_all();
#ifdef CORVANE_ASAN
	return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
	// The C runtime's heap, which the library allocates from too, block by block.
	size_t used = 0;
	_HEAPINFO entry = {};
	while (_heapwalk(&entry) == _HEAPOK) {
		if (entry._useflag == _USEDENTRY) {
			used += entry._size;
		}
	}
	return used;
#elif __GLIBC__ == 2 && __GLIBC_MINOR__ < 33
	// mallinfo2 came with glibc 2.33; the ARM64 suite is built against 2.31.
	return static_cast<unsigned>(mallinfo().uordblks);
#else
	return mallinfo2().uordblks;
#endif
}

// Bytes the heap in use grew by since p_before (0 when it shrank).
int64_t grown(size_t p_before) {
	const size_t now = heap_in_use();
	return now > p_before ? static_cast<int64_t>(now - p_before) : 0;
}

// Leaks LeakSanitizer finds now; 0 without it.
int unreachable_blocks() {
#ifdef CORVANE_ASAN
	return __lsan_do_recoverable_leak_check();
#else
	return 0;
#endif
}

std::vector<uint8_t> opus_file() {
	OpusFixtureOptions options;
	options.channels = 2;
	options.samples = 4800;
	return make_opus_fixture(options);
}

std::vector<uint8_t> flac_file() {
	FlacFixtureOptions options;
	options.blocksize = 1024;
	return make_flac_fixture(options, flac_test_signal(options, 4410)).bytes;
}

// A file for the loaders, removed when the last cycle that reads it goes.
struct TempFile {
	std::string path;
	TempFile(const std::string &p_name, const std::vector<uint8_t> &p_bytes) :
			path((std::filesystem::temp_directory_path() / ("corvane-leak-" + std::to_string(getpid()) + "-" + p_name)).string()) {
		EXPECT_TRUE(write_fixture_file(path, p_bytes));
	}
	~TempFile() { std::filesystem::remove(path); }
};

struct Cycle {
	std::string name;
	// Makes what the cycles share (a stream to play, a file to load) and returns one cycle.
	std::function<std::function<void()>()> prepare;
};

void PrintTo(const Cycle &p_cycle, std::ostream *p_os) {
	*p_os << p_cycle.name;
}

std::function<void()> stream_cycle(const std::string &p_class, std::vector<uint8_t> p_file) {
	return [p_class, p_file] {
		Object stream = Object::create(p_class);
		stream.call("set_data", p_file);
		stream.call("set_loop", true);
		stream.call("set_loop_offset", 0.01);
	};
}

std::function<void()> playback_cycle(const std::string &p_class, std::vector<uint8_t> p_file) {
	Object stream = Object::create(p_class);
	stream.call("set_data", p_file);
	stream.call("set_loop", true);
	return [stream] {
		std::vector<AudioFrame> frames(512);
		Object playback = stream.call_virtual("_instantiate_playback").as_object();
		playback.call_virtual("_start", 0.05);
		playback.call_virtual("_mix_resampled", Value::pointer(frames.data()), 512);
		playback.call_virtual("_seek", 0.0);
		playback.call_virtual("_mix_resampled", Value::pointer(frames.data()), 512);
		playback.call_virtual("_stop");
	};
}

std::function<void()> bare_cycle(const std::string &p_class) {
	return [p_class] {
		Object object = Object::create(p_class);
		object.call_virtual("_get_stream_sampling_rate");
	};
}

std::function<void()> loader_cycle(const std::string &p_class, const std::string &p_name, const std::vector<uint8_t> &p_bytes) {
	auto file = std::make_shared<TempFile>(p_name, p_bytes);
	return [p_class, file] {
		Object loader = Object::create(p_class);
		Value loaded = loader.call_virtual("_load", file->path, std::string(), false, 1);
		EXPECT_FALSE(loaded.is_nil());
	};
}

std::vector<Cycle> cycles() {
	return {
		{ "AudioStreamOggOpus", [] { return stream_cycle("AudioStreamOggOpus", opus_file()); } },
		{ "AudioStreamOggOpusRejectingData", [] { return stream_cycle("AudioStreamOggOpus", std::vector<uint8_t>(300, 7)); } },
		{ "AudioStreamPlaybackOggOpus", [] { return playback_cycle("AudioStreamOggOpus", opus_file()); } },
		{ "AudioStreamPlaybackOggOpusByName", [] { return bare_cycle("AudioStreamPlaybackOggOpus"); } },
		{ "ResourceFormatLoaderOggOpus", [] { return loader_cycle("ResourceFormatLoaderOggOpus", "a.opus", opus_file()); } },
		{ "AudioStreamFLAC", [] { return stream_cycle("AudioStreamFLAC", flac_file()); } },
		{ "AudioStreamFLACRejectingData", [] { return stream_cycle("AudioStreamFLAC", std::vector<uint8_t>(300, 7)); } },
		{ "AudioStreamPlaybackFLAC", [] { return playback_cycle("AudioStreamFLAC", flac_file()); } },
		{ "AudioStreamPlaybackFLACByName", [] { return bare_cycle("AudioStreamPlaybackFLAC"); } },
		{ "ResourceFormatLoaderFLAC", [] { return loader_cycle("ResourceFormatLoaderFLAC", "a.flac", flac_file()); } },
	};
}

class LeakCyclesTest : public EngineTest, public ::testing::WithParamInterface<Cycle> {};

TEST_P(LeakCyclesTest, NothingLeftAfterTenThousand) {
	size_t before = 0;
	{
		std::function<void()> cycle = GetParam().prepare();
		// The first cycles may fill the stand-in's caches (interned names, method lookups).
		for (int i = 0; i < 10; i++) {
			cycle();
		}
		before = heap_in_use();
		for (int i = 0; i < kCycles; i++) {
			cycle();
		}
		// The allocator's own caches move a few bytes either way; a leak of even one byte a
		// cycle would show as kCycles bytes or more.
		EXPECT_LT(grown(before), kCycles);
	}
	EXPECT_EQ(unreachable_blocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, LeakCyclesTest, ::testing::ValuesIn(cycles()),
		[](const ::testing::TestParamInfo<Cycle> &p_info) { return p_info.param.name; });

// The whole life of the module, from dlopen to dlclose, many times over. The C library keeps
// some bookkeeping of its own across loads (atexit lists, TLS slots), so heap totals do not
// settle here; LeakSanitizer tells leaked blocks from that.
TEST(LeakModuleTest, InitialiseAndTerminate) {
#ifndef CORVANE_ASAN
	GTEST_SKIP() << "needs LeakSanitizer (the AddressSanitizer build)";
#endif
	for (int i = 0; i < kLives; i++) {
		Engine engine;
		ASSERT_TRUE(start(engine, library_path()));
		{
			Object stream = Object::create("AudioStreamFLAC");
			stream.call("set_data", std::vector<uint8_t>(10, 1));
			Object playback = stream.call_virtual("_instantiate_playback").as_object();
			Object loader = Object::create("ResourceFormatLoaderOggOpus");
		}
		engine.deinitialize_all();
		output::take_printerr();
		output::clear_all();
		// Still mapped here, so a report can name the library's frames.
		ASSERT_EQ(unreachable_blocks(), 0) << "life " << i;
	}
	// And after the last close, for what only unloading lets go of.
	EXPECT_EQ(unreachable_blocks(), 0);
}

// The stand-in on its own gives back everything an engine took once the engine goes.
TEST(LeakModuleTest, StandInShutdown) {
	auto one_engine = [] {
		Engine engine;
		Object object = Object::create("RefCounted");
		engine.initialize_all();
		engine.deinitialize_all();
	};
	for (int i = 0; i < 5; i++) {
		one_engine();
	}
	const size_t before = heap_in_use();
	for (int i = 0; i < kLives; i++) {
		one_engine();
	}
	EXPECT_LT(grown(before), kLives);
	EXPECT_EQ(unreachable_blocks(), 0);
}

} // namespace
