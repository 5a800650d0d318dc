#pragma once

#include "common/native_thread.h"

#include <godot_cpp/classes/audio_frame.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace godot {

// The peaks of a stream's waveform for the inspector's preview, decoded on a thread of its own:
// the smallest and largest sample of each channel over each bin of frames, as signed bytes. The
// preview reads the bins done so far while the thread goes on.
class CorvaneWaveform : public RefCounted {
	GDCLASS(CorvaneWaveform, RefCounted)

public:
	// Four bytes a bin (min and max of both sides): 256 KiB at most, whatever the length.
	static constexpr int64_t MAX_BINS = 65536;

private:
	PackedByteArray data;
	bool flac = false;
	int32_t sample_rate = 0;
	int64_t total_frames = 0;
	int64_t frames_per_bin = 1;
	// Written by the thread up to bins_done, read below it by the main thread.
	std::vector<int8_t> bins;
	std::atomic<int64_t> bins_done{ 0 };
	std::atomic<bool> finished{ false };
	std::atomic<bool> cancelled{ false };
	NativeThread worker;
	// One caller joins the thread at a time: two joins at once are undefined (with glibc a
	// system_error, EINVAL or ESRCH, that ends the editor, or a hang).
	std::mutex join_mutex;

	// The running bin as the decode fills it.
	float low[2] = { 0.0f, 0.0f };
	float high[2] = { 0.0f, 0.0f };
	int64_t in_bin = 0;

	void run();
	void decode_flac();
	void decode_ogg_opus();
	void close_bin();

protected:
	static void _bind_methods();

public:
	// Starts on an AudioStreamOggOpus or AudioStreamFLAC with audio; false for anything else.
	bool start(const Ref<Resource> &p_stream);
	// Stops the thread and waits for it; the bins done stay. From any thread, any number of times.
	void cancel();
	bool is_done() const;
	bool is_cancelled() const;
	double get_progress() const;
	int64_t get_bin_count() const;
	int64_t get_frames_per_bin() const;
	int32_t get_sample_rate() const;
	// p_columns columns over p_from..p_to seconds, four signed bytes each (min and max of the left
	// side, then of the right); a column no bin done reaches has its min above its max.
	PackedByteArray get_columns(int32_t p_columns, double p_from, double p_to) const;

	// The decode's frames, in order; false once cancelled or every bin is full: it stops there.
	bool add_frames(const AudioFrame *p_frames, int64_t p_count);

	~CorvaneWaveform();
};

} // namespace godot
