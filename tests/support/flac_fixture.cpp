#include "flac_fixture.h"

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

struct EncoderSink {
	FlacFixture *fixture = nullptr;
	size_t position = 0;
};

FLAC__StreamEncoderWriteStatus sink_write(const FLAC__StreamEncoder *, const FLAC__byte p_buffer[], size_t p_bytes, uint32_t p_samples, uint32_t, void *p_client) {
	EncoderSink *sink = static_cast<EncoderSink *>(p_client);
	std::vector<uint8_t> &bytes = sink->fixture->bytes;
	if (p_samples > 0) {
		sink->fixture->frame_offsets.push_back(sink->position);
	}
	if (bytes.size() < sink->position + p_bytes) {
		bytes.resize(sink->position + p_bytes);
	}
	std::memcpy(bytes.data() + sink->position, p_buffer, p_bytes);
	sink->position += p_bytes;
	return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus sink_seek(const FLAC__StreamEncoder *, FLAC__uint64 p_offset, void *p_client) {
	EncoderSink *sink = static_cast<EncoderSink *>(p_client);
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

} // namespace

FlacFixture make_flac_fixture(const FlacFixtureOptions &p_options, const std::vector<int32_t> &p_interleaved) {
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
	ok = FLAC__stream_encoder_finish(encoder) && ok;
	FLAC__stream_encoder_delete(encoder);
	if (!ok) {
		throw std::runtime_error("FLAC encoding failed");
	}
	return fixture;
}

std::vector<int32_t> flac_test_signal(const FlacFixtureOptions &p_options, size_t p_frames) {
	const double amplitude = std::ldexp(1.0, static_cast<int>(p_options.bits_per_sample) - 2);
	std::vector<int32_t> samples(p_frames * p_options.channels);
	for (size_t i = 0; i < p_frames; i++) {
		for (unsigned c = 0; c < p_options.channels; c++) {
			const double hz = 220.0 * (c + 1);
			const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / p_options.sample_rate;
			samples[i * p_options.channels + c] = static_cast<int32_t>(std::lround(amplitude * std::sin(phase + c)));
		}
	}
	return samples;
}

float flac_expected_float(int32_t p_sample, unsigned p_bits_per_sample) {
	return static_cast<float>(p_sample) / std::ldexp(1.0f, static_cast<int>(p_bits_per_sample) - 1);
}
