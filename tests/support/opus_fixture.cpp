/*
 * Encodes synthetic signals into Ogg Opus bytes in memory with libopusenc, and damages finished
 * files in controlled ways. Single and chained files go through the same link encoder, whose write
 * callback appends to the caller's vector. Signals are pure functions of frame and channel, so
 * they can be sampled in chunks and give the same values on each run. The damage helpers find
 * their page by walking the bytes afresh, and those that alter a page recompute its CRC as their
 * last step.
 */
#include "support/opus_fixture.h"

#include <opus/opusenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// p_user_data is the r_out vector that encode_link registers. Returning 0 tells libopusenc that
// the write succeeded.
int append_bytes(void *p_user_data, const unsigned char *p_ptr, opus_int32 p_len) {
	std::vector<uint8_t> *out = static_cast<std::vector<uint8_t> *>(p_user_data);
	out->insert(out->end(), p_ptr, p_ptr + p_len);
	return 0;
}

int close_nothing(void *) {
	return 0;
}

// One link into r_out; serial numbers differ per link so links can be chained by concatenation.
bool encode_link(const OpusFixtureOptions &p_options, int p_serial, std::vector<uint8_t> &r_out) {
	// With -1, 2 channels give family 0 and 6 give family 1; a value of 0 or more is used as it
	// stands.
	const int family = p_options.mapping_family >= 0 ? p_options.mapping_family : (p_options.channels > 2 ? 1 : 0);
	const OpusEncCallbacks callbacks = { &append_bytes, &close_nothing };
	OggOpusComments *comments = ope_comments_create();
	for (const std::string &comment : p_options.comments) {
		ope_comments_add_string(comments, comment.c_str());
	}
	int error = 0;
	OggOpusEnc *enc = ope_encoder_create_callbacks(&callbacks, &r_out, comments, p_options.input_rate, p_options.channels, family, &error);
	// Freed before the encoder is checked, so both outcomes release the comments.
	ope_comments_destroy(comments);
	if (!enc) {
		fprintf(stderr, "opus fixture: ope_encoder_create_callbacks failed (%d)\n", error);
		return false;
	}
	// Set before any audio is written, so the first page already carries this serial number.
	ope_encoder_ctl(enc, OPE_SET_SERIALNO(p_serial));
	ope_encoder_ctl(enc, OPUS_SET_BITRATE(p_options.bitrate));
	if (p_options.page_samples > 0) {
		ope_encoder_ctl(enc, OPE_SET_MUXING_DELAY(p_options.page_samples));
	}

	const auto signal = p_options.signal ? p_options.signal : opus_fixture_sine(440.0, 0.5, p_options.input_rate);
	// 10000 samples go in as 4800, 4800 and 400. The signal is given the absolute frame, start +
	// i, so its phase runs on across chunks.
	const int64_t chunk = 4800;
	std::vector<float> pcm;
	bool ok = true;
	for (int64_t start = 0; ok && start < p_options.samples; start += chunk) {
		const int64_t frames = std::min<int64_t>(chunk, p_options.samples - start);
		pcm.resize(size_t(frames * p_options.channels));
		for (int64_t i = 0; i < frames; i++) {
			for (int c = 0; c < p_options.channels; c++) {
				pcm[size_t(i * p_options.channels + c)] = signal(start + i, c);
			}
		}
		ok = ope_encoder_write_float(enc, pcm.data(), int(frames)) == OPE_OK;
	}
	// Draining pads the last packet and writes the end granule position, so the decoder trims
	// both the pre-skip at the start and the padding at the end.
	ok = ok && ope_encoder_drain(enc) == OPE_OK;
	// Reached after a failed write too, so the encoder is always released. r_out may then hold
	// part of a file, which the callers throw away.
	ope_encoder_destroy(enc);
	return ok;
}

} // namespace

std::vector<uint8_t> make_opus_fixture(const OpusFixtureOptions &p_options) {
	std::vector<uint8_t> out;
	if (!encode_link(p_options, 0x636f7276, out)) {
		return {};
	}
	return out;
}

// One link that fails empties the whole result, so a caller never gets a shortened chain.
std::vector<uint8_t> make_chained_opus_fixture(const std::vector<OpusFixtureOptions> &p_links) {
	std::vector<uint8_t> out;
	int serial = 0x636f7276;
	for (const OpusFixtureOptions &link : p_links) {
		if (!encode_link(link, serial++, out)) {
			return {};
		}
	}
	return out;
}

