/*
 * Keeps one table of opusfile entry points per linked build and a pointer to the table in use.
 * opus_codec_select sets that pointer from the environment and the CPU's features, and opus_codec
 * returns what it points at. The pointer has no lock, and a decoder opened through one build must
 * not be read or freed through the other, so selection comes before both.
 */
#include "opus_codec.h"

#include <cstdlib>
#include <cstring>

#if defined(CORVANE_OPUS_X86_64_V3)
#include <cpuid.h>
#endif

static const OpusCodec baseline = {
	"x86-64",
	op_open_memory,
	op_free,
	op_pcm_total,
	op_channel_count,
	op_tags,
	op_read_float_stereo,
	op_pcm_seek,
	op_pcm_tell,
};

static const OpusCodec *selected = &baseline;

#if defined(CORVANE_OPUS_X86_64_V3)

// The second copy, its symbols renamed by tools/build-codecs.sh.
extern "C" {
// Taking each type from the baseline function keeps the two tables interchangeable.
decltype(op_open_memory) corvane_v3_op_open_memory;
decltype(op_free) corvane_v3_op_free;
decltype(op_pcm_total) corvane_v3_op_pcm_total;
decltype(op_channel_count) corvane_v3_op_channel_count;
decltype(op_tags) corvane_v3_op_tags;
decltype(op_read_float_stereo) corvane_v3_op_read_float_stereo;
decltype(op_pcm_seek) corvane_v3_op_pcm_seek;
decltype(op_pcm_tell) corvane_v3_op_pcm_tell;
}

static const OpusCodec x86_64_v3 = {
	"x86-64-v3",
	corvane_v3_op_open_memory,
	corvane_v3_op_free,
	corvane_v3_op_pcm_total,
	corvane_v3_op_channel_count,
	corvane_v3_op_tags,
	corvane_v3_op_read_float_stereo,
	corvane_v3_op_pcm_seek,
	corvane_v3_op_pcm_tell,
};

// Every feature the copy was compiled for (build-codecs.sh's v3_flags), and the OS saving the
// AVX registers.
static bool cpu_has_x86_64_v3() {
	unsigned int a, b, c, d;
	if (!__get_cpuid(1, &a, &b, &c, &d)) {
		return false;
	}
	const unsigned int leaf1 = bit_SSE3 | bit_SSSE3 | bit_FMA | bit_CMPXCHG16B | bit_SSE4_1 | bit_SSE4_2 |
			bit_MOVBE | bit_POPCNT | bit_XSAVE | bit_OSXSAVE | bit_AVX | bit_F16C;
	if ((c & leaf1) != leaf1) {
		return false;
	}
	// xgetbv faults unless the OS has enabled XSAVE, so it must stay below the OSXSAVE test above.
	unsigned int xcr0_low, xcr0_high;
	__asm__("xgetbv"
			: "=a"(xcr0_low), "=d"(xcr0_high)
			: "c"(0));
	// Bits 1 and 2 are the XMM and YMM state, and both are needed: 0x7 passes, 0x3 does not.
	if ((xcr0_low & 0x6) != 0x6) {
		return false;
	}
	if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
		return false;
	}
	const unsigned int leaf7 = bit_BMI | bit_AVX2 | bit_BMI2;
	if ((b & leaf7) != leaf7) {
		return false;
	}
	if (!__get_cpuid(0x80000001, &a, &b, &c, &d)) {
		return false;
	}
	const unsigned int extended = bit_LAHF_LM | bit_ABM; // bit_ABM is LZCNT
	return (c & extended) == extended;
}

#endif

void opus_codec_select() {
	const char *force_baseline = std::getenv("CORVANE_OPUS_BASELINE");
	selected = &baseline;
	// Just the exact text "1" forces the baseline; "0" or "true" still lets the CPU decide.
	if (force_baseline && std::strcmp(force_baseline, "1") == 0) {
		return;
	}
#if defined(CORVANE_OPUS_X86_64_V3)
	if (cpu_has_x86_64_v3()) {
		selected = &x86_64_v3;
	}
#endif
}

const OpusCodec &opus_codec() {
	return *selected;
}
