/*
 * Decodes whole Ogg Opus and FLAC files held in memory by calling the codecs directly, and returns
 * how many frames came out. Each baseline opens its decoder once in the constructor; decode_all
 * then rewinds and runs to the end, so one object can be timed repeatedly. The Opus side pulls
 * samples in a read loop, whereas libFLAC drives the callbacks here, which share a State passed as
 * client data. Failures surface as std::runtime_error.
 */
#include "codec_baselines.h"

#include "ogg_opus/opus_codec.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

struct OpusfileBaseline::State {
	OggOpusFile *file = nullptr;
	std::vector<float> pcm;
};

const char *opus_codec_path() {
	// Selecting first makes the name available even before a baseline has been constructed.
	opus_codec_select();
	return opus_codec().name;
}

OpusfileBaseline::OpusfileBaseline(const std::vector<uint8_t> &p_bytes) :
		state(new State) {
	opus_codec_select();
	int error = 0;
	// The codec gets a pointer into the caller's vector, which must stay alive and unchanged as
	// long as this object.
	state->file = opus_codec().open_memory(p_bytes.data(), p_bytes.size(), &error);
	if (!state->file) {
		// The destructor does not run when a constructor throws, so the state is released here.
		delete state;
		throw std::runtime_error("op_open_memory failed: " + std::to_string(error));
	}
}

OpusfileBaseline::~OpusfileBaseline() {
	opus_codec().free(state->file);
	delete state;
}

int64_t OpusfileBaseline::decode_all(int p_frames_per_read) {
	state->pcm.resize(size_t(p_frames_per_read) * 2);
	if (opus_codec().pcm_seek(state->file, 0) != 0) {
		throw std::runtime_error("op_pcm_seek failed");
	}
	int64_t frames = 0;
	for (;;) {
		// The size argument counts floats but the result counts stereo frames: 4096 frames per
		// read means a buffer of 8192 floats and a result of at most 4096.
		int read = opus_codec().read_float_stereo(state->file, state->pcm.data(), p_frames_per_read * 2);
		if (read == 0) {
			return frames;
		}
		// OP_HOLE reports a gap in the data, not the end, so the loop reads on without adding
		// frames.
		if (read < 0 && read != OP_HOLE) {
			throw std::runtime_error("op_read_float_stereo failed: " + std::to_string(read));
		}
		if (read > 0) {
			frames += read;
		}
	}
}

// Declared in the public part of the class so that the free callback functions below can name it.
struct LibflacBaseline::State {
	State(const std::vector<uint8_t> &p_bytes, Write p_write) :
			bytes(p_bytes), write(p_write) {}

	// A reference, not a copy: the caller's vector must outlive the baseline.
	const std::vector<uint8_t> &bytes;
	Write write;
	FLAC__StreamDecoder *decoder = nullptr;
	uint64_t read_offset = 0;
	int64_t frames = 0;
	int decode_errors = 0;
	struct Frame {
		float left;
		float right;
	};
	std::vector<Frame> frame_buffer;
};

