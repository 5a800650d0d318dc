#include "flac_frame_parser.h"

#include <cstring>

namespace godot {

namespace {

// Where the audio frames begin: after an ID3v2 tag if there is one (libFLAC skips it too), "fLaC"
// and the metadata blocks (each a 4-byte header with a last-block flag and a 24-bit length). 0 when
// that runs past the data.
uint64_t frames_offset(const uint8_t *p_bytes, uint64_t p_size) {
	uint64_t offset = 0;
	if (p_size >= 10 && std::memcmp(p_bytes, "ID3", 3) == 0) {
		const uint64_t tag_size = (uint64_t(p_bytes[6] & 0x7F) << 21) | (uint64_t(p_bytes[7] & 0x7F) << 14) | (uint64_t(p_bytes[8] & 0x7F) << 7) | (p_bytes[9] & 0x7F);
		offset = 10 + tag_size + ((p_bytes[5] & 0x10) ? 10 : 0);
	}
	if (offset + 4 > p_size || std::memcmp(p_bytes + offset, "fLaC", 4) != 0) {
		return 0;
	}
	offset += 4;
	for (;;) {
		if (offset + 4 > p_size) {
			return 0;
		}
		const bool last = (p_bytes[offset] & 0x80) != 0;
		offset += 4 + ((uint64_t(p_bytes[offset + 1]) << 16) | (uint64_t(p_bytes[offset + 2]) << 8) | p_bytes[offset + 3]);
		if (last) {
			return offset <= p_size ? offset : 0;
		}
	}
}

uint8_t crc8(const uint8_t *p_bytes, size_t p_size) {
	uint8_t crc = 0;
	for (size_t i = 0; i < p_size; i++) {
		crc ^= p_bytes[i];
		for (int bit = 0; bit < 8; bit++) {
			crc = uint8_t((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
		}
	}
	return crc;
}

uint16_t crc16_step(uint16_t p_crc, uint8_t p_byte) {
	p_crc ^= uint16_t(p_byte) << 8;
	for (int bit = 0; bit < 8; bit++) {
		p_crc = uint16_t((p_crc & 0x8000) ? (p_crc << 1) ^ 0x8005 : p_crc << 1);
	}
	return p_crc;
}

// A frame header at p_at, read as libFLAC reads it, whose CRC-8 checks and whose fields agree with
// STREAMINFO. Gives its first sample, block size and header size.
bool read_frame_header(const uint8_t *p_bytes, uint64_t p_size, uint64_t p_at, const FLACStreamInfo &p_info, uint64_t &r_first, uint32_t &r_blocksize, uint64_t &r_header_size) {
	const uint8_t *header = p_bytes + p_at;
	const uint64_t left = p_size - p_at;
	if (left < 6 || header[0] != 0xFF || (header[1] & 0xFE) != 0xF8 || (header[3] & 0x01) != 0) {
		return false;
	}
	const bool variable = (header[1] & 0x01) != 0;
	const unsigned blocksize_code = header[2] >> 4;
	const unsigned rate_code = header[2] & 0x0F;
	const unsigned channel_code = header[3] >> 4;
	const unsigned size_code = (header[3] >> 1) & 0x07;
	if (blocksize_code == 0 || rate_code == 0x0F || channel_code > 10 || size_code == 3) {
		return false;
	}
	const unsigned channels = channel_code < 8 ? channel_code + 1 : 2;
	static const unsigned sample_sizes[8] = { 0, 8, 12, 0, 16, 20, 24, 32 };
	if (int32_t(channels) != p_info.channels || (size_code != 0 && int32_t(sample_sizes[size_code]) != p_info.bits_per_sample)) {
		return false;
	}

	// The frame number (fixed block size) or sample number (variable), UTF-8 coded in up to 7 bytes.
	uint64_t pos = 4;
	uint64_t number = header[pos];
	unsigned extra = 0;
	if (number >= 0xFE) {
		if (!variable || number == 0xFF) {
			return false;
		}
		number = 0;
		extra = 6;
	} else if (number >= 0x80) {
		unsigned mask = 0x40;
		while (number & mask) {
			extra++;
			mask >>= 1;
		}
		if (extra == 0 || extra > 5) {
			return false;
		}
		number &= mask - 1;
	}
	pos++;
	if (pos + extra > left) {
		return false;
	}
	for (unsigned i = 0; i < extra; i++, pos++) {
		if ((header[pos] & 0xC0) != 0x80) {
			return false;
		}
		number = (number << 6) | (header[pos] & 0x3F);
	}

	uint32_t blocksize;
	if (blocksize_code == 1) {
		blocksize = 192;
	} else if (blocksize_code <= 5) {
		blocksize = 576u << (blocksize_code - 2);
	} else if (blocksize_code <= 7) {
		const unsigned field_size = blocksize_code == 6 ? 1 : 2;
		if (pos + field_size > left) {
			return false;
		}
		blocksize = (field_size == 1 ? header[pos] : (uint32_t(header[pos]) << 8 | header[pos + 1])) + 1;
		pos += field_size;
	} else {
		blocksize = 256u << (blocksize_code - 8);
	}
	static const int32_t rates[12] = { 0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000 };
	int32_t rate = rate_code < 12 ? rates[rate_code] : 0;
	if (rate_code >= 0x0C) {
		const unsigned field_size = rate_code == 0x0C ? 1 : 2;
		if (pos + field_size > left) {
			return false;
		}
		const int32_t value = field_size == 1 ? header[pos] : (int32_t(header[pos]) << 8 | header[pos + 1]);
		rate = rate_code == 0x0C ? value * 1000 : (rate_code == 0x0D ? value : value * 10);
		pos += field_size;
	}
	if ((rate_code != 0 && rate != p_info.sample_rate) || pos + 1 > left || crc8(header, pos) != header[pos]) {
		return false;
	}
	if (blocksize > p_info.max_blocksize && p_info.max_blocksize > 0) {
		return false;
	}
	r_first = variable ? number : number * p_info.min_blocksize;
	r_blocksize = blocksize;
	r_header_size = pos + 1;
	return true;
}

} // namespace

// STREAMINFO may leave the total at 0 ("not known", as an encoder writing to a pipe does). The
// length is then where the last frame ends: scanning back from the end of the data, over at most
// one largest possible frame and a short tail, for the last frame header. A frame cut off by the
// end of the data (its CRC-16 never checks) decodes to nothing, so it counts only up to its start.
uint64_t total_from_last_frame(const uint8_t *p_bytes, uint64_t p_size, const FLACStreamInfo &p_info) {
	const uint64_t first_frame = frames_offset(p_bytes, p_size);
	if (first_frame == 0 || first_frame >= p_size) {
		return 0;
	}
	const uint64_t largest_frame = p_info.max_framesize > 0 ? p_info.max_framesize : uint64_t(p_info.max_blocksize) * uint64_t(p_info.channels) * uint64_t(p_info.bits_per_sample) / 8 + 1024;
	static constexpr uint64_t TAIL = 4096; // room for a tag or garbage after the last frame
	const uint64_t reach = largest_frame + TAIL;
	const uint64_t lowest = p_size - first_frame > reach ? p_size - reach : first_frame;
	for (uint64_t at = p_size - 1; at + 1 > lowest; at--) {
		uint64_t first = 0;
		uint32_t blocksize = 0;
		uint64_t header_size = 0;
		if (!read_frame_header(p_bytes, p_size, at, p_info, first, blocksize, header_size)) {
			continue;
		}
		// The frame is whole where the CRC-16 of everything before two bytes equals those bytes.
		uint16_t crc = 0;
		for (uint64_t i = at; i < at + header_size; i++) {
			crc = crc16_step(crc, p_bytes[i]);
		}
		for (uint64_t end = at + header_size; end + 2 <= p_size; end++) {
			if (crc == ((uint16_t(p_bytes[end]) << 8) | p_bytes[end + 1])) {
				return first + blocksize;
			}
			crc = crc16_step(crc, p_bytes[end]);
		}
		return first;
	}
	return 0;
}

} // namespace godot
