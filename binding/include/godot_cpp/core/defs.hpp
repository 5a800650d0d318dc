#pragma once

// The entry point is the one symbol the engine looks up; everything else stays hidden.
#ifdef _WIN32
#define GDE_EXPORT __declspec(dllexport)
#else
#define GDE_EXPORT __attribute__((visibility("default")))
#endif
