#include "support/decoded_frames.h"

#include "support/flac_fixture.h"

#include <FLAC/stream_decoder.h>
#include <opus/opusfile.h>

#include <cmath>
#include <cstring>

::testing::AssertionResult frames_within(const Frames &p_got, const Frames &p_want, float p_tolerance) {
	if (p_got.size() != p_want.size()) {
		return ::testing::AssertionFailure() << p_got.size() << " frames, want " << p_want.size();
	}
	size_t first_bad = p_got.size();
	float largest = 0.0f;
	for (size_t i = 0; i < p_got.size(); i++) {
		const float difference = std::fmax(std::fabs(p_got[i].left - p_want[i].left), std::fabs(p_got[i].right - p_want[i].right));
		// NaN differences fail too.
		if (!(difference <= p_tolerance) && first_bad == p_got.size()) {
			first_bad = i;
		}
		largest = std::fmax(largest, difference);
	}
	if (first_bad == p_got.size()) {
		return ::testing::AssertionSuccess();
	}
	const corvane_host::AudioFrame &got = p_got[first_bad];
	const corvane_host::AudioFrame &want = p_want[first_bad];
	return ::testing::AssertionFailure() << "frame " << first_bad << " is (" << got.left << ", " << got.right << "), want ("
										 << want.left << ", " << want.right << ") within " << p_tolerance
										 << "; largest difference " << largest;
}

Frames opus_reference_decode(const std::vector<uint8_t> &p_bytes, int64_t p_from, int *r_holes, int *r_error) {
	Frames out;
	int error = 0;
	OggOpusFile *file = op_open_memory(p_bytes.data(), p_bytes.size(), &error);
	if (!file) {
		ADD_FAILURE() << "the reference decoder cannot open the bytes: " << error;
		return out;
	}
	int holes = 0;
	float pcm[2 * 4096];
	while (true) {
		const int result = op_read_float_stereo(file, pcm, 2 * 4096);
		if (result == OP_HOLE) {
			holes++;
			continue;
		}
		if (result <= 0) {
			if (r_error) {
				*r_error = result;
			} else {
				EXPECT_EQ(result, 0) << "the reference decode failed";
			}
			break;
		}
		for (int i = 0; i < result; i++) {
			out.push_back({ pcm[2 * i], pcm[2 * i + 1] });
		}
	}
	op_free(file);
	if (r_holes) {
		*r_holes = holes;
	}
	return slice(out, p_from > 0 ? static_cast<size_t>(p_from) : 0);
}

namespace {

struct FlacReader {
	const std::vector<uint8_t> *bytes = nullptr;
	size_t offset = 0;
	Frames frames;
	bool failed = false;
};

FLAC__StreamDecoderReadStatus read_memory(const FLAC__StreamDecoder *, FLAC__byte p_buffer[], size_t *r_bytes, void *p_data) {
	FlacReader *reader = static_cast<FlacReader *>(p_data);
	const size_t left = reader->bytes->size() - reader->offset;
	if (left == 0) {
		*r_bytes = 0;
		return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
	}
	const size_t to_copy = *r_bytes < left ? *r_bytes : left;
	std::memcpy(p_buffer, reader->bytes->data() + reader->offset, to_copy);
	reader->offset += to_copy;
	*r_bytes = to_copy;
	return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus write_frames(const FLAC__StreamDecoder *, const FLAC__Frame *p_frame, const FLAC__int32 *const p_channels[], void *p_data) {
	FlacReader *reader = static_cast<FlacReader *>(p_data);
	const unsigned bits = p_frame->header.bits_per_sample;
	const FLAC__int32 *right = p_channels[p_frame->header.channels > 1 ? 1 : 0];
	for (unsigned i = 0; i < p_frame->header.blocksize; i++) {
		reader->frames.push_back({ flac_expected_float(p_channels[0][i], bits), flac_expected_float(right[i], bits) });
	}
	return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void note_error(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *p_data) {
	static_cast<FlacReader *>(p_data)->failed = true;
}

} // namespace

Frames flac_reference_decode(const std::vector<uint8_t> &p_bytes, int64_t p_from) {
	FlacReader reader;
	reader.bytes = &p_bytes;
	FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
	const bool opened = FLAC__stream_decoder_init_stream(decoder, read_memory, nullptr, nullptr, nullptr, nullptr, write_frames, nullptr, note_error,
								&reader) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
	EXPECT_TRUE(opened);
	EXPECT_TRUE(opened && FLAC__stream_decoder_process_until_end_of_stream(decoder));
	EXPECT_FALSE(reader.failed) << "the reference decoder found damage";
	FLAC__stream_decoder_delete(decoder);
	return slice(reader.frames, p_from > 0 ? static_cast<size_t>(p_from) : 0);
}
