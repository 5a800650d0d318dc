#pragma once

// The entry point is the one symbol the engine looks up; everything else stays hidden.
#define GDE_EXPORT __attribute__((visibility("default")))
