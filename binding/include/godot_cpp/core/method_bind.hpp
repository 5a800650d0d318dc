/*
 * Turns C++ functions into calls the engine can make without knowing their types. A bind object
 * captures a function pointer, and templates deduce from it both the signature reported to the
 * engine and the argument conversions. Two paths lead to the function: ptrcall reads raw typed
 * slots through PtrToArg and writes the result into the caller's slot, while call takes and
 * returns Variants. The static bind_call and bind_ptrcall are the engine's way in, with the bind
 * as userdata. Overrides of engine virtuals skip the bind objects and go through
 * call_with_ptr_args directly.
 */
#pragma once

#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/method_ptrcall.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <gdextension/interface.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace godot {

// Calls a member function with ptrcall arguments and writes its result into the engine's slot.
template <typename T, typename M, typename R, typename... P, size_t... I>
void call_with_ptr_args_helper(T *p_instance, M p_method, [[maybe_unused]] const GDExtensionConstTypePtr *p_args, [[maybe_unused]] GDExtensionTypePtr r_ret, std::index_sequence<I...>) {
	// A void result has nothing to encode, so r_ret stays untouched. The index pack pairs each
	// parameter type with its slot: for (P0, P1) it reads p_args[0] as P0 and p_args[1] as P1.
	if constexpr (std::is_void_v<R>) {
		(p_instance->*p_method)(PtrToArg<std::decay_t<P>>::convert(p_args[I])...);
	} else {
		// decay_t strips const and reference, so a const String & parameter is converted by
		// PtrToArg<String>. A converted temporary lives until this statement ends, so the method
		// must not keep a reference to it.
		PtrToArg<std::decay_t<R>>::encode((p_instance->*p_method)(PtrToArg<std::decay_t<P>>::convert(p_args[I])...), r_ret);
	}
}

// Deduces R and P from the method pointer and builds the indices the helper expands. T may be a
// class derived from C, the one that declares the method.
template <typename T, typename C, typename R, typename... P>
void call_with_ptr_args(T *p_instance, R (C::*p_method)(P...), const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) {
	call_with_ptr_args_helper<T, decltype(p_method), R, P...>(p_instance, p_method, p_args, r_ret, std::index_sequence_for<P...>());
}

// A pointer to a const member function is a distinct type, so it needs an overload of its own.
template <typename T, typename C, typename R, typename... P>
void call_with_ptr_args(T *p_instance, R (C::*p_method)(P...) const, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) {
	call_with_ptr_args_helper<T, decltype(p_method), R, P...>(p_instance, p_method, p_args, r_ret, std::index_sequence_for<P...>());
}

// One script-visible method of an extension class, as the engine calls it.
class MethodBind {
	std::string name;
	// Set separately from the signature, so keep one name per parameter, in parameter order.
	std::vector<std::string> argument_names;

public:
	virtual ~MethodBind() = default;

	const std::string &get_name() const { return name; }
	void set_name(const std::string &p_name) { name = p_name; }
	const std::vector<std::string> &get_argument_names() const { return argument_names; }
	void set_argument_names(const std::vector<std::string> &p_names) { argument_names = p_names; }

	virtual int get_argument_count() const = 0;
	virtual bool has_return() const = 0;
	virtual bool is_const() const = 0;
	// A static method is called without an instance.
	virtual bool is_static() const { return false; }
	// p_argument -1 is the result.
	virtual GDExtensionVariantType get_argument_type(int p_argument) const = 0;
	// Follows the numbering of get_argument_type, as does get_argument_class_name.
	virtual GDExtensionClassMethodArgumentMetadata get_argument_metadata(int p_argument) const = 0;
	virtual const char *get_argument_class_name(int p_argument) const = 0;

	virtual void ptrcall(GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) const = 0;
	// The arguments are already checked: as many as the method takes, each convertible.
	virtual Variant call(GDExtensionClassInstancePtr p_instance, const Variant *const *p_args) const = 0;

	// The engine's call_func and ptrcall_func; the method bind is their userdata.
	static void bind_call(void *p_method_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count, GDExtensionVariantPtr r_return, GDExtensionCallError *r_error);
	static void bind_ptrcall(void *p_method_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret);
};

// What a method bind tells of its signature R(P...), whatever calls it.
template <typename R, typename... P>
class MethodBindSignature : public MethodBind {
public:
	int get_argument_count() const override { return static_cast<int>(sizeof...(P)); }
	bool has_return() const override { return !std::is_void_v<R>; }

	// Both branches are compiled for each signature, so GetTypeInfo needs a void specialization
	// even though has_return is false there. The index has no upper check: it must stay below
	// get_argument_count().
	GDExtensionVariantType get_argument_type(int p_argument) const override {
		if (p_argument < 0) {
			return GetTypeInfo<std::decay_t<R>>::VARIANT_TYPE;
		}
		// The extra last entry keeps the array from having zero length when the method takes no
		// parameters. With two parameters there are three entries, of which 0 and 1 are real
		// arguments.
		const GDExtensionVariantType types[] = { GetTypeInfo<std::decay_t<P>>::VARIANT_TYPE..., GDEXTENSION_VARIANT_TYPE_NIL };
		return types[p_argument];
	}

