#pragma once

// Ogg Opus files built in memory with libopusenc from synthetic signals, for the tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct OpusFixtureOptions {
	int channels = 1;
	// Samples per channel, at input_rate. The file decodes to exactly this many samples when
	// input_rate is 48000 (the encoder's pre-skip is written to the header and trimmed by the
	// decoder, and the last granule position marks the true end).
	int64_t samples = 48000;
	int input_rate = 48000;
	// Channel mapping family: 0 for one or two channels, 1 for surround (3 to 8 channels);
	// -1 picks the one the channel count needs.
	int mapping_family = -1;
	int bitrate = 64000; // bits per second, OPE_SET_BITRATE
	// The longest a page spans, in samples at 48 kHz (OPE_SET_MUXING_DELAY); 0 leaves libopusenc's
	// one second.
	int page_samples = 0;
	// Value of one sample in [-1, 1]; frame index at input_rate, channel index.
	std::function<float(int64_t p_frame, int p_channel)> signal;
	// OpusTags user comments, "FIELD=value" each (libopusenc refuses one without '=').
	std::vector<std::string> comments;
};

// Encodes a whole Ogg Opus file (one link). The default signal is opus_fixture_sine(440, 0.5).
std::vector<uint8_t> make_opus_fixture(const OpusFixtureOptions &p_options = OpusFixtureOptions());

// Several links one after another (a chained file); each link encoded from its own options.
std::vector<uint8_t> make_chained_opus_fixture(const std::vector<OpusFixtureOptions> &p_links);

// A sine of the given frequency and amplitude at input rate p_rate, the same on every
// channel, except that channel c is scaled by 1 / (c + 1) so channels differ.
std::function<float(int64_t, int)> opus_fixture_sine(double p_frequency, double p_amplitude, int p_rate = 48000);
// A sustained A major chord at 48 kHz, slightly detuned between channels: tonal music, on which
// libopus's state takes longest to settle after a seek.
std::function<float(int64_t, int)> opus_fixture_chord();
// Kick, snare and hi-hat at 120 bpm at 48 kHz, with nothing sustained.
std::function<float(int64_t, int)> opus_fixture_drums();
// All zeros.
std::function<float(int64_t, int)> opus_fixture_silence();

// Bytes that are no Ogg Opus file (a RIFF/WAVE header followed by data).
std::vector<uint8_t> not_ogg_opus_bytes();

// The Ogg pages of a file: offset and size of each (header included), in order.
struct OggPage {
	size_t offset = 0;
	size_t size = 0;
	int64_t granule_position = 0;
	uint32_t sequence = 0;
};
std::vector<OggPage> opus_fixture_pages(const std::vector<uint8_t> &p_bytes);

// Writes bytes to a file (for loaders that read by path); returns false on failure.
bool write_fixture_file(const std::string &p_path, const std::vector<uint8_t> &p_bytes);

// Damage for tests of bad input, page by page (indices as opus_fixture_pages gives them). Each
// edit that keeps a page recomputes its CRC, so the damage is what a reader sees, not a CRC error.
// The bytes without one page: a hole in the stream (its page sequence skips a number).
std::vector<uint8_t> opus_fixture_without_page(const std::vector<uint8_t> &p_bytes, size_t p_page);
// Rewrites a page's granule position.
void opus_fixture_set_granule_position(std::vector<uint8_t> &r_bytes, size_t p_page, int64_t p_granule_position);
// Recomputes a page's CRC over the size its header claims (or up to the end of the bytes).
void opus_fixture_fix_crc(std::vector<uint8_t> &r_bytes, size_t p_page);
// Makes the first audio packet of a page one that opusfile takes in but libopus refuses to
// decode (OP_EBADPACKET): a one-frame packet, its duration unchanged, whose padding runs past its
// end. Returns false when that page begins with the rest of an earlier packet.
bool opus_fixture_spoil_packet(std::vector<uint8_t> &r_bytes, size_t p_page);
