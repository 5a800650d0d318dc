#pragma once

namespace godot {

// The engine's stereo frame.
struct AudioFrame {
	float left;
	float right;
};

} // namespace godot