namespace {

using State = LibflacBaseline::State;

State *state_of(void *p_client) {
	return static_cast<State *>(p_client);
}

// r_bytes carries the buffer's capacity in and the count delivered out. With 10000 bytes, offset
// 8192 and room for 8192, it copies 1808; the next call finds 0 left and reports the end of the
// stream.
FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder *, FLAC__byte r_buffer[], size_t *r_bytes, void *p_client) {
	State *state = state_of(p_client);
	// Cannot wrap below zero: seek_cb refuses offsets past the size, and a read advances by no
	// more than what is left.
	size_t left = state->bytes.size() - size_t(state->read_offset);
	size_t n = left < *r_bytes ? left : *r_bytes;
	*r_bytes = n;
	if (n == 0) {
		return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
	}
	std::memcpy(r_buffer, state->bytes.data() + state->read_offset, n);
	state->read_offset += n;
	return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seek_cb(const FLAC__StreamDecoder *, FLAC__uint64 p_offset, void *p_client) {
	State *state = state_of(p_client);
	// An offset equal to the size is accepted; the next read then reports the end.
	if (p_offset > state->bytes.size()) {
		return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
	}
	state->read_offset = p_offset;
	return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tell_cb(const FLAC__StreamDecoder *, FLAC__uint64 *r_offset, void *p_client) {
	*r_offset = state_of(p_client)->read_offset;
	return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus length_cb(const FLAC__StreamDecoder *, FLAC__uint64 *r_length, void *p_client) {
	*r_length = state_of(p_client)->bytes.size();
	return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool eof_cb(const FLAC__StreamDecoder *, void *p_client) {
	State *state = state_of(p_client);
	return state->read_offset >= state->bytes.size();
}

FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder *, const FLAC__Frame *p_frame, const FLAC__int32 *const p_buffer[], void *p_client) {
	State *state = state_of(p_client);
	const uint32_t block = p_frame->header.blocksize;
	// Counted before the mode is checked, so both modes return the same frame total.
	state->frames += block;
	if (state->write == LibflacBaseline::Write::NOTHING) {
		return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
	}
	// Full scale for signed samples: 16 bits give 32768, so -32768 becomes -1.0 and 16384 becomes
	// 0.5.
	const float scale = ldexpf(1.0f, int(p_frame->header.bits_per_sample) - 1);
	const FLAC__int32 *left = p_buffer[0];
	// Mono is written to both sides; channels beyond the second are ignored.
	const FLAC__int32 *right = p_frame->header.channels > 1 ? p_buffer[1] : p_buffer[0];
	// Shrinking keeps the capacity, so the buffer stops allocating once it has met the largest
	// block.
	state->frame_buffer.resize(block);
	for (uint32_t i = 0; i < block; i++) {
		state->frame_buffer[i].left = float(left[i]) / scale;
		state->frame_buffer[i].right = float(right[i]) / scale;
	}
	return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void metadata_cb(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *, void *) {
}

void error_cb(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *p_client) {
	// Only counted here; decode_all turns a nonzero count into an exception.
	state_of(p_client)->decode_errors++;
}

} // namespace

LibflacBaseline::LibflacBaseline(const std::vector<uint8_t> &p_bytes, Write p_write) :
		state(new State(p_bytes, p_write)) {
	state->decoder = FLAC__stream_decoder_new();
	if (!state->decoder) {
		delete state;
		throw std::runtime_error("FLAC__stream_decoder_new failed");
	}
	FLAC__StreamDecoderInitStatus status = FLAC__stream_decoder_init_stream(state->decoder, read_cb, seek_cb,
			tell_cb, length_cb, eof_cb, write_cb, metadata_cb, error_cb, state);
	// Metadata is read only if initialisation succeeded, and reading it here keeps that work out
	// of the first decode_all.
	if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK || !FLAC__stream_decoder_process_until_end_of_metadata(state->decoder)) {
		FLAC__stream_decoder_delete(state->decoder);
		delete state;
		throw std::runtime_error("libFLAC decoder initialisation failed");
	}
}

LibflacBaseline::~LibflacBaseline() {
	FLAC__stream_decoder_finish(state->decoder);
	FLAC__stream_decoder_delete(state->decoder);
	// Deleted last, because the decoder holds this pointer as its client data.
	delete state;
}

int64_t LibflacBaseline::decode_all() {
	// The seek already hands the block it lands in to the write callback.
	state->frames = 0;
	if (!FLAC__stream_decoder_seek_absolute(state->decoder, 0)) {
		throw std::runtime_error("FLAC__stream_decoder_seek_absolute failed");
	}
	// libFLAC can report a damaged frame through error_cb and still return true, so both the
	// result and the count are checked.
	if (!FLAC__stream_decoder_process_until_end_of_stream(state->decoder) || state->decode_errors != 0) {
		throw std::runtime_error("libFLAC could not decode the file cleanly");
	}
	return state->frames;
}
