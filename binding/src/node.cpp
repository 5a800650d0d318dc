/*
 * Forwards the process switch to the engine object behind this wrapper, through a method bind
 * looked up on the first call and kept.
 */
#include <godot_cpp/classes/node.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>

#include <cstdint>

namespace godot {

void Node::set_process(bool p_enable) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("Node", "set_process", 2586408642);
	// A ptrcall reads a boolean argument as one byte.
	const uint8_t enable = p_enable ? 1 : 0;
	const GDExtensionConstTypePtr args[] = { &enable };
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

} // namespace godot
