// Models the engine's FileAccess on the real file system: open (read mode) into a reference-counted object,
// get_length, get_buffer, and the static get_file_as_bytes and file_exists: core/io/file_access.cpp,
// drivers/unix/file_access_unix.cpp.
#include "internal.h"

#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <iterator>

namespace corvane_host {
namespace internal {

// Script paths are turned into system paths through two process-wide directories, and whole files
// are read into memory from there. The FileAccess methods registered here and the plain helpers
// used by other sources both go through the same path mapping and the same regular-file check.
// Opening copies the file's bytes into an object, and later length and buffer calls work on that
// copy, never on the disk. A changed directory setting therefore affects later lookups but not
// files already open.
static constexpr int64_t MODE_READ = 1;

struct FileAccessObject : HostObject {
	std::vector<uint8_t> contents;
	// Read cursor into contents. It grows only by the count get_buffer hands out, so it never
	// passes the end.
	uint64_t position = 0;

	explicit FileAccessObject(const ClassInfo *p_class) :
			HostObject(p_class) {}
};

static std::string project_dir;

void set_project_directory(const std::string &p_dir) {
	project_dir = p_dir;
	// Trailing slashes go because system_path adds its own: "/proj//" becomes "/proj". The size
	// check keeps a bare "/" from becoming empty, which would mean the working directory.
	while (project_dir.size() > 1 && project_dir.back() == '/') {
		project_dir.pop_back();
	}
}

const std::string &project_directory() {
	return project_dir;
}

static std::string user_dir;

void set_user_directory(const std::string &p_dir) {
	user_dir = p_dir;
}

// res:// is the project directory (the working directory until a test sets one), user:// the user
// data directory once a test sets one.
std::string system_path(const std::string &p_path) {
	const std::string res = "res://";
	const std::string user = "user://";
	if (p_path.compare(0, res.size(), res) == 0) {
		return project_dir.empty() ? p_path.substr(res.size()) : project_dir + "/" + p_path.substr(res.size());
	}
	if (!user_dir.empty() && p_path.compare(0, user.size(), user) == 0) {
		return user_dir + "/" + p_path.substr(user.size());
	}
	return p_path;
}

bool file_exists(const std::string &p_path) {
	const std::string path = system_path(p_path);
	struct stat st = {};
	if (stat(path.c_str(), &st) != 0 || access(path.c_str(), F_OK) != 0) {
		return false;
	}
	// A directory passes the stat call but is refused here; stat follows symbolic links, so a link
	// to a regular file counts.
	return S_ISREG(st.st_mode);
}

// FileAccess::open with an error pointer (the script binding): no message, null when it cannot open.
static FileAccessObject *open_for_read(const std::string &p_path) {
	if (!file_exists(p_path)) {
		return nullptr;
	}
	std::ifstream in(system_path(p_path), std::ios::binary);
	if (!in) {
		return nullptr;
	}
	FileAccessObject *file = new FileAccessObject(find_class_info("FileAccess"));
	file->contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	return file;
}

static void set_bytes(void *r_ret, const std::vector<uint8_t> &p_bytes) {
	PackedByteArrayStorage tmp;
	byte_array_construct(&tmp, p_bytes);
	// r_ret is assigned to, not constructed, because it already holds an array; the temporary then
	// gives up its own hold on the bytes.
	byte_array_assign(r_ret, &tmp);
	byte_array_destroy(&tmp);
}

void declare_file_access_class() {
	ClassInfo &file_access = declare_engine_class("FileAccess", "RefCounted", nullptr);

	declare_engine_method(file_access, "open", 1247358404u, {}, GDEXTENSION_VARIANT_TYPE_OBJECT,
			{ { "path", GDEXTENSION_VARIANT_TYPE_STRING }, { "flags", GDEXTENSION_VARIANT_TYPE_INT } }, GDEXTENSION_METHOD_FLAG_STATIC,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				const std::string path = string_utf8(p_args[0]);
				const int64_t flags = *reinterpret_cast<const int64_t *>(p_args[1]);
				HostObject **slot = reinterpret_cast<HostObject **>(r_ret);
				// The return slot may already hold a reference. It is set aside and released last,
				// after the slot has its new value, so the slot is null on failure and never
				// points at a released object.
				HostObject *old = *slot;
				*slot = nullptr;
				// The flags must equal read mode exactly; any other value reports an error and
				// returns null.
				if (flags != MODE_READ) {
					engine_error("stand-in: FileAccess.open with mode " + itos(flags) + " is not modelled");
				} else if (FileAccessObject *file = open_for_read(path)) {
					ref_init_ref(file); // the Ref the engine returns
					*slot = file;
				}
				if (old) {
					ref_release(old);
				}
			});
	declare_engine_method(file_access, "get_length", 3905245786u, {}, GDEXTENSION_VARIANT_TYPE_INT, {}, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *self, const void *const *, void *r_ret) {
				*reinterpret_cast<int64_t *>(r_ret) = int64_t(static_cast<FileAccessObject *>(self)->contents.size());
			})
			.record.return_value.metadata = GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_UINT64;
	declare_engine_method(file_access, "get_buffer", 4131300905u, {}, GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY,
			{ { "length", GDEXTENSION_VARIANT_TYPE_INT } }, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *self, const void *const *p_args, void *r_ret) {
				FileAccessObject *file = static_cast<FileAccessObject *>(self);
				const int64_t length = *reinterpret_cast<const int64_t *>(p_args[0]);
				if (length < 0) {
					engine_error("Length of buffer cannot be smaller than 0.");
					set_bytes(r_ret, {});
					return;
				}
				// The min keeps this unsigned subtraction from wrapping. With 10 bytes, position 8
				// and length 5, available is 2, so 2 bytes are returned and position becomes 10;
				// the next call gives an empty array without an error.
				const uint64_t available = file->contents.size() - std::min<uint64_t>(file->position, file->contents.size());
				const uint64_t count = std::min<uint64_t>(uint64_t(length), available);
				std::vector<uint8_t> bytes(file->contents.begin() + int64_t(file->position), file->contents.begin() + int64_t(file->position + count));
				file->position += count;
				set_bytes(r_ret, bytes);
			});
	declare_engine_method(file_access, "get_file_as_bytes", 659035735u, {}, GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY,
			{ { "path", GDEXTENSION_VARIANT_TYPE_STRING } }, GDEXTENSION_METHOD_FLAG_STATIC,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				// The binding passes an error pointer, so a file that cannot be opened gives an empty array and no message.
				FileAccessObject *file = open_for_read(string_utf8(p_args[0]));
				set_bytes(r_ret, file ? file->contents : std::vector<uint8_t>());
				if (file) {
					// This object was never handed out as a Ref, so it is deleted directly rather
					// than through a reference release.
					object_delete(file);
				}
			});
	declare_engine_method(file_access, "file_exists", 2323990056u, {}, GDEXTENSION_VARIANT_TYPE_BOOL,
			{ { "path", GDEXTENSION_VARIANT_TYPE_STRING } }, GDEXTENSION_METHOD_FLAG_STATIC,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				*reinterpret_cast<uint8_t *>(r_ret) = file_exists(string_utf8(p_args[0]));
			});
}

// ---- Whole files and directories, as the editor writes them ----

bool read_bytes(const std::string &p_path, std::vector<uint8_t> &r_bytes) {
	// On this early return r_bytes keeps its old contents; past it, they are replaced.
	if (!file_exists(p_path)) {
		return false;
	}
	std::ifstream in(system_path(p_path), std::ios::binary);
	r_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	// An empty file succeeds with no bytes, whereas a failed open leaves the stream's fail bit set
	// and returns false, so callers can tell the two apart.
	return bool(in) || in.eof();
}

} // namespace internal
} // namespace corvane_host
