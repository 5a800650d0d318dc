#include <godot_cpp/core/method_bind.hpp>

#include <godot_cpp/godot.hpp>

#include <vector>

namespace godot {

// A script's call: the arguments are checked as the engine's own method binds check them, and
// the method is not called when they do not fit.
void MethodBind::bind_call(void *p_method_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count, GDExtensionVariantPtr r_return, GDExtensionCallError *r_error) {
	const MethodBind *bind = static_cast<const MethodBind *>(p_method_userdata);
	const int argument_count = bind->get_argument_count();
	r_error->error = GDEXTENSION_CALL_OK;
	r_error->argument = 0;
	r_error->expected = 0;

	if (!p_instance && !bind->is_static()) {
		r_error->error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
		return;
	}
	if (p_argument_count > argument_count) {
		r_error->error = GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS;
		r_error->expected = argument_count;
		return;
	}
	if (p_argument_count < argument_count) {
		r_error->error = GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error->expected = argument_count;
		return;
	}
	const Variant *const *args = reinterpret_cast<const Variant *const *>(p_args);
	for (int i = 0; i < argument_count; i++) {
		const Variant::Type expected = static_cast<Variant::Type>(bind->get_argument_type(i));
		if (!Variant::can_convert_strict(args[i]->get_type(), expected)) {
			r_error->error = GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT;
			r_error->argument = i;
			r_error->expected = expected;
			return;
		}
	}

	// The engine's result slot is a constructed Variant.
	*static_cast<Variant *>(r_return) = bind->call(p_instance, args);
}

void MethodBind::bind_ptrcall(void *p_method_userdata, GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) {
	static_cast<const MethodBind *>(p_method_userdata)->ptrcall(p_instance, p_args, r_ret);
}

} // namespace godot
