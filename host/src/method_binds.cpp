// Models calling methods through the engine's method binds: ptrcall with typed slots and the Variant call
// with its argument checks: core/object/method_bind.cpp, GDExtensionMethodBind in core/extension/gdextension.cpp.
#include "internal.h"

namespace corvane_host {
namespace internal {

// Checks neither the argument count nor the types. The caller must pass one pointer for each
// declared argument, each to a slot of the matching kind, and a null r_ret only when the method
// returns nothing.
void method_bind_ptrcall(const MethodBind *p_method, HostObject *p_object, const void *const *p_args, void *r_ret) {
	if (p_method->is_vararg) {
		engine_error("Vararg methods don't have ptrcall support. This is most likely an engine bug.");
		return;
	}
	if (p_method->from_extension) {
		// A static method has no instance, and a call without an object has none to offer.
		// Otherwise the extension receives its own instance pointer, not the HostObject.
		GDExtensionClassInstancePtr instance = (p_method->is_static || !p_object) ? nullptr : p_object->extension_instance;
		p_method->ptrcall_func(p_method->method_userdata, instance, reinterpret_cast<const GDExtensionConstTypePtr *>(p_args), r_ret);
		return;
	}
	p_method->engine_ptrcall(p_object, p_args, r_ret);
}

// The engine's MethodBind::call for its own methods checks the count and types, then goes through ptrcall.
static void engine_method_call(const MethodBind *p_method, HostObject *p_object, const void *const *p_args, int64_t p_count, void *r_ret, GDExtensionCallError *r_error) {
	// A vararg method gets the Variants unconverted and has to check count and types itself, as
	// emit_signal does.
	if (p_method->is_vararg) {
		p_method->engine_vararg_call(p_object, p_args, p_count, r_ret, r_error);
		return;
	}
	const std::vector<ArgumentRecord> &arguments = p_method->record.arguments;
	// The count must match exactly, since defaults are not filled in on this path. For a method
	// with two arguments, three given report too many and one reports too few, both with expected
	// set to 2.
	if (p_count > int64_t(arguments.size())) {
		r_error->error = GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error->expected = int32_t(arguments.size());
		variant_new_nil(r_ret);
		return;
	}
	if (p_count < int64_t(arguments.size())) {
		r_error->error = GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error->expected = int32_t(arguments.size());
		variant_new_nil(r_ret);
		return;
	}
	// Each slot is allocated separately so its address stays the same when the vector grows,
	// because pointers keeps those addresses until the call is done.
	std::vector<std::unique_ptr<PtrSlot>> slots;
	std::vector<const void *> pointers;
	for (size_t i = 0; i < arguments.size(); i++) {
		// The first argument that does not fit ends the call before the method runs. Its index
		// goes into argument and the wanted type into expected.
		if (!can_convert_strict(variant_type(p_args[i]), arguments[i].type)) {
			r_error->error = GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT;
			r_error->argument = int32_t(i);
			r_error->expected = arguments[i].type;
			variant_new_nil(r_ret);
			return;
		}
		slots.push_back(std::make_unique<PtrSlot>(slot_kind(arguments[i].type)));
		slot_from_variant(*slots.back(), p_args[i]);
		pointers.push_back(slots.back()->ptr());
	}
	if (!p_method->record.has_return_value) {
		p_method->engine_ptrcall(p_object, pointers.data(), nullptr);
		variant_new_nil(r_ret);
		return;
	}
	// Engine methods returning an object return a Ref.
	const PtrSlot::Kind kind = slot_kind(p_method->record.return_value.type);
	PtrSlot ret(kind, kind == PtrSlot::OBJECT);
	p_method->engine_ptrcall(p_object, pointers.data(), ret.ptr());
	slot_to_variant(ret, r_ret);
}

// r_error is filled on every path, and the engine path's early returns also leave a nil in r_ret,
// so a caller can read the result without looking at the error first.
void method_bind_call(const MethodBind *p_method, HostObject *p_object, const void *const *p_args, int64_t p_count, void *r_ret, GDExtensionCallError *r_error) {
	// Preset to success because the code below writes the error only when something fails.
	r_error->error = GDEXTENSION_CALL_OK;
	r_error->argument = 0;
	r_error->expected = 0;
	if (!p_method->from_extension) {
		engine_method_call(p_method, p_object, p_args, p_count, r_ret, r_error);
		return;
	}
	// GDExtensionMethodBind::call hands the extension a nil Variant to assign its result to.
	variant_new_nil(r_ret);
	GDExtensionClassInstancePtr instance = (p_method->is_static || !p_object) ? nullptr : p_object->extension_instance;
	// Count and types are not checked here for an extension method. call_func gets the arguments
	// as given and reports problems through r_error.
	p_method->call_func(p_method->method_userdata, instance, reinterpret_cast<const GDExtensionConstVariantPtr *>(p_args), p_count, r_ret, r_error);
}

// ---- From the test API ----

Value call_method_ptr(HostObject *p_object, const MethodBind *p_method, const std::vector<Value> &p_args) {
	const std::vector<ArgumentRecord> &arguments = p_method->record.arguments;
	const size_t defaults = p_method->default_arguments.size();
	if (p_args.size() > arguments.size() || p_args.size() + defaults < arguments.size()) {
		engine_error("stand-in: " + p_method->class_name + "::" + p_method->name + " takes " + std::to_string(arguments.size()) + " arguments, given " + std::to_string(p_args.size()));
		return Value();
	}
	std::vector<std::unique_ptr<PtrSlot>> slots;
	std::vector<const void *> pointers;
	for (size_t i = 0; i < arguments.size(); i++) {
		slots.push_back(std::make_unique<PtrSlot>(slot_kind(arguments[i].type)));
		if (i < p_args.size()) {
			slots.back()->set(p_args[i]);
		} else {
			// Defaults belong to the last arguments. With three arguments, two defaults and one
			// value given, i = 1 reads default 2 - (3 - 1) = 0 and i = 2 reads default 1. The
			// count check above keeps this index from going below zero.
			slot_from_variant(*slots.back(), p_method->default_arguments[defaults - (arguments.size() - i)].get());
		}
		pointers.push_back(slots.back()->ptr());
	}
	if (!p_method->record.has_return_value) {
		method_bind_ptrcall(p_method, p_object, pointers.data(), nullptr);
		return Value();
	}
	const PtrSlot::Kind kind = slot_kind(p_method->record.return_value.type);
	// The flag is set only for an object returned by one of the engine's own methods, which comes
	// back as a Ref. An object returned by an extension method is received without it.
	PtrSlot ret(kind, !p_method->from_extension && kind == PtrSlot::OBJECT);
	method_bind_ptrcall(p_method, p_object, pointers.data(), ret.ptr());
	return ret.get();
}

// Passes the arguments on without a count check, so tests can provoke the call errors and read
// them from the result. The pointers refer into p_args, which outlives the call.
CallResult call_method_variant(HostObject *p_object, const MethodBind *p_method, const std::vector<Value> &p_args) {
	std::vector<const void *> pointers;
	for (const Value &v : p_args) {
		pointers.push_back(v.variant_ptr());
	}
	CallResult result;
	VariantStorage ret;
	method_bind_call(p_method, p_object, pointers.data(), int64_t(pointers.size()), &ret, &result.error);
	result.value = Value::from_variant(&ret);
	return result;
}

} // namespace internal

// An unknown class, an unknown method and a non-static method all give the same error and an empty
// Value. The call takes the ptrcall path, so trailing defaults are filled in.
Value class_db::call_static(const std::string &p_class, const std::string &p_method, const std::vector<Value> &p_args) {
	const internal::ClassInfo *c = internal::find_class_info(p_class);
	const internal::MethodBind *method = c ? internal::find_method_bind(c, p_method) : nullptr;
	if (!method || !method->is_static) {
		internal::engine_error("stand-in: " + p_class + "::" + p_method + " is no static method");
		return Value();
	}
	return internal::call_method_ptr(nullptr, method, p_args);
}

namespace internal {

// ---- Interface functions ----

static void gde_object_method_bind_ptrcall(GDExtensionMethodBindPtr p_method_bind, GDExtensionObjectPtr p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) {
	method_bind_ptrcall(reinterpret_cast<const MethodBind *>(p_method_bind), reinterpret_cast<HostObject *>(p_instance), p_args, r_ret);
}

void register_method_bind_interface(InterfaceTable &r_table) {
	add_function(r_table, "object_method_bind_ptrcall", &gde_object_method_bind_ptrcall);
}

} // namespace internal
} // namespace corvane_host
