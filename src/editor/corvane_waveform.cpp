/*
 * Turns a FLAC or Ogg Opus stream into a bounded table of peaks on a worker thread and cuts that
 * table into columns for drawing. start() takes the stream's bytes, sizes the bins and launches
 * run(), whose decoder hands its frames to add_frames(), which closes a bin whenever it is full.
 * The table is shared without a lock: a closed bin is published by a release store of bins_done,
 * and get_columns() reads only the bins below the count it loaded with acquire. An object serves
 * one stream, and cancel(), which the destructor also calls, ends the thread.
 */
#include "corvane_waveform.h"

#include "flac/audio_stream_flac.h"
#include "flac/flac_memory_reader.h"
#include "flac/flac_stereo.h"
#include "ogg_opus/audio_stream_ogg_opus.h"
#include "ogg_opus/opus_codec.h"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cmath>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace godot {

namespace {

int8_t peak_byte(float p_value) {
	return static_cast<int8_t>(std::lround(std::clamp(p_value, -1.0f, 1.0f) * 127.0f));
}

// What the libFLAC callbacks work on: the waveform to feed and a scratch block reused from frame
// to frame.
struct FLACPeaks {
	CorvaneWaveform *waveform;
	std::vector<AudioFrame> block;
};

FLAC__StreamDecoderWriteStatus peaks_write(const FLAC__StreamDecoder *, const FLAC__Frame *p_frame, const FLAC__int32 *const p_buffer[], void *p_data) {
	FLACPeaks *peaks = FLACMemoryReader::client_of<FLACPeaks>(p_data);
	// Aborting here keeps the bins closed so far; decode_flac() sees the aborted state and leaves
	// its loop.
	if (!flac_block_is_convertible(p_frame)) {
		return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
	}
	peaks->block.resize(p_frame->header.blocksize);
	flac_block_to_stereo(p_frame, p_buffer, peaks->block.data());
	const bool more = peaks->waveform->add_frames(peaks->block.data(), static_cast<int64_t>(peaks->block.size()));
	return more ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

void peaks_metadata(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *, void *) {
}

// Damage ends the peaks where libFLAC gives up, as it ends a playback; the stream said so already.
void peaks_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *) {
}

// The editor's frames come first: with a core to spare the decode takes it, on a busy one it gets
// a tenth of it beside the main thread. (Linux sets a thread's nice value by its id; macOS keeps
// the default.)
void lower_thread_priority() {
#if defined(_WIN32)
	SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
#elif defined(__linux__)
	setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

} // namespace

bool CorvaneWaveform::start(const Ref<Resource> &p_stream) {
	// Also keeps a cancel() on another thread off the worker while it is being started.
	std::lock_guard<std::mutex> lock(join_mutex);
	// A start() refused for its stream launches no thread and leaves finished false, so the object
	// can be tried again with another stream.
	if (worker.joinable() || finished) {
		ERR_PRINT("CorvaneWaveform: start() a second time; make a new one for another stream");
		return false;
	}
	double length = 0.0;
	// The cast of a null stream gives null as well, so no stream at all ends in the last branch.
	if (const AudioStreamFLAC *stream = dynamic_cast<const AudioStreamFLAC *>(p_stream.ptr())) {
		if (!stream->is_valid()) {
			return false;
		}
		flac = true;
		// Holding the array keeps the bytes alive for the thread, even when the stream is given
		// other data or freed meanwhile.
		data = stream->get_data();
		sample_rate = stream->get_sample_rate();
		length = stream->_get_length();
	} else if (const AudioStreamOggOpus *stream = dynamic_cast<const AudioStreamOggOpus *>(p_stream.ptr())) {
		if (!stream->is_valid()) {
			return false;
		}
		flac = false;
		data = stream->get_data();
		sample_rate = static_cast<int32_t>(OPUS_RATE);
		length = stream->_get_length();
	} else {
		return false;
	}
	// A FLAC file may leave its length unknown: there is nothing to lay the bins over.
	total_frames = static_cast<int64_t>(std::llround(length * sample_rate));
	if (total_frames <= 0) {
		return false;
	}
	// Rounded up, so the count never passes MAX_BINS: 10,000,000 frames give 153 frames a bin and
	// 65,360 bins, the last one only partly filled.
	frames_per_bin = std::max<int64_t>(1, (total_frames + MAX_BINS - 1) / MAX_BINS);
	// The table gets its full size before the thread starts and is not resized while it runs, so
	// both threads can use its address and size without a lock.
	bins.assign(static_cast<size_t>((total_frames + frames_per_bin - 1) / frames_per_bin) * 4, 0);
	// Comes last, since the thread reads the fields set above without taking the lock.
	return worker.start<CorvaneWaveform, &CorvaneWaveform::run>(this);
}

void CorvaneWaveform::run() {
	lower_thread_priority();
	if (flac) {
		decode_flac();
	} else {
		decode_ogg_opus();
	}
	// A header may claim more audio than the data holds: the last bin is what there was.
	if (in_bin > 0 && !cancelled) {
		// Stays inside the table: add_frames() takes no frame once all bins are closed, so an open
		// bin means there is still room for it.
		close_bin();
	}
	// Set on every way out, a failed or cancelled decode included; is_done() tells a cancelled one
	// apart.
	finished = true;
}

void CorvaneWaveform::decode_flac() {
	FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
	if (!decoder) {
		return;
	}
	FLACPeaks peaks = { this, {} };
	FLACMemoryReader reader;
	const bool opened = reader.init(decoder, data.ptr(), static_cast<uint64_t>(data.size()), peaks_write, peaks_metadata, peaks_error, &peaks) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
			FLAC__stream_decoder_process_until_end_of_metadata(decoder);
	// The state is checked as well as the result, since process_single() goes on reporting success
	// after an abort and the loop would never end.
	while (opened && FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM &&
			FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_ABORTED &&
			FLAC__stream_decoder_process_single(decoder)) {
	}
	// The decoder still points at the reader and the peaks, so it goes before they leave scope.
	FLAC__stream_decoder_finish(decoder);
	FLAC__stream_decoder_delete(decoder);
}

void CorvaneWaveform::decode_ogg_opus() {
	int error = 0;
	OggOpusFile *decoder = opus_codec().open_memory(data.ptr(), static_cast<size_t>(data.size()), &error);
	if (!decoder) {
		return;
	}
	// 120 ms, opusfile's largest packet.
	static constexpr int FRAMES = 5760;
	std::vector<float> samples(FRAMES * 2);
	std::vector<AudioFrame> frames(FRAMES);
	for (;;) {
		// The room is given in floats, but the result counts frames of two floats: at most 5760
		// for the 11,520 asked for.
		const int got = opus_codec().read_float_stereo(decoder, samples.data(), FRAMES * 2);
		// A hole in the data (OP_HOLE) is skipped, as a playback skips it.
		if (got == OP_HOLE) {
			continue;
		}
		// 0 is the end of the stream, below 0 an error; both keep the bins done so far.
		if (got <= 0) {
			break;
		}
		for (int i = 0; i < got; i++) {
			frames[i] = { samples[2 * i], samples[2 * i + 1] };
		}
		if (!add_frames(frames.data(), got)) {
			break;
		}
	}
	opus_codec().free(decoder);
}

// A decoder's block need not end where a bin does, so the running bin carries over from call to
// call. A call that exactly fills the last bin still returns true; the next one is refused at its
// first frame.
bool CorvaneWaveform::add_frames(const AudioFrame *p_frames, int64_t p_count) {
	const int64_t bin_count = static_cast<int64_t>(bins.size() / 4);
	for (int64_t i = 0; i < p_count; i++) {
		// Checked for each frame, as the data may hold more audio than the length the bins were
		// sized for. Relaxed is enough on the thread that writes the count.
		if (bins_done.load(std::memory_order_relaxed) >= bin_count) {
			return false;
		}
		const AudioFrame &frame = p_frames[i];
		// The first frame sets both extremes, so nothing of the bin before leaks into this one.
		if (in_bin == 0) {
			low[0] = high[0] = frame.left;
			low[1] = high[1] = frame.right;
		} else {
			low[0] = std::min(low[0], frame.left);
			high[0] = std::max(high[0], frame.left);
			low[1] = std::min(low[1], frame.right);
			high[1] = std::max(high[1], frame.right);
		}
		if (++in_bin == frames_per_bin) {
			close_bin();
		}
	}
	return !cancelled.load(std::memory_order_relaxed);
}

void CorvaneWaveform::close_bin() {
	const int64_t bin = bins_done.load(std::memory_order_relaxed);
	int8_t *out = bins.data() + bin * 4;
	out[0] = peak_byte(low[0]);
	out[1] = peak_byte(high[0]);
	out[2] = peak_byte(low[1]);
	out[3] = peak_byte(high[1]);
	in_bin = 0;
	// Stored after the four bytes: whoever loads the new count with acquire also sees the bytes
	// below it.
	bins_done.store(bin + 1, std::memory_order_release);
}

void CorvaneWaveform::cancel() {
	// Set before the lock, so the decode is already winding down while this call waits. The decode
	// itself never takes join_mutex, so joining under the lock cannot deadlock with it.
	cancelled = true;
	std::lock_guard<std::mutex> lock(join_mutex);
	// The thread cannot wait for itself (EDEADLK): it stops at its next frames, and whoever frees
	// the waveform joins it.
	if (worker.joinable() && !worker.is_current()) {
		worker.join();
	}
}

// True also after a decode that broke off early on damaged data.
bool CorvaneWaveform::is_done() const {
	return finished && !cancelled;
}

bool CorvaneWaveform::is_cancelled() const {
	return cancelled;
}

double CorvaneWaveform::get_progress() const {
	const int64_t bin_count = get_bin_count();
	// Asked before the bins are counted, as a decode may end with fewer bins than the length
	// promised.
	if (finished) {
		return 1.0;
	}
	return bin_count > 0 ? static_cast<double>(bins_done.load(std::memory_order_acquire)) / static_cast<double>(bin_count) : 0.0;
}

int64_t CorvaneWaveform::get_bin_count() const {
	return static_cast<int64_t>(bins.size() / 4);
}

int64_t CorvaneWaveform::get_frames_per_bin() const {
	return frames_per_bin;
}

int32_t CorvaneWaveform::get_sample_rate() const {
	return sample_rate;
}

// Maps each column to a half-open range of bins. With 44,100 Hz, 100 frames a bin and 100 columns
// over 0 to 1 s, a column spans 4.41 bins: the first takes bins 0 to 3, the second 4 to 7, the
// third 8 to 12.
PackedByteArray CorvaneWaveform::get_columns(int32_t p_columns, double p_from, double p_to) const {
	PackedByteArray columns;
	// The rate is 0 until start() has accepted a stream, so there is nothing to map yet.
	if (p_columns <= 0 || sample_rate <= 0) {
		return columns;
	}
	columns.resize(static_cast<int64_t>(p_columns) * 4);
	int8_t *out = reinterpret_cast<int8_t *>(columns.ptrw());
	const int64_t done = bins_done.load(std::memory_order_acquire);
	const double from_bin = p_from * sample_rate / static_cast<double>(frames_per_bin);
	const double bins_a_column = (p_to - p_from) * sample_rate / static_cast<double>(frames_per_bin) / p_columns;
	for (int32_t c = 0; c < p_columns; c++) {
		const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(from_bin + c * bins_a_column)));
		// Every column takes one bin at least, so that a column narrower than a bin still shows it.
		const int64_t last = std::max<int64_t>(first + 1, static_cast<int64_t>(std::floor(from_bin + (c + 1) * bins_a_column)));
		int8_t *column = out + c * 4;
		// The mark of an empty column, which stays when the loop below finds no finished bin.
		column[0] = column[2] = 1;
		column[1] = column[3] = -1;
		for (int64_t b = first; b < std::min(last, done); b++) {
			const int8_t *bin = bins.data() + b * 4;
			// The first bin replaces the mark instead of joining it: a bin whose minimum is 20
			// would otherwise come out as 1.
			const bool first_bin = b == first;
			column[0] = first_bin ? bin[0] : std::min(column[0], bin[0]);
			column[1] = first_bin ? bin[1] : std::max(column[1], bin[1]);
			column[2] = first_bin ? bin[2] : std::min(column[2], bin[2]);
			column[3] = first_bin ? bin[3] : std::max(column[3], bin[3]);
		}
	}
	return columns;
}

