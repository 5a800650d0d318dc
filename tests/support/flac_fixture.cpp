/*
 * Encodes integer samples into FLAC bytes in memory, and can rewrite the result so that its frame
 * headers carry sample numbers. The encoder reaches an EncoderSink through callbacks that write,
 * seek and tell, and the sink fills a FlacFixture with the bytes and the frame offsets. The
 * rewrite cuts the stream at those offsets, patches each header and recalculates both CRCs. The
 * test signal and the float conversion share one scale: full scale is 2 to the power of bits - 1.
 */
#include "flac_fixture.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// The position is kept apart from the size of the bytes because the encoder seeks back to complete
// the metadata, and then overwrites instead of appending. The fixture is borrowed and has to
// outlive the last callback.
struct EncoderSink {
	FlacFixture *fixture = nullptr;
	size_t position = 0;
};

FLAC__StreamEncoderWriteStatus sink_write(const FLAC__StreamEncoder *, const FLAC__byte p_buffer[], size_t p_bytes, uint32_t p_samples, uint32_t, void *p_client) {
	EncoderSink *sink = static_cast<EncoderSink *>(p_client);
	std::vector<uint8_t> &bytes = sink->fixture->bytes;
	// libFLAC passes 0 samples for metadata and a positive count for an audio frame, so the later
	// rewrite of STREAMINFO adds no offset.
	if (p_samples > 0) {
		sink->fixture->frame_offsets.push_back(sink->position);
	}
	// Only grow: a write after a seek back lands inside the existing bytes, and what follows it
	// must stay.
	if (bytes.size() < sink->position + p_bytes) {
		bytes.resize(sink->position + p_bytes);
	}
	std::memcpy(bytes.data() + sink->position, p_buffer, p_bytes);
	sink->position += p_bytes;
	return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus sink_seek(const FLAC__StreamEncoder *, FLAC__uint64 p_offset, void *p_client) {
	EncoderSink *sink = static_cast<EncoderSink *>(p_client);
	// The exact end is a valid target; beyond it the next write would leave a gap of zeros.
	if (p_offset > sink->fixture->bytes.size()) {
		return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
	}
	sink->position = p_offset;
	return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus sink_tell(const FLAC__StreamEncoder *, FLAC__uint64 *r_offset, void *p_client) {
	*r_offset = static_cast<EncoderSink *>(p_client)->position;
	return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// CRC-8 of a frame header: polynomial 0x07, start value 0, top bit first. The single byte 0x01
// reaches 0x80 after seven shifts, and the eighth gives 0x07.
uint8_t crc8(const std::vector<uint8_t> &p_bytes) {
	uint8_t crc = 0;
	for (uint8_t byte : p_bytes) {
		crc ^= byte;
		for (int bit = 0; bit < 8; bit++) {
			crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
		}
	}
	return crc;
}

// CRC-16 of a whole frame: polynomial 0x8005, start value 0. Each byte enters at the top, so the
// single byte 0x01 ends as 0x8005.
uint16_t crc16(const uint8_t *p_bytes, size_t p_size) {
	uint16_t crc = 0;
	for (size_t i = 0; i < p_size; i++) {
		crc ^= static_cast<uint16_t>(p_bytes[i] << 8);
		for (int bit = 0; bit < 8; bit++) {
			crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
		}
	}
	return crc;
}

// FLAC's UTF-8-like coding of frame and sample numbers.
void put_coded_number(std::vector<uint8_t> &r_out, uint64_t p_value) {
	if (p_value < 0x80) {
		r_out.push_back(static_cast<uint8_t>(p_value));
		return;
	}
	int extra = 1;
	// A code with extra continuation bytes holds 6 * extra + 6 - extra bits: 11 for one, 16 for
	// two, 36 for six. 3072 needs 12 bits, so extra becomes 2.
	while (extra < 6 && p_value >= (uint64_t(1) << (6 * extra + 6 - extra))) {
		extra++;
	}
	// The shift leaves extra + 1 leading ones in the low byte and the cast drops the rest. 3072
	// comes out as 0xE0, 0xB0, 0x80.
	r_out.push_back(static_cast<uint8_t>((0xFF00 >> (extra + 1)) | (p_value >> (6 * extra))));
	for (int i = extra - 1; i >= 0; i--) {
		r_out.push_back(static_cast<uint8_t>(0x80 | ((p_value >> (6 * i)) & 0x3F)));
	}
}

} // namespace

// Needs at least one frame, since front() reads the first offset, and blocks of exactly
// p_blocksize except for the last.
FlacFixture flac_fixture_as_variable_blocksize(const FlacFixture &p_fixture, unsigned p_blocksize) {
	const std::vector<uint8_t> &in = p_fixture.bytes;
	FlacFixture out;
	out.bytes.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(p_fixture.frame_offsets.front()));
	for (size_t f = 0; f < p_fixture.frame_offsets.size(); f++) {
		const size_t begin = p_fixture.frame_offsets[f];
		const size_t end = f + 1 < p_fixture.frame_offsets.size() ? p_fixture.frame_offsets[f + 1] : in.size();
		// The frame number: one byte for the frame counts the fixtures have, or a two-byte code.
		size_t pos = 4;
		uint64_t number = in[begin + pos];
		if (number >= 0x80) {
			// Five bits, then six: 0xC2 0x80 gives (2 << 6) | 0 = 128. This reaches 2047, so a
			// fixture may hold at most 2048 frames.
			number = ((number & 0x1F) << 6) | (in[begin + pos + 1] & 0x3F);
			pos++;
		}
		pos++;
		const unsigned blocksize_code = in[begin + 2] >> 4;
		const unsigned rate_code = in[begin + 2] & 0x0F;
		// Some size and rate codes announce extra bytes between the number and the CRC-8, which
		// are copied as they are. A last block of 546 frames, for instance, has code 7 and two
		// such bytes.
		const size_t tail = (blocksize_code == 6 ? 1 : blocksize_code == 7 ? 2
																		   : 0) +
				(rate_code == 12 ? 1 : (rate_code == 13 || rate_code == 14) ? 2
																			: 0);

		std::vector<uint8_t> header(in.begin() + static_cast<std::ptrdiff_t>(begin), in.begin() + static_cast<std::ptrdiff_t>(begin + 4));
		// This bit marks a variable block size (0xF8 becomes 0xF9); without it a decoder would
		// read the sample number as a frame number.
		header[1] |= 0x01;
		put_coded_number(header, number * p_blocksize);
		header.insert(header.end(), in.begin() + static_cast<std::ptrdiff_t>(begin + pos), in.begin() + static_cast<std::ptrdiff_t>(begin + pos + tail));
		header.push_back(crc8(header));

		const size_t frame_start = out.bytes.size();
		// Offsets are taken anew because headers grow: at block size 1024, frame 3 goes from a
		// one-byte number to the three bytes of 3072.
		out.frame_offsets.push_back(frame_start);
		out.bytes.insert(out.bytes.end(), header.begin(), header.end());
		// Leaves out the old CRC-8 (+ 1) and the old CRC-16 (- 2); the subframes between them do
		// not change.
		out.bytes.insert(out.bytes.end(), in.begin() + static_cast<std::ptrdiff_t>(begin + pos + tail + 1), in.begin() + static_cast<std::ptrdiff_t>(end - 2));
		const uint16_t crc = crc16(out.bytes.data() + frame_start, out.bytes.size() - frame_start);
		out.bytes.push_back(static_cast<uint8_t>(crc >> 8));
		out.bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
	}
	return out;
}

FlacFixture make_flac_fixture(const FlacFixtureOptions &p_options, const std::vector<int32_t> &p_interleaved) {
	// The zero test comes first to keep the modulo from dividing by zero. Empty input passes and
	// gives a file with metadata but no frame offsets.
	if (p_options.channels == 0 || p_interleaved.size() % p_options.channels != 0) {
		throw std::invalid_argument("sample count is not a multiple of the channel count");
	}
	const size_t frames = p_interleaved.size() / p_options.channels;

	FlacFixture fixture;
	EncoderSink sink;
	sink.fixture = &fixture;

	FLAC__StreamEncoder *encoder = FLAC__stream_encoder_new();
	if (!encoder) {
		throw std::runtime_error("FLAC__stream_encoder_new failed");
	}
	// Non-subset so that 32-bit samples and large blocks are accepted.
	FLAC__stream_encoder_set_streamable_subset(encoder, false);
	FLAC__stream_encoder_set_channels(encoder, p_options.channels);
	FLAC__stream_encoder_set_bits_per_sample(encoder, p_options.bits_per_sample);
	FLAC__stream_encoder_set_sample_rate(encoder, p_options.sample_rate);
	FLAC__stream_encoder_set_compression_level(encoder, 5);
	FLAC__stream_encoder_set_blocksize(encoder, p_options.blocksize);

	FLAC__StreamMetadata *comment_block = nullptr;
	if (!p_options.comments.empty()) {
		comment_block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
		for (const std::string &comment : p_options.comments) {
			FLAC__StreamMetadata_VorbisComment_Entry entry;
			entry.length = static_cast<FLAC__uint32>(comment.size());
			entry.entry = reinterpret_cast<FLAC__byte *>(const_cast<char *>(comment.c_str()));
			// The last argument makes libFLAC copy the text, so the pointer into the string
			// matters only during this call.
			FLAC__metadata_object_vorbiscomment_append_comment(comment_block, entry, true);
		}
		FLAC__stream_encoder_set_metadata(encoder, &comment_block, 1);
	}

	// Without a seek callback the encoder cannot go back to fill in STREAMINFO,
	// so the estimate given here is what the file ends up saying.
	FLAC__StreamEncoderInitStatus status;
	if (p_options.total_samples_in_streaminfo) {
		FLAC__stream_encoder_set_total_samples_estimate(encoder, frames);
		status = FLAC__stream_encoder_init_stream(encoder, sink_write, sink_seek, sink_tell, nullptr, &sink);
	} else {
		FLAC__stream_encoder_set_total_samples_estimate(encoder, 0);
		status = FLAC__stream_encoder_init_stream(encoder, sink_write, nullptr, nullptr, nullptr, &sink);
	}
	if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
		FLAC__stream_encoder_delete(encoder);
		throw std::runtime_error(std::string("FLAC__stream_encoder_init_stream: ") + FLAC__StreamEncoderInitStatusString[status]);
	}

	bool ok = frames == 0 || FLAC__stream_encoder_process_interleaved(encoder, p_interleaved.data(), frames);
	// Finishing stands left of && so that it runs even after a failed encode. It flushes the last
	// partial block and, where seeking is possible, completes STREAMINFO.
	ok = FLAC__stream_encoder_finish(encoder) && ok;
	FLAC__stream_encoder_delete(encoder);
	// The encoder holds a pointer to this block, not a copy, so the block is deleted after it.
	if (comment_block) {
		FLAC__metadata_object_delete(comment_block);
	}
	if (!ok) {
		throw std::runtime_error("FLAC encoding failed");
	}
	return fixture;
}

