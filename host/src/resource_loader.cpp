// Models the engine's ResourceLoader singleton and the ResourceFormatLoader base: the ordered loader list, add/remove,
// recognize_path by extension and type, load with the resource cache, threaded loads, exists: core/io/resource_loader.cpp.
#include "internal.h"

#include "corvane_host/resource_loader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <thread>

namespace corvane_host {
namespace internal {

// add_loader refuses a loader once the list holds this many entries, and the engine's own loaders
// count towards it.
static constexpr int MAX_LOADERS = 64;

struct ResourceLoaderObject : HostObject {
	// Guards loaders only. It is not recursive, so nothing that may come back to add_loader or
	// remove_loader should run while it is held.
	std::mutex mutex;
	// List order is priority: load_from_loaders and exists walk it from the front. The same loader
	// may be in it twice, with one reference for each entry.
	std::vector<HostObject *> loaders; // each holds a reference

	explicit ResourceLoaderObject(const ClassInfo *p_class) :
			HostObject(p_class) {}
};

// Null until resource_loader_setup has run. The functions below that lock its mutex dereference it
// without a check, so setup has to come first.
static ResourceLoaderObject *singleton_object = nullptr;

HostObject *resource_loader_singleton() {
	return singleton_object;
}

// Copies the list under the lock and lets callers walk the copy unlocked. A loader's virtual can
// then add or remove loaders without deadlocking on the mutex or invalidating the iteration. The
// copy takes no references of its own.
static std::vector<HostObject *> loader_snapshot() {
	std::lock_guard<std::mutex> lock(singleton_object->mutex);
	return singleton_object->loaders;
}

// ::ResourceLoader::add_resource_format_loader.
static void add_loader(HostObject *p_loader, bool p_at_front) {
	// Null and objects of another class share one error, and the list stays unchanged.
	if (!p_loader || !p_loader->is_class("ResourceFormatLoader")) {
		engine_error("Condition \"p_format_loader.is_null()\" is true.");
		return;
	}
	std::lock_guard<std::mutex> lock(singleton_object->mutex);
	if (int(singleton_object->loaders.size()) >= MAX_LOADERS) {
		engine_error("Condition \"loader_count >= MAX_LOADERS\" is true.");
		return;
	}
	// The list's own reference is taken before the pointer is stored. remove_loader or
	// resource_loader_teardown gives it back.
	ref_init_ref(p_loader);
	if (p_at_front) {
		singleton_object->loaders.insert(singleton_object->loaders.begin(), p_loader);
	} else {
		singleton_object->loaders.push_back(p_loader);
	}
}

static void remove_loader(HostObject *p_loader) {
	if (!p_loader || !p_loader->is_class("ResourceFormatLoader")) {
		engine_error("Condition \"p_format_loader.is_null()\" is true.");
		return;
	}
	// Carries the pointer out of the locked block, so that the release below runs after the mutex
	// is free. Dropping the last reference may run code that uses the loader list.
	HostObject *removed = nullptr;
	{
		std::lock_guard<std::mutex> lock(singleton_object->mutex);
		auto &list = singleton_object->loaders;
		// Finds the first entry only. A loader that was added twice stays installed once and needs
		// a second call.
		auto it = std::find(list.begin(), list.end(), p_loader);
		if (it == list.end()) {
			engine_error("Condition \"i >= loader_count\" is true.");
			return;
		}
		removed = *it;
		list.erase(it);
	}
	ref_release(removed);
}

static std::string lower(std::string p_text) {
	for (char &c : p_text) {
		// The cast to uint8_t matters: std::tolower is undefined for negative values, which bytes
		// of non-ASCII UTF-8 text are where char is signed.
		c = char(std::tolower(uint8_t(c)));
	}
	return p_text;
}

// ResourceFormatLoader::recognize_path without an override: the path ends with ".<extension>", compared without
// case; with a type hint only the extensions of a loader that handles the type count.
static bool recognize_by_extension(HostObject *p_loader, const std::string &p_path, const std::string &p_type_hint) {
	// An empty hint skips the type question altogether, so the extension alone decides.
	if (!p_type_hint.empty() && !call_virtual(p_loader, "_handles_type", { Value::string_name(p_type_hint) }).as_bool()) {
		return false;
	}
	const Value extensions = call_virtual(p_loader, "_get_recognized_extensions", {});
	const std::string path = lower(p_path);
	for (const std::string &e : extensions.as_strings()) {
		// Extensions may come with or without the leading dot. "TRES" and ".tres" both become
		// ".tres", and the dot keeps a name such as "mytres" from matching.
		const std::string ext = lower(e.empty() || e[0] != '.' ? "." + e : e);
		if (path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0) {
			return true;
		}
	}
	return false;
}

// ResourceFormatLoader::recognize_path: an extension's _recognize_path answers first (GDVIRTUAL_CALL).
static bool recognize_path(HostObject *p_loader, const std::string &p_path, const std::string &p_type_hint) {
	return call_virtual(p_loader, "_recognize_path", { Value(p_path), Value::string_name(p_type_hint) }).as_bool();
}

// The engine's numbering (ResourceFormatLoader::CacheMode, Error).
static constexpr int64_t CACHE_MODE_IGNORE = 0;
static constexpr int64_t CACHE_MODE_REUSE = 1;
static constexpr int64_t CACHE_MODE_IGNORE_DEEP = 3;
static constexpr int64_t OK = 0;
static constexpr int64_t ERR_FILE_UNRECOGNIZED = 15;
static constexpr int64_t ERR_INVALID_PARAMETER = 31;

// ResourceFormatLoader::load: an int result is an error code; anything else is success, a nil one included.
static Object format_loader_load(HostObject *p_loader, const std::string &p_path, const std::string &p_original_path, int64_t p_cache_mode, int64_t &r_error) {
	const Value res = call_virtual(p_loader, "_load", { Value(p_path), Value(p_original_path), Value(false), Value(p_cache_mode) });
	// An int is read as a code even when it is 0, so a loader that returns OK as a number yields
	// no resource and no error.
	if (res.type() == Value::Type::INT) {
		r_error = res.as_int();
		return Object();
	}
	r_error = OK;
	if (res.type() != Value::Type::OBJECT) {
		return Object();
	}
	Object resource = res.as_object();
	// An object that is not a Resource is dropped, while r_error stays OK. Callers therefore have
	// to test the returned object as well as the code.
	return resource.is_class("Resource") ? resource : Object();
}

// ResourceLoader::_load: the first loader in list order that recognizes the path and gives a resource.
static Object load_from_loaders(const std::string &p_path, const std::string &p_original_path, const std::string &p_type_hint, int64_t p_cache_mode, int64_t &r_error) {
	bool found = false;
	for (HostObject *loader : loader_snapshot()) {
		if (!recognize_path(loader, p_path, p_type_hint)) {
			continue;
		}
		// Separates the two failures: a loader that took the path and failed leaves its own code
		// in r_error, while a path nobody recognized gets ERR_FILE_UNRECOGNIZED.
		found = true;
		Object res = format_loader_load(loader, p_path, p_original_path, p_cache_mode, r_error);
		if (res) {
			return res;
		}
	}
	if (found) {
		engine_error("Failed loading resource: " + p_path + ".");
	} else {
		r_error = ERR_FILE_UNRECOGNIZED;
		engine_error("No loader found for resource: " + p_path + " (expected type: " + (p_type_hint.empty() ? std::string("unknown") : p_type_hint) + ")");
	}
	return Object();
}

// ResourceCache: path to resource, without holding it; a resource that is gone is no longer found.
static std::mutex cache_mutex;
// Holds instance ids keyed by localized path, guarded by cache_mutex. The entry of a resource that
// is gone stays until a later load overwrites it or teardown clears the map.
static std::map<std::string, uint64_t> resource_cache;

static Object cached(const std::string &p_local_path) {
	std::lock_guard<std::mutex> lock(cache_mutex);
	auto it = resource_cache.find(p_local_path);
	// The lookup by id hands back a reference, which Object::adopt takes over instead of adding
	// another. A null result means that the id no longer leads to an object.
	HostObject *object = it == resource_cache.end() ? nullptr : object_reference_from_id(it->second);
	return object ? Object::adopt(object) : Object();
}

// ResourceLoader::_validate_local_path: a relative path is under res://, an absolute one inside the project becomes
// one (ProjectSettings::localize_path).
static std::string local_path(const std::string &p_path) {
	if (p_path.find("://") != std::string::npos) {
		return p_path;
	}
	// String::is_absolute_path: a leading slash, or a drive as in C:\ or C:/.
	const bool absolute = (!p_path.empty() && (p_path[0] == '/' || p_path[0] == '\\')) ||
			p_path.find(":/") != std::string::npos || p_path.find(":\\") != std::string::npos;
	if (!absolute) {
		return "res://" + p_path;
	}
	const std::string &project = project_directory();
	// The slash belongs to the compared prefix, so with project "/home/p" the path
	// "/home/p2/a.res" does not match. "/home/p/a.res" does, and substr(8) leaves "a.res". The
	// project directory has to come without a trailing slash for this to work.
	if (!project.empty() && p_path.compare(0, project.size() + 1, project + "/") == 0) {
		return "res://" + p_path.substr(project.size() + 1);
	}
	return p_path;
}

// ResourceLoader::_load_start and _run_load_task: CACHE_MODE_REUSE answers from the cache without asking a loader;
// a loaded resource takes the path in the cache unless the cache is ignored. (Resource::copy_from of
// CACHE_MODE_REPLACE is not modelled: the new resource takes the path.)
static Object run_load(const std::string &p_local_path, const std::string &p_type_hint, int64_t p_cache_mode, int64_t &r_error) {
	r_error = OK;
	// The two ignoring modes neither read nor write the cache. Mode 2, which has no constant here,
	// skips the early lookup but still stores its result.
	const bool ignoring = p_cache_mode == CACHE_MODE_IGNORE || p_cache_mode == CACHE_MODE_IGNORE_DEEP;
	if (p_cache_mode == CACHE_MODE_REUSE) {
		// A hit returns whatever is cached under the path. The type hint is not compared with it.
		if (Object existing = cached(p_local_path)) {
			return existing;
		}
	}
	// cache_mutex is not held here, because a loader may load further resources and so enter
	// run_load again on the same thread.
	Object res = load_from_loaders(p_local_path, p_local_path, p_type_hint, p_cache_mode, r_error);
	if (res && !ignoring) {
		std::lock_guard<std::mutex> lock(cache_mutex);
		// Overwrites an earlier id. The older resource lives on for those who hold it, but later
		// lookups find the new one.
		resource_cache[p_local_path] = res.get_instance_id();
	} else if (!res && !ignoring) {
		// A resource already cached under the path stands in for a failed load.
		if (Object existing = cached(p_local_path)) {
			// r_error keeps the code of the failed load, so a resource and an error can come back
			// together.
			return existing;
		}
	}
	return res;
}

// Runs the loader list directly: the path is not localized and resource_cache is neither read nor
// written. p_original_path is only handed on to the loader's _load.
Object load_resource(const std::string &p_path, const std::string &p_original_path, const std::string &p_type_hint, int64_t p_cache_mode, int64_t &r_error) {
	r_error = OK;
	return load_from_loaders(p_path, p_original_path, p_type_hint, p_cache_mode, r_error);
}

static Object load(const std::string &p_path, const std::string &p_type_hint, int64_t p_cache_mode, int64_t *r_error) {
	// run_load needs a place for its code, while callers may pass null when they don't want it.
	int64_t error = OK;
	Object res = run_load(local_path(p_path), p_type_hint, p_cache_mode, error);
	if (r_error) {
		*r_error = error;
	}
	return res;
}

// ResourceLoader::load_threaded_request and its user tokens: one task per path as the script names it, run on its
// own thread (the WorkerThreadPool's), its status THREAD_LOAD_* until load_threaded_get collects it.
struct ThreadLoadTask {
	std::thread thread;
	std::atomic<int> status{ 1 }; // THREAD_LOAD_IN_PROGRESS
	Object resource;
	// Stays OK when a loader returned nil, so such a task ends as THREAD_LOAD_LOADED with an empty
	// resource.
	int64_t error = OK;
};

static std::mutex thread_load_mutex;
static std::map<std::string, std::unique_ptr<ThreadLoadTask>> thread_load_tasks;

static constexpr int THREAD_LOAD_INVALID_RESOURCE = 0;
static constexpr int THREAD_LOAD_FAILED = 2;
static constexpr int THREAD_LOAD_LOADED = 3;

static int64_t load_threaded_request(const std::string &p_path, const std::string &p_type_hint, int64_t p_cache_mode) {
	std::lock_guard<std::mutex> lock(thread_load_mutex);
	// The type hint and cache mode of the later request are ignored, and one load_threaded_get
	// collects the task for both.
	if (thread_load_tasks.count(p_path)) {
		return OK; // another request for the path: it shares the task
	}
	std::unique_ptr<ThreadLoadTask> task = std::make_unique<ThreadLoadTask>();
	// The worker uses this raw pointer. Moving the unique_ptr into the map, and later out of it,
	// leaves the task at the same address.
	ThreadLoadTask *t = task.get();
	const std::string path = local_path(p_path);
	// Path, hint and mode are captured by value because the worker can outlive this call and its
	// arguments.
	t->thread = std::thread([t, path, p_type_hint, p_cache_mode] {
		int64_t error = OK;
		t->resource = run_load(path, p_type_hint, p_cache_mode, error);
		// Drops the error when run_load answered a failed load from the cache: having a resource
		// counts as success here.
		t->error = t->resource ? OK : error;
		// Has to stay the last write to the task, so that a finished status means resource and
		// error are set.
		t->status.store(t->error == OK ? THREAD_LOAD_LOADED : THREAD_LOAD_FAILED);
	});
	thread_load_tasks[p_path] = std::move(task);
	return OK;
}

static int load_threaded_get_status(const std::string &p_path) {
	std::lock_guard<std::mutex> lock(thread_load_mutex);
	auto it = thread_load_tasks.find(p_path);
	// A path that was never requested and one already collected look the same:
	// THREAD_LOAD_INVALID_RESOURCE.
	return it == thread_load_tasks.end() ? THREAD_LOAD_INVALID_RESOURCE : it->second->status.load();
}

// Waits for the task, hands over its result and forgets the request.
static Object load_threaded_get(const std::string &p_path, int64_t *r_error) {
	// Takes ownership out of the map, so the join below runs without thread_load_mutex. Status
	// polls go on meanwhile, and a loader on the worker may request loads itself. Of two callers
	// for one path, the second finds nothing.
	std::unique_ptr<ThreadLoadTask> task;
	{
		std::lock_guard<std::mutex> lock(thread_load_mutex);
		auto it = thread_load_tasks.find(p_path);
		if (it != thread_load_tasks.end()) {
			task = std::move(it->second);
			thread_load_tasks.erase(it);
		}
	}
	if (!task) {
		if (r_error) {
			*r_error = ERR_INVALID_PARAMETER;
		}
		return Object();
	}
	// After the join the worker's writes are visible here, which makes reading error and resource
	// without a lock valid.
	task->thread.join();
	if (r_error) {
		*r_error = task->error;
	}
	return task->resource;
}

// The slot must already hold null or an object whose reference it owns, since its old content is
// read and released.
static void set_ref_result(void *r_ret, const Object &p_res) {
	HostObject **slot = reinterpret_cast<HostObject **>(r_ret);
	HostObject *old = *slot;
	*slot = nullptr;
	if (p_res) {
		HostObject *o = reinterpret_cast<HostObject *>(p_res.ptr());
		// The new reference is taken before the old one is released. If both are the same object,
		// its count cannot reach zero in between.
		ref_reference(o); // the Ref the engine returns
		*slot = o;
	}
	if (old) {
		ref_release(old);
	}
}

static bool exists(const std::string &p_path, const std::string &p_type_hint) {
	for (HostObject *loader : loader_snapshot()) {
		// _exists is asked only of loaders that recognize the path, and one that answers no leaves
		// the question to the next.
		if (recognize_path(loader, p_path, p_type_hint) && call_virtual(loader, "_exists", { Value(p_path) }).as_bool()) {
			return true;
		}
	}
	return false;
}

// An object argument arrives as a pointer to the object pointer. A missing slot and a null object
// both come out as null, which add_loader and remove_loader reject.
static HostObject *arg_object(const void *p_arg) {
	return p_arg ? *reinterpret_cast<HostObject *const *>(p_arg) : nullptr;
}

// Registers the classes together with the default bodies of the loader virtuals.
// resource_loader_setup looks the classes up by name, so this has to run before it.
void declare_resource_loader_classes() {
	using Args = std::vector<Value>;
	ClassInfo &format_loader = declare_engine_class("ResourceFormatLoader", "RefCounted", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(format_loader, "_get_recognized_extensions", 1139954409u, true, false, GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, false, {},
			[](HostObject *self, const Args &) {
				// Tells the host's own loaders, which carry hooks and an extension list, from
				// other objects of the class. Without an override the latter report no extensions
				// and so recognize no path by extension.
				EngineFormatLoader *engine_loader = dynamic_cast<EngineFormatLoader *>(self);
				return Value(engine_loader ? engine_loader->extensions : std::vector<std::string>());
			});
	declare_engine_virtual(format_loader, "_recognize_path", 2594487047u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false, { GDEXTENSION_VARIANT_TYPE_STRING, GDEXTENSION_VARIANT_TYPE_STRING_NAME },
			[](HostObject *self, const Args &p_args) {
				EngineFormatLoader *engine_loader = dynamic_cast<EngineFormatLoader *>(self);
				if (engine_loader && engine_loader->recognize_path) {
					return Value(engine_loader->recognize_path(p_args[0].as_string(), p_args[1].as_string()));
				}
				// Goes back through the virtuals of self, so a loader that overrides only
				// _get_recognized_extensions and _handles_type is still recognized properly.
				return Value(recognize_by_extension(self, p_args[0].as_string(), p_args[1].as_string()));
			});
	declare_engine_virtual(format_loader, "_handles_type", 2619796661u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false, { GDEXTENSION_VARIANT_TYPE_STRING_NAME },
			[](HostObject *self, const Args &p_args) {
				EngineFormatLoader *engine_loader = dynamic_cast<EngineFormatLoader *>(self);
				// Without a hook or an override the answer is false, so such a loader is passed
				// over whenever a type hint is given.
				return Value(engine_loader && engine_loader->handles_type && engine_loader->handles_type(p_args[0].as_string()));
			});
	declare_engine_virtual(format_loader, "_get_resource_type", 3135753539u, true, false, GDEXTENSION_VARIANT_TYPE_STRING, false, { GDEXTENSION_VARIANT_TYPE_STRING },
			[](HostObject *, const Args &) { return Value(""); });
	declare_engine_virtual(format_loader, "_exists", 3927539163u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false, { GDEXTENSION_VARIANT_TYPE_STRING },
			[](HostObject *, const Args &p_args) { return Value(file_exists(p_args[0].as_string())); });
	declare_engine_virtual(format_loader, "_load", 2885906527u, true, false, GDEXTENSION_VARIANT_TYPE_VARIANT_MAX, false,
			{ GDEXTENSION_VARIANT_TYPE_STRING, GDEXTENSION_VARIANT_TYPE_STRING, GDEXTENSION_VARIANT_TYPE_BOOL, GDEXTENSION_VARIANT_TYPE_INT },
			[](HostObject *self, const Args &p_args) {
				// The hook gets path, original path and cache mode. The bool at index 2 is not
				// passed on.
				if (EngineFormatLoader *engine_loader = dynamic_cast<EngineFormatLoader *>(self)) {
					// Without a load: ERR_FILE_UNRECOGNIZED (the stand-in reads no text resources).
					return engine_loader->load ? engine_loader->load(p_args[0].as_string(), p_args[1].as_string(), p_args[3].as_int()) : Value(int64_t(15));
				}
				engine_error("Failed to load resource '" + p_args[0].as_string() + "'. ResourceFormatLoader::load was not implemented for this resource type.");
				// Nil makes format_loader_load report OK without a resource, and load_from_loaders
				// then tries the next loader.
				return Value();
			});

	ClassInfo &loader = declare_engine_class("ResourceLoader", "Object", nullptr);
	declare_engine_method(loader, "add_resource_format_loader", 2896595483u, {}, GDEXTENSION_VARIANT_TYPE_NIL,
			{ { "format_loader", GDEXTENSION_VARIANT_TYPE_OBJECT }, { "at_front", GDEXTENSION_VARIANT_TYPE_BOOL } }, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *) {
				// A bool argument is passed as a single byte, hence the read through uint8_t.
				add_loader(arg_object(p_args[0]), *reinterpret_cast<const uint8_t *>(p_args[1]) != 0);
			});
	declare_engine_method(loader, "remove_resource_format_loader", 405397102u, {}, GDEXTENSION_VARIANT_TYPE_NIL,
			{ { "format_loader", GDEXTENSION_VARIANT_TYPE_OBJECT } }, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *) { remove_loader(arg_object(p_args[0])); });
	declare_engine_method(loader, "load", 3358495409u, { 2622212233u }, GDEXTENSION_VARIANT_TYPE_OBJECT,
			{ { "path", GDEXTENSION_VARIANT_TYPE_STRING }, { "type_hint", GDEXTENSION_VARIANT_TYPE_STRING }, { "cache_mode", GDEXTENSION_VARIANT_TYPE_INT } },
			GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				// The error code is discarded, so this caller recognizes a failure by the null
				// object.
				set_ref_result(r_ret, load(string_utf8(p_args[0]), string_utf8(p_args[1]), *reinterpret_cast<const int64_t *>(p_args[2]), nullptr));
			});
	declare_engine_method(loader, "exists", 4185558881u, { 2220807150u }, GDEXTENSION_VARIANT_TYPE_BOOL,
			{ { "path", GDEXTENSION_VARIANT_TYPE_STRING }, { "type_hint", GDEXTENSION_VARIANT_TYPE_STRING } }, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				*reinterpret_cast<uint8_t *>(r_ret) = exists(string_utf8(p_args[0]), string_utf8(p_args[1]));
			});
}