// The thread works on this object's members, so it must be joined before they go.
CorvaneWaveform::~CorvaneWaveform() {
	cancel();
}

// add_frames() is not bound: it belongs to the decode thread.
void CorvaneWaveform::_bind_methods() {
	ClassDB::bind_method(D_METHOD("start", "stream"), &CorvaneWaveform::start);
	ClassDB::bind_method(D_METHOD("cancel"), &CorvaneWaveform::cancel);
	ClassDB::bind_method(D_METHOD("is_done"), &CorvaneWaveform::is_done);
	ClassDB::bind_method(D_METHOD("is_cancelled"), &CorvaneWaveform::is_cancelled);
	ClassDB::bind_method(D_METHOD("get_progress"), &CorvaneWaveform::get_progress);
	ClassDB::bind_method(D_METHOD("get_bin_count"), &CorvaneWaveform::get_bin_count);
	ClassDB::bind_method(D_METHOD("get_frames_per_bin"), &CorvaneWaveform::get_frames_per_bin);
	ClassDB::bind_method(D_METHOD("get_sample_rate"), &CorvaneWaveform::get_sample_rate);
	ClassDB::bind_method(D_METHOD("get_columns", "columns", "from", "to"), &CorvaneWaveform::get_columns);
}

} // namespace godot