std::vector<int32_t> flac_test_signal(const FlacFixtureOptions &p_options, size_t p_frames) {
	// Half of full scale: 16384 for 16 bits, and 2 to the power of 30 for 32 bits, which still
	// fits an int32_t.
	const double amplitude = std::ldexp(1.0, static_cast<int>(p_options.bits_per_sample) - 2);
	std::vector<int32_t> samples(p_frames * p_options.channels);
	for (size_t i = 0; i < p_frames; i++) {
		for (unsigned c = 0; c < p_options.channels; c++) {
			const double hz = 220.0 * (c + 1);
			const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / p_options.sample_rate;
			// Adding c also shifts each channel by c radians, so channels differ from the first
			// frame on: in 16 bits channel 0 starts at 0 and channel 1 at 13787.
			samples[i * p_options.channels + c] = static_cast<int32_t>(std::lround(amplitude * std::sin(phase + c)));
		}
	}
	return samples;
}

// In 16 bits, -32768 gives -1 and 16384 gives 0.5. A 32-bit sample is rounded to float before the
// division, so the largest one gives exactly 1.
float flac_expected_float(int32_t p_sample, unsigned p_bits_per_sample) {
	return static_cast<float>(p_sample) / std::ldexp(1.0f, static_cast<int>(p_bits_per_sample) - 1);
}

std::vector<FlacFormatCase> flac_format_cases() {
	std::vector<FlacFormatCase> cases;
	for (unsigned bits : { 8u, 16u, 24u, 32u }) {
		for (unsigned channels : { 1u, 2u, 6u }) {
			for (unsigned rate : { 44100u, 48000u, 96000u }) {
				cases.push_back({ bits, channels, rate });
			}
		}
	}
	return cases;
}

std::string flac_format_case_name(const FlacFormatCase &p_case) {
	return std::to_string(p_case.bits) + "bit_" + std::to_string(p_case.channels) + "ch_" + std::to_string(p_case.rate);
}
