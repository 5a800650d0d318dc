/*
 * Lets an editor extension reach the project's file tree: the interface singleton gives the file
 * system, that gives the root directory, and directories give subdirectories and file paths by
 * index. Each method caches its method bind on first use and calls the engine through
 * call_method_bind with _owner as the instance. Objects that come back as raw engine pointers are
 * turned into wrappers by get_object_instance_binding.
 */
#include <godot_cpp/classes/editor_interface.hpp>

#include <godot_cpp/core/engine_ptrcall.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <cstdint>

namespace godot {

// Not kept for the core level's cleanup as the other singletons are: the engine frees this one
// with the editor's types, and its wrapper with it.
EditorInterface *EditorInterface::get_singleton() {
	// The singleton is asked for again on each call, so no pointer is held here past the engine's
	// own object.
	const StringName name("EditorInterface");
	return internal::get_object_instance_binding<EditorInterface>(internal::gdextension_interface_global_get_singleton(name._native_ptr()));
}

EditorFileSystem *EditorInterface::get_resource_filesystem() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorInterface", "get_resource_filesystem", 780151678);
	// Starts as null because call_method_bind leaves the slot untouched when the bind is missing.
	GodotObject *result = nullptr;
	internal::call_method_bind(method_bind, _owner, nullptr, &result);
	return internal::get_object_instance_binding<EditorFileSystem>(result);
}

EditorFileSystemDirectory *EditorFileSystem::get_filesystem() {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorFileSystem", "get_filesystem", 842323275);
	GodotObject *result = nullptr;
	internal::call_method_bind(method_bind, _owner, nullptr, &result);
	return internal::get_object_instance_binding<EditorFileSystemDirectory>(result);
}

bool EditorFileSystem::is_scanning() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorFileSystem", "is_scanning", 36873697);
	// A bool result occupies one byte in a pointer call; a skipped call reads as not scanning.
	uint8_t result = 0;
	internal::call_method_bind(method_bind, _owner, nullptr, &result);
	return result != 0;
}

void EditorFileSystem::reimport_files(const PackedStringArray &p_files) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorFileSystem", "reimport_files", 4015028928);
	const GDExtensionConstTypePtr args[] = { p_files._native_ptr() };
	// The method returns nothing, hence the null result slot.
	internal::call_method_bind(method_bind, _owner, args, nullptr);
}

int32_t EditorFileSystemDirectory::get_subdir_count() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorFileSystemDirectory", "get_subdir_count", 3905245786);
	// Pointer calls carry integers as 64 bits, so the engine writes eight bytes here; an int32_t
	// slot would be overrun. The value is narrowed afterwards.
	int64_t result = 0;
	internal::call_method_bind(method_bind, _owner, nullptr, &result);
	return static_cast<int32_t>(result);
}

EditorFileSystemDirectory *EditorFileSystemDirectory::get_subdir(int32_t p_idx) {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorFileSystemDirectory", "get_subdir", 2330964164);
	// Widened first, since the engine reads eight bytes through the argument pointer and p_idx has
	// four.
	const int64_t idx = p_idx;
	const GDExtensionConstTypePtr args[] = { &idx };
	GodotObject *result = nullptr;
	internal::call_method_bind(method_bind, _owner, args, &result);
	return internal::get_object_instance_binding<EditorFileSystemDirectory>(result);
}

int32_t EditorFileSystemDirectory::get_file_count() const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorFileSystemDirectory", "get_file_count", 3905245786);
	// Zero makes a loop over the files do nothing when the bind is missing.
	int64_t result = 0;
	internal::call_method_bind(method_bind, _owner, nullptr, &result);
	return static_cast<int32_t>(result);
}

String EditorFileSystemDirectory::get_file_path(int32_t p_idx) const {
	static const GDExtensionMethodBindPtr method_bind = internal::get_method_bind("EditorFileSystemDirectory", "get_file_path", 844755477);
	const int64_t idx = p_idx;
	const GDExtensionConstTypePtr args[] = { &idx };
	// The engine assigns into this slot, so it has to be a constructed String before the call; it
	// stays empty if the call is skipped.
	String result;
	internal::call_method_bind(method_bind, _owner, args, result._native_ptr());
	return result;
}

} // namespace godot