// The engine's own loaders, in the order it installs them.
static std::vector<HostObject *> engine_loaders;

void add_engine_loader(EngineFormatLoader *p_loader) {
	mark_persistent(p_loader);
	engine_loaders.push_back(p_loader);
	// Appends at the back, so call order sets priority, and the singleton must already exist.
	add_loader(p_loader, false);
}

// The singleton and the engine's own loaders exist once per process, as in the engine; a library that stays
// mapped between engines keeps pointers to them.
void resource_loader_setup() {
	// A repeated call changes nothing, which keeps the pointers stable across engine restarts.
	if (!singleton_object) {
		singleton_object = new ResourceLoaderObject(find_class_info("ResourceLoader"));
		mark_persistent(singleton_object);
		// Has no load hook: it recognizes .tres and .tscn paths, but its _load answers 15.
		EngineFormatLoader *text_loader = new EngineFormatLoader(find_class_info("ResourceFormatLoader"));
		text_loader->extensions = { "tres", "tscn" };
		text_loader->handles_type = [](const std::string &p_type) { return p_type == "Resource" || p_type == "PackedScene"; };
		add_engine_loader(text_loader);
	}
}

// Threaded loads nobody collected are waited for and dropped; loaders an extension left installed are released; the
// engine's own stay.
void resource_loader_teardown() {
	std::map<std::string, std::unique_ptr<ThreadLoadTask>> pending;
	{
		std::lock_guard<std::mutex> lock(thread_load_mutex);
		// Empties the map under the lock and joins afterwards, so a load that is still running can
		// take thread_load_mutex without deadlock.
		pending.swap(thread_load_tasks);
	}
	for (auto &entry : pending) {
		// Comes before the cache and the loaders are touched, because a running load uses both and
		// could add cache entries again.
		entry.second->thread.join();
	}
	pending.clear();
	{
		std::lock_guard<std::mutex> lock(cache_mutex);
		resource_cache.clear();
	}
	std::vector<HostObject *> remaining;
	{
		std::lock_guard<std::mutex> lock(singleton_object->mutex);
		remaining.swap(singleton_object->loaders);
		// Engine loaders that were still installed keep the reference add_loader took, which is
		// why the loop below skips them.
		singleton_object->loaders = engine_loaders;
	}
	for (HostObject *loader : remaining) {
		if (std::find(engine_loaders.begin(), engine_loaders.end(), loader) != engine_loaders.end()) {
			continue;
		}
		engine_error("stand-in: a ResourceFormatLoader was still installed at shutdown");
		// Gives back the reference of one list entry, so a loader installed twice is released
		// twice.
		ref_release(loader);
	}
}

} // namespace internal

