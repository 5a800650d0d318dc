// Models the engine's FileAccess on the real file system: open (read mode) into a reference-counted object,
// get_length, get_buffer, the static get_file_as_bytes and file_exists, and the whole-file writes and DirAccess
// calls the editor makes: core/io/file_access.cpp, core/io/dir_access.cpp, drivers/unix/file_access_unix.cpp.
#include "internal.h"

#ifdef _WIN32
#include <direct.h>
#endif
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

namespace corvane_host {
namespace internal {

static constexpr int64_t MODE_READ = 1;

struct FileAccessObject : HostObject {
	std::vector<uint8_t> contents;
	uint64_t position = 0;

	explicit FileAccessObject(const ClassInfo *p_class) :
			HostObject(p_class) {}
};

static std::string project_dir;

void set_project_directory(const std::string &p_dir) {
	project_dir = p_dir;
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
				HostObject *old = *slot;
				*slot = nullptr;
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
	if (!file_exists(p_path)) {
		return false;
	}
	std::ifstream in(system_path(p_path), std::ios::binary);
	r_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	return bool(in) || in.eof();
}

bool write_bytes(const std::string &p_path, const std::vector<uint8_t> &p_bytes) {
	std::ofstream out(system_path(p_path), std::ios::binary | std::ios::trunc);
	out.write(reinterpret_cast<const char *>(p_bytes.data()), std::streamsize(p_bytes.size()));
	return bool(out);
}

static int make_dir(const std::string &p_path) {
#ifdef _WIN32
	return _mkdir(p_path.c_str());
#else
	return mkdir(p_path.c_str(), 0755);
#endif
}

bool make_dir_recursive(const std::string &p_path) {
	const std::string path = system_path(p_path);
	for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
		const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
		if (!part.empty() && make_dir(part) != 0 && errno != EEXIST) {
			return false;
		}
		if (slash == std::string::npos) {
			return true;
		}
	}
}

static void list_into(const std::string &p_root, const std::string &p_relative, const std::vector<std::string> &p_skip, std::vector<std::string> &r_files) {
	DIR *dir = opendir((p_root + (p_relative.empty() ? "" : "/" + p_relative)).c_str());
	if (!dir) {
		return;
	}
	while (dirent *entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name == "." || name == "..") {
			continue;
		}
		const std::string relative = p_relative.empty() ? name : p_relative + "/" + name;
		struct stat st = {};
		if (stat((p_root + "/" + relative).c_str(), &st) != 0) {
			continue;
		}
		if (S_ISDIR(st.st_mode)) {
			if (std::find(p_skip.begin(), p_skip.end(), relative) == p_skip.end()) {
				list_into(p_root, relative, p_skip, r_files);
			}
		} else if (S_ISREG(st.st_mode)) {
			r_files.push_back(relative);
		}
	}
	closedir(dir);
}

std::vector<std::string> list_files(const std::string &p_dir, const std::vector<std::string> &p_skip) {
	std::vector<std::string> files;
	list_into(system_path(p_dir), "", p_skip, files);
	std::sort(files.begin(), files.end());
	return files;
}

} // namespace internal
} // namespace corvane_host
