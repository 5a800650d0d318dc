#pragma once

// The engine's own alternative to Ogg Opus, for the benchmark: Ogg Vorbis encoded by libvorbisenc
// and decoded by the system's libvorbisfile to floats, copied into stereo frames the way the
// engine's AudioStreamPlaybackOggVorbis copies libvorbis's output (modules/vorbis).

#include <cstdint>
#include <functional>
#include <vector>

// An Ogg Vorbis file of p_frames stereo frames at p_rate from p_signal (frame, channel), encoded
// at an average of p_bitrate bits per second.
std::vector<uint8_t> make_vorbis_file(int64_t p_frames, int p_bitrate, const std::function<float(int64_t, int)> &p_signal, int p_rate = 48000);

class VorbisPeer {
public:
	explicit VorbisPeer(const std::vector<uint8_t> &p_bytes);
	~VorbisPeer();
	VorbisPeer(const VorbisPeer &) = delete;
	VorbisPeer &operator=(const VorbisPeer &) = delete;

	// Seeks to the start and decodes to the end with ov_read_float, at most p_frames_per_read
	// frames a read; returns the frames decoded.
	int64_t decode_all(int p_frames_per_read);

	struct State;

private:
	State *state = nullptr;
};
