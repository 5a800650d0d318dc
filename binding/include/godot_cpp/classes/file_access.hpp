/*
 * Gives this library the engine's file access: open yields a counted handle, and the length and
 * buffer calls then read through that handle.
 */
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cstdint>

namespace godot {

class FileAccess : public RefCounted {
	GDEXTENSION_CLASS(FileAccess, RefCounted)

public:
	// READ_WRITE keeps what the file already holds, while WRITE_READ empties it first.
	enum ModeFlags {
		READ = 1,
		WRITE = 2,
		READ_WRITE = 3,
		WRITE_READ = 7,
	};

	// A null reference when the file cannot be opened.
	static Ref<FileAccess> open(const String &p_path, ModeFlags p_flags);
	static bool file_exists(const String &p_path);

	uint64_t get_length() const;
	PackedByteArray get_buffer(int64_t p_length) const;
};

} // namespace godot
