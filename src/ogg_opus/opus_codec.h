#pragma once

// The opusfile calls of the Ogg Opus stream and playback, through one of the builds of libopus
// and opusfile linked into the library: the baseline x86-64 one, or on x86-64 also one for
// x86-64-v3 CPUs (AVX2, FMA and the rest of that level), whose symbols carry a prefix.

#include <opus/opusfile.h>

struct OpusCodec {
	const char *name;
	decltype(&op_open_memory) open_memory;
	decltype(&op_free) free;
	decltype(&op_pcm_total) pcm_total;
	decltype(&op_channel_count) channel_count;
	decltype(&op_tags) tags;
	decltype(&op_read_float_stereo) read_float_stereo;
	decltype(&op_pcm_seek) pcm_seek;
	decltype(&op_pcm_tell) pcm_tell;
};

// Picks the build for this CPU, or the baseline one when the environment has
// CORVANE_OPUS_BASELINE=1. Called once when the library is loaded, before any decoder opens.
void opus_codec_select();

// The build picked; the baseline one before opus_codec_select.
const OpusCodec &opus_codec();