namespace resource_loader {

using namespace internal;

Object singleton() {
	return Object(resource_loader_singleton());
}

// Lists the loaders in the order in which a load tries them.
std::vector<Object> loaders() {
	std::vector<Object> out;
	for (HostObject *loader : loader_snapshot()) {
		out.emplace_back(loader);
	}
	return out;
}

void add_loader(const Object &p_loader, bool p_at_front) {
	internal::add_loader(reinterpret_cast<HostObject *>(p_loader.ptr()), p_at_front);
}

void remove_loader(const Object &p_loader) {
	internal::remove_loader(reinterpret_cast<HostObject *>(p_loader.ptr()));
}

Object load(const std::string &p_path, const std::string &p_type_hint, int64_t p_cache_mode, int64_t *r_error) {
	// The qualifier is needed: a bare load with these arguments would find this function again and
	// recurse without end.
	return internal::load(p_path, p_type_hint, p_cache_mode, r_error);
}

// The unnamed bool has no effect: a load uses one worker thread whatever it says.
int64_t load_threaded_request(const std::string &p_path, const std::string &p_type_hint, bool, int64_t p_cache_mode) {
	return internal::load_threaded_request(p_path, p_type_hint, p_cache_mode);
}

int load_threaded_get_status(const std::string &p_path) {
	return internal::load_threaded_get_status(p_path);
}

Object load_threaded_get(const std::string &p_path, int64_t *r_error) {
	return internal::load_threaded_get(p_path, r_error);
}

void set_project_directory(const std::string &p_dir) {
	internal::set_project_directory(p_dir);
}

void set_user_directory(const std::string &p_dir) {
	internal::set_user_directory(p_dir);
}

bool exists(const std::string &p_path, const std::string &p_type_hint) {
	return internal::exists(p_path, p_type_hint);
}

} // namespace resource_loader

} // namespace corvane_host
