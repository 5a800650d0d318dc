#pragma once

// libFLAC's stream decoder takes its input through callbacks: these serve it from bytes in memory,
// for the stream's probe and for each playback alike.

#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <cstring>

namespace godot {

struct FLACMemoryReader {
	const uint8_t *bytes = nullptr;
	uint64_t size = 0;
	uint64_t position = 0;
	// What the write, metadata and error callbacks work on.
	void *client = nullptr;

	// Initialises p_decoder to read p_size bytes at p_bytes from their start. The bytes and this
	// reader stay in place until the decoder is finished.
	FLAC__StreamDecoderInitStatus init(FLAC__StreamDecoder *p_decoder, const uint8_t *p_bytes, uint64_t p_size, FLAC__StreamDecoderWriteCallback p_write, FLAC__StreamDecoderMetadataCallback p_metadata, FLAC__StreamDecoderErrorCallback p_error, void *p_client) {
		bytes = p_bytes;
		size = p_size;
		position = 0;
		client = p_client;
		return FLAC__stream_decoder_init_stream(p_decoder, read, seek, tell, length, eof, p_write, p_metadata, p_error, this);
	}

	// The client of a callback's data.
	template <typename T>
	static T *client_of(void *p_data) {
		return static_cast<T *>(static_cast<FLACMemoryReader *>(p_data)->client);
	}

	static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder *, FLAC__byte p_buffer[], size_t *r_bytes, void *p_data) {
		FLACMemoryReader *reader = static_cast<FLACMemoryReader *>(p_data);
		const uint64_t left = reader->size - reader->position;
		const uint64_t to_copy = left < *r_bytes ? left : *r_bytes;
		*r_bytes = static_cast<size_t>(to_copy);
		if (to_copy == 0) {
			return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
		}
		std::memcpy(p_buffer, reader->bytes + reader->position, static_cast<size_t>(to_copy));
		reader->position += to_copy;
		return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
	}

	static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder *, FLAC__uint64 p_offset, void *p_data) {
		FLACMemoryReader *reader = static_cast<FLACMemoryReader *>(p_data);
		if (p_offset > reader->size) {
			return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
		}
		reader->position = p_offset;
		return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
	}

	static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder *, FLAC__uint64 *r_offset, void *p_data) {
		*r_offset = static_cast<FLACMemoryReader *>(p_data)->position;
		return FLAC__STREAM_DECODER_TELL_STATUS_OK;
	}

	static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder *, FLAC__uint64 *r_length, void *p_data) {
		*r_length = static_cast<FLACMemoryReader *>(p_data)->size;
		return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
	}

	static FLAC__bool eof(const FLAC__StreamDecoder *, void *p_data) {
		const FLACMemoryReader *reader = static_cast<FLACMemoryReader *>(p_data);
		return reader->position >= reader->size;
	}
};

} // namespace godot
