#pragma once

#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/godot.hpp>

#include <type_traits>

namespace godot {

// memnew(T) for an engine or extension class builds the engine object along with it.
#define memnew(m_class) (::godot::internal::pre_initialize<m_class>(), new m_class)

// Objects are destroyed through the engine, which frees the C++ instance in turn.
template <typename T>
void memdelete(T *p_object) {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		internal::gdextension_interface_object_destroy(p_object->_owner);
	} else {
		delete p_object;
	}
}

} // namespace godot