	const char *get_argument_class_name(int p_argument) const override {
		if (p_argument < 0) {
			return GetTypeInfo<std::decay_t<R>>::class_name();
		}
		const char *names[] = { GetTypeInfo<std::decay_t<P>>::class_name()..., "" };
		return names[p_argument];
	}

	GDExtensionClassMethodArgumentMetadata get_argument_metadata(int p_argument) const override {
		if (p_argument < 0) {
			return GetTypeInfo<std::decay_t<R>>::METADATA;
		}
		const GDExtensionClassMethodArgumentMetadata metadata[] = { GetTypeInfo<std::decay_t<P>>::METADATA..., GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE };
		return metadata[p_argument];
	}
};

// An argument of a call through Variants (a script's call on an untyped value).
template <typename P>
struct VariantToArg {
	static P convert(const Variant &p_value) { return static_cast<P>(p_value); }
};

// An object of another class than T comes as null, as the engine's own methods take it.
template <typename T>
struct VariantToArg<Ref<T>> {
	// A null object passes through the cast and gives a null Ref. Otherwise the Ref holds its own
	// count on the object while the call runs.
	static Ref<T> convert(const Variant &p_value) { return Ref<T>(dynamic_cast<T *>(static_cast<Object *>(p_value))); }
};

// T is the class the instance is cast to, M the full method pointer type; t_const is passed along
// because is_const reports it to the engine.
template <typename T, typename M, bool t_const, typename R, typename... P>
class MethodBindT : public MethodBindSignature<R, P...> {
	M method;

	template <size_t... I>
	Variant call_helper(T *p_object, [[maybe_unused]] const Variant *const *p_args, std::index_sequence<I...>) const {
		// call must return a Variant in either case, so a void method yields an empty one.
		if constexpr (std::is_void_v<R>) {
			(p_object->*method)(VariantToArg<std::decay_t<P>>::convert(*p_args[I])...);
			return Variant();
		} else {
			return Variant((p_object->*method)(VariantToArg<std::decay_t<P>>::convert(*p_args[I])...));
		}
	}

	// The instance arrives as an untyped pointer to the Wrapped base. Casting to Wrapped first
	// lets the compiler adjust the address to T; a direct cast from void * would skip that
	// adjustment.
	static T *instance(GDExtensionClassInstancePtr p_instance) {
		return static_cast<T *>(static_cast<Wrapped *>(p_instance));
	}

public:
	explicit MethodBindT(M p_method) :
			method(p_method) {}

	bool is_const() const override { return t_const; }

	void ptrcall(GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) const override {
		call_with_ptr_args(instance(p_instance), method, p_args, r_ret);
	}

	Variant call(GDExtensionClassInstancePtr p_instance, const Variant *const *p_args) const override {
		return call_helper(instance(p_instance), p_args, std::index_sequence_for<P...>());
	}
};

// A static method of a class (ClassDB::bind_static_method): no instance.
template <typename R, typename... P>
class MethodBindStatic : public MethodBindSignature<R, P...> {
	// A plain function pointer, as static member functions have no hidden instance parameter;
	// hence these helpers stand in for call_with_ptr_args.
	R (*function)(P...);

	template <size_t... I>
	void ptrcall_helper([[maybe_unused]] const GDExtensionConstTypePtr *p_args, [[maybe_unused]] GDExtensionTypePtr r_ret, std::index_sequence<I...>) const {
		if constexpr (std::is_void_v<R>) {
			function(PtrToArg<std::decay_t<P>>::convert(p_args[I])...);
		} else {
			PtrToArg<std::decay_t<R>>::encode(function(PtrToArg<std::decay_t<P>>::convert(p_args[I])...), r_ret);
		}
	}

	template <size_t... I>
	Variant call_helper([[maybe_unused]] const Variant *const *p_args, std::index_sequence<I...>) const {
		if constexpr (std::is_void_v<R>) {
			function(static_cast<std::decay_t<P>>(*p_args[I])...);
			return Variant();
		} else {
			return Variant(function(static_cast<std::decay_t<P>>(*p_args[I])...));
		}
	}

public:
	explicit MethodBindStatic(R (*p_function)(P...)) :
			function(p_function) {}

	bool is_const() const override { return false; }
	bool is_static() const override { return true; }

	// The instance parameter is left unnamed and ignored, since the function needs none.
	void ptrcall(GDExtensionClassInstancePtr, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) const override {
		ptrcall_helper(p_args, r_ret, std::index_sequence_for<P...>());
	}

	Variant call(GDExtensionClassInstancePtr, const Variant *const *p_args) const override {
		return call_helper(p_args, std::index_sequence_for<P...>());
	}
};

// T must be given explicitly, while the rest is deduced; ClassDB::bind_method passes the class
// that declares the method. The result comes from a bare new, so the caller has to take ownership.
template <typename T, typename C, typename R, typename... P>
MethodBind *create_method_bind(R (C::*p_method)(P...)) {
	return new MethodBindT<T, R (C::*)(P...), false, R, P...>(p_method);
}

// Chosen for const methods; it differs in setting t_const to true and keeping const in the stored
// pointer type.
template <typename T, typename C, typename R, typename... P>
MethodBind *create_method_bind(R (C::*p_method)(P...) const) {
	return new MethodBindT<T, R (C::*)(P...) const, true, R, P...>(p_method);
}

} // namespace godot
