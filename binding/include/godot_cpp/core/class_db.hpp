#pragma once

#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/godot.hpp>

#include <gdextension/interface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace godot {

// A method's name and the names of its arguments, as D_METHOD("set_data", "data") gives them.
struct MethodDefinition {
	std::string name;
	std::vector<std::string> args;
};

template <typename... Args>
MethodDefinition D_METHOD(const char *p_name, const Args &...p_args) {
	return MethodDefinition{ p_name, { std::string(p_args)... } };
}

class ClassDB {
public:
	struct VirtualMethod {
		std::string name;
		uint32_t hash = 0;
		GDExtensionClassCallVirtual call = nullptr;
	};

	struct ClassInfo {
		std::string name;
		std::string parent_name;
		std::vector<std::unique_ptr<MethodBind>> methods;
		std::vector<VirtualMethod> virtual_methods;
	};

	template <typename T>
	static void register_class() {
		static_assert(std::is_same_v<typename T::self_type, T>, "Declare the class with GDCLASS.");
		if (!_register_class(T::_gde_class_name(), T::parent_type::_gde_class_name(), &create_instance<T>)) {
			return;
		}
		T::_bind_methods();
		T::template register_virtuals<T, typename T::parent_type>();
	}

	template <typename M>
	static MethodBind *bind_method(const MethodDefinition &p_definition, M p_method) {
		using T = typename member_class<M>::type;
		return bind_method_bind(T::_gde_class_name(), p_definition, create_method_bind<T>(p_method));
	}

	template <typename R, typename... P>
	static MethodBind *bind_static_method(const char *p_class, const MethodDefinition &p_definition, R (*p_function)(P...)) {
		return bind_method_bind(p_class, p_definition, new MethodBindStatic<R, P...>(p_function));
	}

	static void add_property(const char *p_class, const PropertyInfo &p_info, const char *p_setter, const char *p_getter);

	// A class constant, in the enum p_enum_name when that is not empty.
	static void bind_integer_constant(const StringName &p_class_name, const StringName &p_enum_name, const StringName &p_constant_name, GDExtensionInt p_constant_value, bool p_is_bitfield = false);

	// Offers an override of an engine virtual; the engine gets it only when it asks with this hash.
	static void bind_virtual_method(const char *p_class, const char *p_method, uint32_t p_hash, GDExtensionClassCallVirtual p_call);

	// Remembers an engine singleton whose wrapper must be released with the core level.
	static void _register_engine_singleton(GodotObject *p_object);

	// At the core level: unregisters every class, in reverse order, and frees the singleton wrappers.
	static void deinitialize(GDExtensionInitializationLevel p_level);

private:
	template <typename M>
	struct member_class;
	template <typename C, typename R, typename... P>
	struct member_class<R (C::*)(P...)> {
		using type = C;
	};
	template <typename C, typename R, typename... P>
	struct member_class<R (C::*)(P...) const> {
		using type = C;
	};

	template <typename T>
	static GDExtensionObjectPtr create_instance(void *, GDExtensionBool) {
		T *instance = memnew(T);
		return instance->_owner;
	}
	static void free_instance(void *p_class_userdata, GDExtensionClassInstancePtr p_instance);

	static std::vector<std::unique_ptr<ClassInfo>> &classes();
	static ClassInfo *find_class(const std::string &p_name);
	static bool _register_class(const char *p_name, const char *p_parent, GDExtensionClassCreateInstance2 p_create);
	static MethodBind *bind_method_bind(const char *p_class, const MethodDefinition &p_definition, MethodBind *p_bind);

	static void *get_virtual_call_data(void *p_class_userdata, GDExtensionConstStringNamePtr p_name, uint32_t p_hash);
	static void call_virtual_with_data(GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name, void *p_virtual_call_userdata, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret);
};

} // namespace godot

#define ADD_PROPERTY(m_property, m_setter, m_getter) ::godot::ClassDB::add_property(self_type::_gde_class_name(), m_property, m_setter, m_getter)

// Used by the engine class headers' register_virtuals: the override is called through ptrcall.
#define BIND_VIRTUAL_METHOD(m_class, m_method, m_hash)                                                                  \
	::godot::ClassDB::bind_virtual_method(m_class::_gde_class_name(), #m_method, m_hash,                                \
			[](GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) { \
				::godot::call_with_ptr_args(static_cast<m_class *>(static_cast<::godot::Wrapped *>(p_instance)),          \
						&m_class::m_method, p_args, r_ret);                                                              \
			})
