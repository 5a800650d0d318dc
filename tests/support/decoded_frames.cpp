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

// opusfile's stereo downmix (OP_STEREO_DOWNMIX), {left, right} per channel in Vorbis order as it
// lists them, for 3 to 8 channels: L C R; FL FR RL RR; FL C FR RL RR; the same and LFE;
// FL C FR SL SR RC LFE; FL C FR SL SR RL RR LFE. Quadraphonic's RR is mirrored from RL (0.366,
// as in opusfile's fixed-point table) where its float table has 0.336.
constexpr float VORBIS_ORDER_DOWNMIX[6][8][2] = {
	{ { 0.5858f, 0.0f }, { 0.4142f, 0.4142f }, { 0.0f, 0.5858f } },
	{ { 0.4226f, 0.0f }, { 0.0f, 0.4226f }, { 0.366f, 0.2114f }, { 0.2114f, 0.366f } },
	{ { 0.651f, 0.0f }, { 0.46f, 0.46f }, { 0.0f, 0.651f }, { 0.5636f, 0.3254f }, { 0.3254f, 0.5636f } },
	{ { 0.529f, 0.0f }, { 0.3741f, 0.3741f }, { 0.0f, 0.529f }, { 0.4582f, 0.2645f }, { 0.2645f, 0.4582f }, { 0.3741f, 0.3741f } },
	{ { 0.4553f, 0.0f }, { 0.322f, 0.322f }, { 0.0f, 0.4553f }, { 0.3943f, 0.2277f }, { 0.2277f, 0.3943f }, { 0.2788f, 0.2788f }, { 0.322f, 0.322f } },
	{ { 0.3886f, 0.0f }, { 0.2748f, 0.2748f }, { 0.0f, 0.3886f }, { 0.3366f, 0.1943f }, { 0.1943f, 0.3366f }, { 0.3366f, 0.1943f }, { 0.1943f, 0.3366f }, { 0.2748f, 0.2748f } },
};

// Where each FLAC channel stands in Vorbis order. FLAC's: L R C; FL FR BL BR; FL FR FC BL BR;
// FL FR FC LFE BL BR; FL FR FC LFE BC SL SR; FL FR FC LFE BL BR SL SR.
constexpr unsigned VORBIS_INDEX_OF_FLAC_CHANNEL[6][8] = {
	{ 0, 2, 1 },
	{ 0, 1, 2, 3 },
	{ 0, 2, 1, 3, 4 },
	{ 0, 2, 1, 5, 3, 4 },
	{ 0, 2, 1, 6, 5, 3, 4 },
	{ 0, 2, 1, 7, 5, 6, 3, 4 },
};

} // namespace

corvane_host::AudioFrame flac_stereo_mix(const float *p_channels, unsigned p_count) {
	double left = 0.0;
	double right = 0.0;
	for (unsigned c = 0; c < p_count; c++) {
		const float *weights = VORBIS_ORDER_DOWNMIX[p_count - 3][VORBIS_INDEX_OF_FLAC_CHANNEL[p_count - 3][c]];
		left += double(weights[0]) * p_channels[c];
		right += double(weights[1]) * p_channels[c];
	}
	return { static_cast<float>(left), static_cast<float>(right) };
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
	const unsigned channels = p_frame->header.channels;
	for (unsigned i = 0; i < p_frame->header.blocksize; i++) {
		float samples[8];
		for (unsigned c = 0; c < channels; c++) {
			samples[c] = flac_expected_float(p_channels[c][i], bits);
		}
		if (channels > 2) {
			reader->frames.push_back(flac_stereo_mix(samples, channels));
		} else {
			reader->frames.push_back({ samples[0], samples[channels - 1] });
		}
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
