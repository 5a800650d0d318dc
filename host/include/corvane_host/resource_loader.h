// The engine's ResourceLoader singleton: its ordered list of format loaders and loading by path.
#pragma once

#include "object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane_host {

namespace resource_loader {

// The singleton object (global_get_singleton("ResourceLoader")).
Object singleton();
// The installed loaders, first consulted first.
std::vector<Object> loaders();
// add_resource_format_loader / remove_resource_format_loader, as the library calls them.
void add_loader(const Object &p_loader, bool p_at_front = false);
void remove_loader(const Object &p_loader);

// ResourceFormatLoader::CacheMode and ResourceLoader::ThreadLoadStatus, with the engine's values.
enum CacheMode : int64_t {
	CACHE_MODE_IGNORE = 0,
	CACHE_MODE_REUSE = 1,
	CACHE_MODE_REPLACE = 2,
	CACHE_MODE_IGNORE_DEEP = 3,
	CACHE_MODE_REPLACE_DEEP = 4,
};

enum ThreadLoadStatus : int {
	THREAD_LOAD_INVALID_RESOURCE = 0,
	THREAD_LOAD_IN_PROGRESS = 1,
	THREAD_LOAD_FAILED = 2,
	THREAD_LOAD_LOADED = 3,
};

// ResourceLoader::load. The path is made local first: a relative path is under res://, an absolute one
// inside the project directory becomes a res:// path. With CACHE_MODE_REUSE a resource already loaded
// from that path and still alive is returned without asking a loader; otherwise the first loader (in list
// order) whose recognized extensions end the path (case-insensitive) and that handles the type hint is
// asked to _load it, with the local path. A loaded resource is cached under the path (not with
// CACHE_MODE_IGNORE*); the cache holds no reference. _load's int result is the error (r_error), any
// other result OK, nil included. Returns the resource, or a null Object with the engine's error lines.
Object load(const std::string &p_path, const std::string &p_type_hint = "", int64_t p_cache_mode = CACHE_MODE_REUSE, int64_t *r_error = nullptr);

// ResourceLoader::load_threaded_request, load_threaded_get_status, load_threaded_get: the load runs on a
// thread of its own; its status is THREAD_LOAD_IN_PROGRESS, then THREAD_LOAD_LOADED when the error is OK
// and THREAD_LOAD_FAILED otherwise; THREAD_LOAD_INVALID_RESOURCE for a path with no request or whose
// result was collected. load_threaded_get waits for the load and forgets the request (r_error 31,
// ERR_INVALID_PARAMETER, when there was none).
int64_t load_threaded_request(const std::string &p_path, const std::string &p_type_hint = "", bool p_use_sub_threads = false, int64_t p_cache_mode = CACHE_MODE_REUSE);
int load_threaded_get_status(const std::string &p_path);
Object load_threaded_get(const std::string &p_path, int64_t *r_error = nullptr);

// The directory res:// stands for (ProjectSettings' resource path). Each Engine starts with none: res://
// is then the working directory and absolute paths stay as they are.
void set_project_directory(const std::string &p_dir);
// The directory user:// stands for (OS::get_user_data_dir). Each Engine starts with none: user:// paths then
// name no file.
void set_user_directory(const std::string &p_dir);

// ResourceLoader::exists.
bool exists(const std::string &p_path, const std::string &p_type_hint = "");

} // namespace resource_loader

} // namespace corvane_host
