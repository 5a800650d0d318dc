/*
 * Sends a list of Variants to the engine's printerr function, which takes any number of arguments.
 */
#include <godot_cpp/variant/utility_functions.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

void UtilityFunctions::printerr_internal(const Variant **p_args, int p_arg_count) {
	// The lambda runs once, so a failed lookup prints its error a single time and later calls
	// return silently.
	static const GDExtensionPtrUtilityFunction function = [] {
		const StringName name("printerr");
		GDExtensionPtrUtilityFunction found = internal::gdextension_interface_variant_get_ptr_utility_function(name._native_ptr(), 2648703342);
		if (!found) {
			ERR_PRINT("Method bind was not found. Likely the engine method changed to an incompatible version.");
		}
		return found;
	}();
	if (!function) {
		return;
	}
	// Gives the engine constructed storage for the return value, which is then dropped.
	Variant result;
	function(result._native_ptr(), reinterpret_cast<const GDExtensionConstTypePtr *>(p_args), p_arg_count);
}

} // namespace godot
