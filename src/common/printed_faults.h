#pragma once

#include <cstdint>

namespace godot {

// The kinds of decoder fault one owner has printed its line for. A decoder meets the same damage
// at every frame it cannot decode and again after each seek or loop over it; one line a kind is
// enough, as the engine's own streams print one line a failure. Fixed room and no allocation: the
// playbacks ask on the audio thread.
class PrintedFaults {
	static constexpr int ROOM = 16;
	int64_t kinds[ROOM] = {};
	int count = 0;

public:
	// True the first time p_kind comes, when its line is to be printed. Past the room every kind
	// counts as printed.
	bool first(int64_t p_kind) {
		for (int i = 0; i < count; i++) {
			if (kinds[i] == p_kind) {
				return false;
			}
		}
		if (count == ROOM) {
			return false;
		}
		kinds[count++] = p_kind;
		return true;
	}
};

} // namespace godot
