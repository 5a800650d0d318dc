/*
 * Builds an Ogg Vorbis file in memory from a signal function, then decodes such a file from memory
 * to interleaved stereo floats. The encoder pulls samples chunk by chunk through analysis, bitrate
 * management and Ogg paging, and appends each finished page to one byte vector. The decoder gives
 * libvorbisfile a set of callbacks that treat a byte vector as a seekable file, with State holding
 * the read position, the library's handle and the output buffer. The peer keeps a reference to the
 * bytes, so they must outlive it. Failures in setup, seeking or reading are thrown as
 * std::runtime_error.
 */
#include "vorbis_peer.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

std::vector<uint8_t> make_vorbis_file(int64_t p_frames, int p_bitrate, const std::function<float(int64_t, int)> &p_signal, int p_rate) {
	vorbis_info info;
	vorbis_info_init(&info);
	// The two -1 arguments leave the maximum and minimum rate unset, so only the average is
	// managed.
	if (vorbis_encode_init(&info, 2, p_rate, -1, p_bitrate, -1) != 0) {
		vorbis_info_clear(&info);
		throw std::runtime_error("vorbis_encode_init refused " + std::to_string(p_bitrate) + " bit/s");
	}
	vorbis_comment comment;
	vorbis_comment_init(&comment);
	vorbis_dsp_state dsp;
	vorbis_analysis_init(&dsp, &info);
	vorbis_block block;
	vorbis_block_init(&dsp, &block);
	ogg_stream_state stream;
	ogg_stream_init(&stream, 1);

	std::vector<uint8_t> out;
	const auto append = [&out](const ogg_page &p_page) {
		out.insert(out.end(), p_page.header, p_page.header + p_page.header_len);
		out.insert(out.end(), p_page.body, p_page.body + p_page.body_len);
	};
	ogg_packet header, header_comment, header_code;
	vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
	ogg_stream_packetin(&stream, &header);
	ogg_stream_packetin(&stream, &header_comment);
	ogg_stream_packetin(&stream, &header_code);
	ogg_page page;
	// Flushing, rather than waiting for full pages, ends the header pages here so that audio
	// starts on a fresh page, as Ogg Vorbis requires.
	while (ogg_stream_flush(&stream, &page) != 0) {
		append(page);
	}

	constexpr int64_t CHUNK = 1024;
	bool ended = false;
	for (int64_t start = 0; !ended;) {
		// With 2500 frames the passes take 1024, 1024, 452 and then 0.
		const int64_t frames = p_frames - start < CHUNK ? p_frames - start : CHUNK;
		if (frames > 0) {
			float **buffer = vorbis_analysis_buffer(&dsp, int(frames));
			for (int64_t i = 0; i < frames; i++) {
				buffer[0][i] = p_signal(start + i, 0);
				buffer[1][i] = p_signal(start + i, 1);
			}
			start += frames;
		}
		// Zero frames marks the end of the input.
		vorbis_analysis_wrote(&dsp, int(frames));
		while (vorbis_analysis_blockout(&dsp, &block) == 1) {
			vorbis_analysis(&block, nullptr);
			vorbis_bitrate_addblock(&block);
			ogg_packet packet;
			// Bitrate management may hold a block back, so one block can yield no packet yet.
			while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
				ogg_stream_packetin(&stream, &packet);
				while (ogg_stream_pageout(&stream, &page) != 0) {
					append(page);
					ended = ended || ogg_page_eos(&page);
				}
			}
		}
		// The input is used up but no page has carried the end mark: write out what is left and
		// stop the loop.
		if (frames == 0 && !ended) {
			while (ogg_stream_flush(&stream, &page) != 0) {
				append(page);
			}
			ended = true;
		}
	}
	// The block and the analysis state are cleared before the info they were set up from.
	ogg_stream_clear(&stream);
	vorbis_block_clear(&block);
	vorbis_dsp_clear(&dsp);
	vorbis_comment_clear(&comment);
	vorbis_info_clear(&info);
	return out;
}

struct VorbisPeer::State {
	explicit State(const std::vector<uint8_t> &p_bytes) :
			bytes(p_bytes) {}

	const std::vector<uint8_t> &bytes;
	size_t offset = 0;
	OggVorbis_File file;
	std::vector<float> frames; // interleaved stereo, as AudioFrame
};

namespace {

using State = VorbisPeer::State;

size_t read_cb(void *r_ptr, size_t p_size, size_t p_count, void *p_source) {
	State *state = static_cast<State *>(p_source);
	const size_t left = state->bytes.size() - state->offset;
	// A request past the end is cut short; at the very end it yields 0, which the library takes as
	// end of file.
	size_t n = p_size * p_count < left ? p_size * p_count : left;
	std::memcpy(r_ptr, state->bytes.data() + state->offset, n);
	state->offset += n;
	return p_size ? n / p_size : 0;
}

int seek_cb(void *p_source, ogg_int64_t p_offset, int p_whence) {
	State *state = static_cast<State *>(p_source);
	const int64_t base = p_whence == SEEK_SET ? 0 : p_whence == SEEK_CUR ? int64_t(state->offset)
																		 : int64_t(state->bytes.size());
	const int64_t to = base + p_offset;
	// An offset equal to the size is valid, since seeking to the end is how the library finds the
	// length.
	if (to < 0 || to > int64_t(state->bytes.size())) {
		return -1;
	}
	state->offset = size_t(to);
	return 0;
}

long tell_cb(void *p_source) {
	return long(static_cast<State *>(p_source)->offset);
}

} // namespace

VorbisPeer::VorbisPeer(const std::vector<uint8_t> &p_bytes) :
		state(new State(p_bytes)) {
	// The null entry is the close callback: the bytes belong to the caller, so there is nothing to
	// close.
	const ov_callbacks callbacks = { read_cb, seek_cb, nullptr, tell_cb };
	const int error = ov_open_callbacks(state, &state->file, nullptr, 0, callbacks);
	if (error != 0) {
		// A throwing constructor never reaches the destructor, so the state is freed here.
		delete state;
		throw std::runtime_error("ov_open_callbacks failed: " + std::to_string(error));
	}
}

VorbisPeer::~VorbisPeer() {
	ov_clear(&state->file);
	delete state;
}

int64_t VorbisPeer::decode_all(int p_frames_per_read) {
	if (ov_pcm_seek(&state->file, 0) != 0) {
		throw std::runtime_error("ov_pcm_seek failed");
	}
	state->frames.resize(size_t(p_frames_per_read) * 2);
	const bool stereo = ov_info(&state->file, -1)->channels > 1;
	int64_t total = 0;
	for (;;) {
		float **pcm = nullptr;
		int section = 0;
		const long read = ov_read_float(&state->file, &pcm, p_frames_per_read, &section);
		if (read == 0) {
			return total;
		}
		if (read < 0) {
			throw std::runtime_error("ov_read_float failed: " + std::to_string(read));
		}
		const float *left = pcm[0];
		// A mono file has a single channel pointer, so both sides read it.
		const float *right = stereo ? pcm[1] : pcm[0];
		for (long i = 0; i < read; i++) {
			// Each read overwrites the buffer from its start; only the count accumulates.
			state->frames[size_t(2 * i)] = left[i];
			state->frames[size_t(2 * i + 1)] = right[i];
		}
		total += read;
	}
}
