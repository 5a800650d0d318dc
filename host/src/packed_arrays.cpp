// Models the engine's packed arrays (Vector<T> over copy-on-write CowData, 16-byte handle):
// copies share one block until a write (ptrw) copies it; core/templates/cowdata.h, core/variant/variant_call.cpp.
#include "internal.h"

namespace corvane_host {
namespace internal {

// ---- PackedByteArray ----

static PackedByteArrayStorage &bytes_of(void *p) {
	// The handle is viewed in place: p must point to memory that already holds a
	// PackedByteArrayStorage, either from one of the constructors below or from the engine side's
	// equivalent layout.
	return *reinterpret_cast<PackedByteArrayStorage *>(p);
}
static const PackedByteArrayStorage &bytes_of(const void *p) {
	return *reinterpret_cast<const PackedByteArrayStorage *>(p);
}

// Gives up one reference. fetch_sub returns the count before the subtraction, so the caller that
// reads 1 was the last holder and deletes the block. The acq_rel order makes the other holders'
// earlier accesses finish before that delete. Null, the empty array, is accepted.
static void release(ByteBuffer *p_buffer) {
	if (p_buffer && p_buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		delete p_buffer;
	}
}

// An empty input allocates nothing: a null buffer is how an empty array is represented, and the
// readers below check for it. r_dest is treated as raw memory, so a live array there would lose
// its reference.
void byte_array_construct(void *r_dest, const std::vector<uint8_t> &p_bytes) {
	ByteBuffer *buffer = nullptr;
	if (!p_bytes.empty()) {
		buffer = new ByteBuffer;
		buffer->bytes = p_bytes;
	}
	new (r_dest) PackedByteArrayStorage{ buffer, nullptr };
}

void byte_array_copy_construct(void *r_dest, const void *p_src) {
	ByteBuffer *buffer = bytes_of(p_src).buffer;
	// Relaxed order is enough for the increment, because the source handle already holds a
	// reference and the count cannot reach zero meanwhile.
	if (buffer) {
		buffer->refs.fetch_add(1, std::memory_order_relaxed);
	}
	new (r_dest) PackedByteArrayStorage{ buffer, nullptr };
}

void byte_array_destroy(void *p_self) {
	release(bytes_of(p_self).buffer);
	// Clearing the pointer leaves a valid empty array, so a second destroy does nothing and
	// byte_array_resize can use this call for size 0.
	bytes_of(p_self).buffer = nullptr;
}

void byte_array_assign(void *p_self, const void *p_src) {
	if (p_self == p_src) {
		return;
	}
	ByteBuffer *buffer = bytes_of(p_src).buffer;
	// The new reference is taken before the old one is dropped. If both handles already share a
	// block with 2 references, the count goes to 3 and back to 2, and the block stays alive
	// throughout.
	if (buffer) {
		buffer->refs.fetch_add(1, std::memory_order_relaxed);
	}
	release(bytes_of(p_self).buffer);
	bytes_of(p_self).buffer = buffer;
}

// Returns a copy of the bytes, so the caller can change the result without touching a shared
// block.
std::vector<uint8_t> byte_array_bytes(const void *p_self) {
	const ByteBuffer *buffer = bytes_of(p_self).buffer;
	return buffer ? buffer->bytes : std::vector<uint8_t>();
}

// Exposes the identity of the storage rather than its contents: two handles that share a block
// give the same pointer, and an array without a block gives null.
const void *byte_array_block(const void *p_self) {
	return bytes_of(p_self).buffer;
}

static int64_t byte_array_size(const void *p_self) {
	const ByteBuffer *buffer = bytes_of(p_self).buffer;
	return buffer ? int64_t(buffer->bytes.size()) : 0;
}

// CowData::_copy_on_write.
static std::vector<uint8_t> &writable(void *p_self) {
	PackedByteArrayStorage &s = bytes_of(p_self);
	// Each write goes through here first. A missing block is created empty, a block with one
	// holder is used as it is, and a shared one is replaced by a private copy. The returned
	// reference belongs to this handle's current block and must not be kept past a destroy or
	// assign.
	if (!s.buffer) {
		s.buffer = new ByteBuffer;
	} else if (s.buffer->refs.load(std::memory_order_acquire) > 1) {
		ByteBuffer *copy = new ByteBuffer;
		copy->bytes = s.buffer->bytes;
		// Released only after the bytes are copied, since this handle's reference is what keeps
		// the old block alive during the copy. With 2 holders, the old block drops to 1 and the
		// copy belongs to this handle alone.
		release(s.buffer);
		s.buffer = copy;
	}
	return s.buffer->bytes;
}

// Vector::resize: 0 frees the block; returns the engine's Error.
static int64_t byte_array_resize(void *p_self, int64_t p_size) {
	if (p_size < 0) {
		return 31; // ERR_INVALID_PARAMETER
	}
	// Size 0 skips writable, so a shared block is not copied just to be emptied; the other holders
	// keep theirs.
	if (p_size == 0) {
		byte_array_destroy(p_self);
		return 0;
	}
	// Growing fills with zeros and shrinking cuts the tail: {1, 2, 3} resized to 5 gives {1, 2, 3,
	// 0, 0}, and resized to 2 gives {1, 2}.
	writable(p_self).resize(size_t(p_size), 0);
	return 0;
}

static uint8_t *gde_packed_byte_array_operator_index(GDExtensionTypePtr p_self, GDExtensionInt p_index) {
	// The range check comes before writable, so a bad index neither allocates nor detaches a
	// shared block. A valid index detaches even if the caller only reads, because the returned
	// pointer allows writing. A later resize or push_back may move the bytes and leave that
	// pointer dangling.
	if (p_index < 0 || p_index >= byte_array_size(p_self)) {
		return nullptr;
	}
	return &writable(p_self)[size_t(p_index)];
}

static const uint8_t *gde_packed_byte_array_operator_index_const(GDExtensionConstTypePtr p_self, GDExtensionInt p_index) {
	// An array without a block has size 0 and fails this check for every index, so the buffer is
	// not null below. The shared block is read in place, without a copy.
	if (p_index < 0 || p_index >= byte_array_size(p_self)) {
		return nullptr;
	}
	return &bytes_of(p_self).buffer->bytes[size_t(p_index)];
}

static void builtin_bytes_size(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<int64_t *>(r_return) = byte_array_size(p_base);
}

// A bool result is written as one byte, while sizes and error codes are written as int64_t.
static void builtin_bytes_is_empty(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<uint8_t *>(r_return) = byte_array_size(p_base) == 0;
}

static void builtin_bytes_resize(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<int64_t *>(r_return) = byte_array_resize(p_base, *reinterpret_cast<const int64_t *>(p_args[0]));
}

static void builtin_bytes_push_back(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	// The argument arrives as a 64-bit integer and only its low 8 bits are kept: 300 is stored as
	// 44, and -1 as 255.
	writable(p_base).push_back(uint8_t(*reinterpret_cast<const int64_t *>(p_args[0])));
	// The caller may pass a null r_return here; the size, is_empty and resize functions write to
	// it unconditionally.
	if (r_return) {
		*reinterpret_cast<uint8_t *>(r_return) = 1;
	}
}

const std::vector<BuiltinMethodEntry> &byte_array_builtins() {
	// Built on the first call and kept for the rest of the program, so pointers to the table stay
	// valid. push_back and append share one function. gde_variant_get_ptr_builtin_method matches
	// the name and then the hash.
	static const std::vector<BuiltinMethodEntry> entries = {
		{ "size", 3173160232u, &builtin_bytes_size },
		{ "is_empty", 3918633141u, &builtin_bytes_is_empty },
		{ "resize", 848867239u, &builtin_bytes_resize },
		{ "push_back", 694024632u, &builtin_bytes_push_back },
		{ "append", 694024632u, &builtin_bytes_push_back },
	};
	return entries;
}

// ---- PackedStringArray ----

static PackedStringArrayStorage &strings_of(void *p) {
	return *reinterpret_cast<PackedStringArrayStorage *>(p);
}
static const PackedStringArrayStorage &strings_of(const void *p) {
	return *reinterpret_cast<const PackedStringArrayStorage *>(p);
}

// The elements were built one by one with the string construct functions, so the last holder ends
// each with string_destroy before the block itself is deleted.
static void release(StringArrayBuffer *p_buffer) {
	if (p_buffer && p_buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		for (StringStorage &s : p_buffer->strings) {
			string_destroy(&s);
		}
		delete p_buffer;
	}
}

void string_array_construct(void *r_dest, const std::vector<std::string> &p_strings) {
	StringArrayBuffer *buffer = nullptr;
	if (!p_strings.empty()) {
		buffer = new StringArrayBuffer;
		// All slots are created up front, so the vector does not reallocate while the strings are
		// built in place.
		buffer->strings.resize(p_strings.size());
		for (size_t i = 0; i < p_strings.size(); i++) {
			string_construct_utf8(&buffer->strings[i], p_strings[i]);
		}
	}
	new (r_dest) PackedStringArrayStorage{ buffer, nullptr };
}

void string_array_copy_construct(void *r_dest, const void *p_src) {
	StringArrayBuffer *buffer = strings_of(p_src).buffer;
	if (buffer) {
		buffer->refs.fetch_add(1, std::memory_order_relaxed);
	}
	new (r_dest) PackedStringArrayStorage{ buffer, nullptr };
}

void string_array_destroy(void *p_self) {
	release(strings_of(p_self).buffer);
	strings_of(p_self).buffer = nullptr;
}

void string_array_assign(void *p_self, const void *p_src) {
	if (p_self == p_src) {
		return;
	}
	StringArrayBuffer *buffer = strings_of(p_src).buffer;
	if (buffer) {
		buffer->refs.fetch_add(1, std::memory_order_relaxed);
	}
	// Same order as in byte_array_assign: the source's block is already counted, so dropping the
	// old one cannot free it.
	release(strings_of(p_self).buffer);
	strings_of(p_self).buffer = buffer;
}

// Converts each element to UTF-8 in array order; the result is independent of the block.
std::vector<std::string> string_array_strings(const void *p_self) {
	std::vector<std::string> out;
	const StringArrayBuffer *buffer = strings_of(p_self).buffer;
	if (buffer) {
		for (const StringStorage &s : buffer->strings) {
			out.push_back(string_utf8(&s));
		}
	}
	return out;
}

static int64_t string_array_size(const void *p_self) {
	const StringArrayBuffer *buffer = strings_of(p_self).buffer;
	return buffer ? int64_t(buffer->strings.size()) : 0;
}

// The string counterpart of writable: after it returns, this handle is the block's only holder and
// its elements may be changed.
static std::vector<StringStorage> &writable_strings(void *p_self) {
	PackedStringArrayStorage &s = strings_of(p_self);
	if (!s.buffer) {
		s.buffer = new StringArrayBuffer;
	} else if (s.buffer->refs.load(std::memory_order_acquire) > 1) {
		StringArrayBuffer *copy = new StringArrayBuffer;
		copy->strings.resize(s.buffer->strings.size());
		// Elements are copied through string_copy_construct, so each string in the new block has
		// its own construction to match the string_destroy in release.
		for (size_t i = 0; i < copy->strings.size(); i++) {
			string_copy_construct(&copy->strings[i], &s.buffer->strings[i]);
		}
		release(s.buffer);
		s.buffer = copy;
	}
	return s.buffer->strings;
}

static void builtin_strings_size(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<int64_t *>(r_return) = string_array_size(p_base);
}

static void builtin_strings_is_empty(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<uint8_t *>(r_return) = string_array_size(p_base) == 0;
}

static void builtin_strings_push_back(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	std::vector<StringStorage> &strings = writable_strings(p_base);
	// Adds an empty slot and then builds the copied string in it. Detaching comes first, so other
	// holders of the old block do not see the new element.
	strings.emplace_back();
	string_copy_construct(&strings.back(), p_args[0]);
	if (r_return) {
		*reinterpret_cast<uint8_t *>(r_return) = 1;
	}
}

static void builtin_strings_resize(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	const int64_t size = *reinterpret_cast<const int64_t *>(p_args[0]);
	int64_t error = 0;
	if (size < 0) {
		// The same code that byte_array_resize returns for a negative size; the array is left as
		// it was.
		error = 31;
	} else if (size == 0) {
		string_array_destroy(p_base);
	} else {
		std::vector<StringStorage> &strings = writable_strings(p_base);
		// Dropped strings need string_destroy before their slot goes, so shrinking is done one
		// element at a time: from 5 to 3, the last two are destroyed and popped.
		while (int64_t(strings.size()) > size) {
			string_destroy(&strings.back());
			strings.pop_back();
		}
		// After the loop this can only add empty strings at the end, or do nothing if the size
		// already fits.
		strings.resize(size_t(size));
	}
	*reinterpret_cast<int64_t *>(r_return) = error;
}

static void builtin_strings_has(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	bool found = false;
	const StringArrayBuffer *buffer = strings_of(p_base).buffer;
	if (buffer) {
		for (const StringStorage &s : buffer->strings) {
			// Compares text, not storage, so equal strings from different sources match. Once
			// found is true the comparison is skipped, though the loop still runs to the end.
			found = found || string_text(&s) == string_text(p_args[0]);
		}
	}
	*reinterpret_cast<uint8_t *>(r_return) = found;
}

const std::vector<BuiltinMethodEntry> &string_array_builtins() {
	static const std::vector<BuiltinMethodEntry> entries = {
		{ "size", 3173160232u, &builtin_strings_size },
		{ "is_empty", 3918633141u, &builtin_strings_is_empty },
		{ "push_back", 816187996u, &builtin_strings_push_back },
		{ "append", 816187996u, &builtin_strings_push_back },
		{ "resize", 848867239u, &builtin_strings_resize },
		{ "has", 2566493496u, &builtin_strings_has },
	};
	return entries;
}

void register_packed_array_interface(InterfaceTable &r_table) {
	add_function(r_table, "packed_byte_array_operator_index", &gde_packed_byte_array_operator_index);
	add_function(r_table, "packed_byte_array_operator_index_const", &gde_packed_byte_array_operator_index_const);
}

} // namespace internal
} // namespace corvane_host
