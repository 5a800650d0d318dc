#pragma once

#include <godot_cpp/godot.hpp>

#include <gdextension/interface.h>

#include <type_traits>

namespace godot {

class ClassDB;

// An engine object, as the interface hands it around.
using GodotObject = void;

// The C++ side of one engine object: the object itself lives in the engine (_owner), and this
// instance is attached to it, either as the instance of an extension class or as the binding
// that wraps an engine class for this library.
class Wrapped {
	friend class ClassDB;

	// Set by memnew just before the constructors run; read (and cleared) by the base constructor.
	static thread_local const char *constructing_extension_class_name;
	static thread_local const GDExtensionInstanceBindingCallbacks *constructing_binding_callbacks;

protected:
	// Constructs an engine object of the given engine class and attaches this instance to it.
	explicit Wrapped(const char *p_godot_class);
	// Wraps an engine object that already exists.
	explicit Wrapped(GodotObject *p_godot_object);

	static GDExtensionBool _gde_binding_reference_callback(void *p_token, void *p_binding, GDExtensionBool p_reference);
	static void *_gde_extension_binding_create_callback(void *p_token, void *p_instance);
	static void _gde_extension_binding_free_callback(void *p_token, void *p_instance, void *p_binding);

public:
	// The callbacks of an extension class's own binding: the instance is freed by the engine's
	// free_instance_func, so the binding has nothing to create or free.
	static constexpr GDExtensionInstanceBindingCallbacks _gde_extension_binding_callbacks = {
		&Wrapped::_gde_extension_binding_create_callback,
		&Wrapped::_gde_extension_binding_free_callback,
		&Wrapped::_gde_binding_reference_callback,
	};

	template <typename T>
	static void _set_construct_info() {
		constructing_extension_class_name = T::_gde_extension_class_name();
		constructing_binding_callbacks = &T::_gde_binding_callbacks;
	}

	virtual ~Wrapped() = default;

	GodotObject *_owner = nullptr;
};

namespace internal {

template <typename T>
void pre_initialize() {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		Wrapped::_set_construct_info<T>();
	}
}

// The wrapper this library keeps for an engine object, created on first use (null for null).
// Extension instances are their own binding, so they come back as themselves.
template <typename T>
T *get_object_instance_binding(GodotObject *p_engine_object) {
	if (!p_engine_object) {
		return nullptr;
	}
	void *binding = gdextension_interface_object_get_instance_binding(p_engine_object, token, &T::_gde_binding_callbacks);
	return static_cast<T *>(static_cast<Wrapped *>(binding));
}

} // namespace internal

} // namespace godot

// An engine class as seen from this library. The default constructor builds a new engine object
// of that class; the engine creates wrappers for its own objects through the binding callbacks.
#define GDEXTENSION_CLASS(m_class, m_inherits)                                                                  \
protected:                                                                                                      \
	explicit m_class(const char *p_godot_class) :                                                               \
			m_inherits(p_godot_class) {}                                                                        \
	explicit m_class(::godot::GodotObject *p_godot_object) :                                                    \
			m_inherits(p_godot_object) {}                                                                       \
	static void *_gde_binding_create_callback(void *, void *p_instance) {                                       \
		return new m_class(static_cast<::godot::GodotObject *>(p_instance));                                    \
	}                                                                                                           \
	static void _gde_binding_free_callback(void *, void *, void *p_binding) {                                    \
		delete static_cast<m_class *>(p_binding);                                                               \
	}                                                                                                           \
                                                                                                                \
public:                                                                                                         \
	m_class() :                                                                                                 \
			m_class(#m_class) {}                                                                                \
	static const char *_gde_class_name() { return #m_class; }                                                   \
	static const char *_gde_extension_class_name() { return nullptr; }                                          \
	static constexpr GDExtensionInstanceBindingCallbacks _gde_binding_callbacks = {                             \
		&m_class::_gde_binding_create_callback,                                                                 \
		&m_class::_gde_binding_free_callback,                                                                   \
		&::godot::Wrapped::_gde_binding_reference_callback,                                                     \
	};                                                                                                          \
                                                                                                                \
private:

// A class of this library, registered with ClassDB::register_class<m_class>().
#define GDCLASS(m_class, m_inherits)                                                                            \
private:                                                                                                        \
	friend class ::godot::ClassDB;                                                                              \
                                                                                                                \
public:                                                                                                         \
	using self_type = m_class;                                                                                  \
	using parent_type = m_inherits;                                                                             \
	static const char *_gde_class_name() { return #m_class; }                                                   \
	static const char *_gde_extension_class_name() { return #m_class; }                                         \
	static constexpr GDExtensionInstanceBindingCallbacks _gde_binding_callbacks = ::godot::Wrapped::_gde_extension_binding_callbacks; \
                                                                                                                \
private:
