#pragma once

// A decoded FLAC block as the engine's stereo float frames, for the playbacks and for a stream
// that decodes its data whole alike: both must give the same samples, bit for bit.

#include <godot_cpp/classes/audio_frame.hpp>

#include <FLAC/format.h>

namespace godot {

// A block of 1 to 8 channels with a bit depth.
bool flac_block_is_convertible(const FLAC__Frame *p_frame);

// Writes the block's p_frame->header.blocksize frames to r_out: mono on both sides, stereo as it
// is, more channels mixed down to two.
void flac_block_to_stereo(const FLAC__Frame *p_frame, const FLAC__int32 *const p_buffer[], AudioFrame *r_out);

} // namespace godot