std::function<float(int64_t, int)> opus_fixture_sine(double p_frequency, double p_amplitude, int p_rate) {
	// Captures by value, because the function outlives this call. With amplitude 0.5, channel 1
	// peaks at 0.25.
	return [=](int64_t p_frame, int p_channel) {
		const double phase = 2.0 * M_PI * p_frequency * double(p_frame) / double(p_rate);
		return float(p_amplitude * std::sin(phase) / double(p_channel + 1));
	};
}

std::function<float(int64_t, int)> opus_fixture_chord() {
	return [](int64_t p_frame, int p_channel) {
		const double t = double(p_frame) / 48000.0;
		const double tau = 2.0 * M_PI;
		// The four weights add up to 3.5, so the sum stays within 0.7 and cannot clip.
		return float(0.2 * (std::sin(tau * (220.0 + 0.5 * p_channel) * t) + std::sin(tau * 277.18 * t) + std::sin(tau * 329.63 * t) + 0.5 * std::sin(tau * 440.0 * t)));
	};
}

std::function<float(int64_t, int)> opus_fixture_drums() {
	return [](int64_t p_frame, int p_channel) {
		const double t = double(p_frame) / 48000.0;
		// Noise hashed from frame and channel instead of drawn from a generator, so it repeats
		// exactly and differs between channels. The unsigned products are meant to wrap.
		uint32_t x = uint32_t(p_frame) * 2654435761u ^ uint32_t(p_channel + 1) * 0x9e3779b9u;
		x ^= x >> 15;
		x *= 2246822519u;
		x ^= x >> 13;
		// x >> 8 leaves 24 bits, so the quotient runs from 0 to just under 2 and the noise from -1
		// to just under 1.
		const double noise = double(x >> 8) / double(1 << 23) - 1.0;
		const double beat = std::fmod(t, 0.5);
		// Seconds since the last snare hit: at t = 0.5 this is fmod(2.0, 1.0) = 0, a new hit.
		const double snare = std::fmod(std::fmod(t, 2.0) + 1.5, 1.0); // on beats two and four
		const double hat = std::fmod(t, 0.125);
		// The phase term makes the pitch fall from 145 Hz at the hit towards 45 Hz.
		const double kick = 0.5 * std::exp(-8.0 * beat) * std::sin(2.0 * M_PI * (45.0 * beat + 2.5 * (1.0 - std::exp(-40.0 * beat))));
		return float(kick + 0.25 * std::exp(-18.0 * snare) * noise + 0.06 * std::exp(-60.0 * hat) * noise);
	};
}

std::function<float(int64_t, int)> opus_fixture_silence() {
	return [](int64_t, int) { return 0.0f; };
}

std::vector<uint8_t> not_ogg_opus_bytes() {
	std::vector<uint8_t> bytes = { 'R', 'I', 'F', 'F', 0x24, 0x10, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
		0x80, 0xbb, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0x10, 0, 0 };
	for (int i = 0; i < 4096; i++) {
		// Neighbouring bytes differ by 37 modulo 256, so the page mark "OggS" cannot turn up in
		// this data.
		bytes.push_back(uint8_t((i * 37) & 0xff));
	}
	return bytes;
}

std::vector<OggPage> opus_fixture_pages(const std::vector<uint8_t> &p_bytes) {
	std::vector<OggPage> pages;
	size_t at = 0;
	// Stops at the first place without a page mark or with a cut header. The body is not checked,
	// so the last page's size may reach past the end of the bytes.
	while (at + 27 <= p_bytes.size() && memcmp(&p_bytes[at], "OggS", 4) == 0) {
		const uint8_t segments = p_bytes[at + 26];
		if (at + 27 + segments > p_bytes.size()) {
			break;
		}
		size_t body = 0;
		for (uint8_t i = 0; i < segments; i++) {
			// The body is the sum of the segment sizes: segments of 255, 255 and 10 make 520
			// bytes, and the page 27 + 3 + 520 = 550.
			body += p_bytes[at + 27 + i];
		}
		OggPage page;
		page.offset = at;
		page.size = 27 + segments + body;
		// The field is little-endian, so it is read from its top byte down.
		for (int i = 7; i >= 0; i--) {
			page.granule_position = (page.granule_position << 8) | p_bytes[at + 6 + size_t(i)];
		}
		page.sequence = uint32_t(p_bytes[at + 18]) | uint32_t(p_bytes[at + 19]) << 8 | uint32_t(p_bytes[at + 20]) << 16 | uint32_t(p_bytes[at + 21]) << 24;
		pages.push_back(page);
		at += page.size;
	}
	return pages;
}

