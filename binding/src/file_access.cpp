/*
 * Opens files and reads their length and bytes through the engine's FileAccess class. Opening and
 * the existence test are static and pass a null instance, while the reading methods work on the
 * object that open returned. Results are preset, so a missing method bind gives false, zero or an
 * empty array.
 */
#include <godot_cpp/classes/file_access.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>

namespace godot {

Ref<FileAccess> FileAccess::open(const String &p_path, ModeFlags p_flags) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("FileAccess", "open", 1247358404);
	// The enum is copied into 64 bits because the engine reads an integer argument at that width.
	const int64_t flags = p_flags;
	const GDExtensionConstTypePtr args[] = { p_path._native_ptr(), &flags };
	// The engine leaves one reference in the result slot, which the returned Ref takes over.
	GodotObject *result = nullptr;
	internal::call_method_bind(method_bind, nullptr, args, &result);
	return Ref<FileAccess>::_gde_internal_constructor(internal::get_object_instance_binding<FileAccess>(result));
}

bool FileAccess::file_exists(const String &p_path) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("FileAccess", "file_exists", 2323990056);
	const GDExtensionConstTypePtr args[] = { p_path._native_ptr() };
	uint8_t result = 0;
	internal::call_method_bind(method_bind, nullptr, args, &result);
	return result != 0;
}

uint64_t FileAccess::get_length() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("FileAccess", "get_length", 3905245786);
	int64_t result = 0;
	internal::call_method_bind(method_bind, _owner, nullptr, &result);
	return static_cast<uint64_t>(result);
}

PackedByteArray FileAccess::get_buffer(int64_t p_length) const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("FileAccess", "get_buffer", 4131300905);
	// p_length already has the width the engine reads, so its own address serves as the argument.
	const GDExtensionConstTypePtr args[] = { &p_length };
	PackedByteArray result;
	internal::call_method_bind(method_bind, _owner, args, result._native_ptr());
	return result;
}

} // namespace godot
