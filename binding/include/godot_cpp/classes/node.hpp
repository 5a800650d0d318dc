#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <type_traits>

namespace godot {

// Not reference-counted: whoever adds a node to the tree frees it.
class Node : public Object {
	GDEXTENSION_CLASS(Node, Object)

public:
	virtual void _enter_tree() {}
	virtual void _exit_tree() {}
	// Called each frame while processing is on (set_process).
	virtual void _process(double) {}

	void set_process(bool p_enable);

	template <typename T, typename B>
	static void register_virtuals() {
		Object::register_virtuals<T, B>();
		if constexpr (!std::is_same_v<decltype(&B::_enter_tree), decltype(&T::_enter_tree)>) {
			BIND_VIRTUAL_METHOD(T, _enter_tree, 3218959716);
		}
		if constexpr (!std::is_same_v<decltype(&B::_exit_tree), decltype(&T::_exit_tree)>) {
			BIND_VIRTUAL_METHOD(T, _exit_tree, 3218959716);
		}
		if constexpr (!std::is_same_v<decltype(&B::_process), decltype(&T::_process)>) {
			BIND_VIRTUAL_METHOD(T, _process, 373806689);
		}
	}
};

} // namespace godot
