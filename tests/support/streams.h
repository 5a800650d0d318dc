#pragma once

// Streams and playbacks driven through their engine virtuals, the way the engine's AudioServer
// thread and scripts call them, for the tests.

#include <corvane_host/audio_frame.h>
#include <corvane_host/object.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What printerr captured, one entry a call.
using Lines = std::vector<std::string>;
using Frames = std::vector<corvane_host::AudioFrame>;

// begin_resample, called by _start, pulls the engine's first internal block of this many frames
// through _mix_resampled; a test that mixes directly after _start continues after them.
constexpr size_t RESAMPLER_BLOCK = 128;

// A stream of the class with the bytes set as its data.
corvane_host::Object make_stream(const std::string &p_class, const std::vector<uint8_t> &p_bytes);
corvane_host::Object make_playback(const corvane_host::Object &p_stream);

// One _mix_resampled call asking for p_frames; what it wrote, which must be within the request.
Frames mix(const corvane_host::Object &p_playback, int p_frames);
// Requests of p_chunk frames until one comes back short; everything they wrote.
Frames mix_to_end(const corvane_host::Object &p_playback, int p_chunk);

bool playing(const corvane_host::Object &p_playback);
int64_t loops(const corvane_host::Object &p_playback);
double position(const corvane_host::Object &p_playback);

// p_count frames from p_from on, or as many as there are.
Frames slice(const Frames &p_frames, size_t p_from, size_t p_count = SIZE_MAX);