bool write_fixture_file(const std::string &p_path, const std::vector<uint8_t> &p_bytes) {
	FILE *f = fopen(p_path.c_str(), "wb");
	if (!f) {
		return false;
	}
	const bool ok = p_bytes.empty() || fwrite(p_bytes.data(), 1, p_bytes.size(), f) == p_bytes.size();
	// fclose comes first in the test so that the file is closed even after a failed write, and an
	// error while flushing counts as failure.
	return fclose(f) == 0 && ok;
}

std::vector<uint8_t> opus_fixture_without_page(const std::vector<uint8_t> &p_bytes, size_t p_page) {
	const std::vector<OggPage> pages = opus_fixture_pages(p_bytes);
	if (p_page >= pages.size()) {
		return p_bytes;
	}
	std::vector<uint8_t> out = p_bytes;
	out.erase(out.begin() + long(pages[p_page].offset), out.begin() + long(pages[p_page].offset + pages[p_page].size));
	return out;
}

void opus_fixture_set_granule_position(std::vector<uint8_t> &r_bytes, size_t p_page, int64_t p_granule_position) {
	const std::vector<OggPage> pages = opus_fixture_pages(r_bytes);
	if (p_page >= pages.size()) {
		return;
	}
	for (size_t i = 0; i < 8; i++) {
		// The unsigned cast lets a negative position shift cleanly: -1 is stored as eight 0xff
		// bytes.
		r_bytes[pages[p_page].offset + 6 + i] = uint8_t(uint64_t(p_granule_position) >> (8 * i));
	}
	opus_fixture_fix_crc(r_bytes, p_page);
}

void opus_fixture_fix_crc(std::vector<uint8_t> &r_bytes, size_t p_page) {
	const std::vector<OggPage> pages = opus_fixture_pages(r_bytes);
	if (p_page >= pages.size()) {
		return;
	}
	// Ogg's CRC-32: polynomial 0x04c11db7, no reflection, zero initial value, computed with the
	// CRC field itself zeroed.
	uint8_t *page = r_bytes.data() + pages[p_page].offset;
	// A page cut off by the end of the data is summed over the bytes that are there.
	const size_t size = std::min(pages[p_page].size, r_bytes.size() - pages[p_page].offset);
	memset(page + 22, 0, 4);
	uint32_t crc = 0;
	for (size_t i = 0; i < size; i++) {
		crc ^= uint32_t(page[i]) << 24;
		for (int bit = 0; bit < 8; bit++) {
			crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
		}
	}
	for (size_t i = 0; i < 4; i++) {
		page[22 + i] = uint8_t(crc >> (8 * i));
	}
}

// p_page must be an index that opus_fixture_pages gives for these bytes. The packet is rewritten
// in place at its old length, so the segment table stays correct.
bool opus_fixture_spoil_packet(std::vector<uint8_t> &r_bytes, size_t p_page) {
	const OggPage page = opus_fixture_pages(r_bytes)[p_page];
	uint8_t *header = &r_bytes[page.offset];
	const size_t segments = header[26];
	if ((header[5] & 0x01) != 0 || segments == 0) {
		return false;
	}
	size_t length = 0;
	for (size_t i = 0; i < segments; i++) {
		length += header[27 + i];
		// A segment below 255 ends the packet: 255 then 40 is a packet of 295 bytes.
		if (header[27 + i] < 255) {
			break;
		}
	}
	// Room is needed for the configuration byte, the frame count byte and at least one byte of
	// padding length.
	if (length < 3) {
		return false;
	}
	uint8_t *packet = header + 27 + segments;
	// Code 3 keeps the configuration, so the frame size and the page's granule positions hold.
	packet[0] = static_cast<uint8_t>((packet[0] & 0xfc) | 0x03);
	packet[1] = 0x41; // constant bit rate, padding, one frame
	// Each 255 is 254 bytes of padding and one more length byte: more than the packet holds.
	std::fill(packet + 2, packet + length, static_cast<uint8_t>(0xff));
	opus_fixture_fix_crc(r_bytes, p_page);
	return true;
}
