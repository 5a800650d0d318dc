// Models the engine's ResourceLoader singleton and the ResourceFormatLoader base: the ordered loader list,
// add/remove, recognize_path by extension and type, load and exists: core/io/resource_loader.cpp, core/core_bind.cpp.
#include "internal.h"

#include "corvane_host/resource_loader.h"

#include <algorithm>
#include <cctype>

namespace corvane_host {
namespace internal {

static constexpr int MAX_LOADERS = 64;

struct ResourceLoaderObject : HostObject {
	std::mutex mutex;
	std::vector<HostObject *> loaders; // each holds a reference

	explicit ResourceLoaderObject(const ClassInfo *p_class) :
			HostObject(p_class) {}
};

// A loader the engine has installed before any extension loads (text resources, as ResourceFormatLoaderText).
struct BuiltinLoader : HostObject {
	std::vector<std::string> extensions;
	std::vector<std::string> types;

	explicit BuiltinLoader(const ClassInfo *p_class) :
			HostObject(p_class) {}
};

static ResourceLoaderObject *singleton_object = nullptr;

HostObject *resource_loader_singleton() {
	return singleton_object;
}

static std::vector<HostObject *> loader_snapshot() {
	std::lock_guard<std::mutex> lock(singleton_object->mutex);
	return singleton_object->loaders;
}

// ::ResourceLoader::add_resource_format_loader.
static void add_loader(HostObject *p_loader, bool p_at_front) {
	if (!p_loader || !p_loader->is_class("ResourceFormatLoader")) {
		engine_error("Condition \"p_format_loader.is_null()\" is true.");
		return;
	}
	std::lock_guard<std::mutex> lock(singleton_object->mutex);
	if (int(singleton_object->loaders.size()) >= MAX_LOADERS) {
		engine_error("Condition \"loader_count >= MAX_LOADERS\" is true.");
		return;
	}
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
	HostObject *removed = nullptr;
	{
		std::lock_guard<std::mutex> lock(singleton_object->mutex);
		auto &list = singleton_object->loaders;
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
		c = char(std::tolower(uint8_t(c)));
	}
	return p_text;
}

// ResourceFormatLoader::recognize_path: the path ends with ".<extension>", compared without case; with a
// type hint only the extensions of a loader that handles the type count.
static bool recognize_path(HostObject *p_loader, const std::string &p_path, const std::string &p_type_hint) {
	if (!p_type_hint.empty() && !call_virtual(p_loader, "_handles_type", { Value::string_name(p_type_hint) }).as_bool()) {
		return false;
	}
	const Value extensions = call_virtual(p_loader, "_get_recognized_extensions", {});
	const std::string path = lower(p_path);
	for (const std::string &e : extensions.as_strings()) {
		const std::string ext = lower(e.empty() || e[0] != '.' ? "." + e : e);
		if (path.size() >= ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0) {
			return true;
		}
	}
	return false;
}

// ResourceFormatLoader::load: an int result is an error code; anything else is the resource (or nothing).
static Object format_loader_load(HostObject *p_loader, const std::string &p_path, const std::string &p_original_path, int64_t p_cache_mode) {
	const Value res = call_virtual(p_loader, "_load", { Value(p_path), Value(p_original_path), Value(false), Value(p_cache_mode) });
	if (res.type() != Value::Type::OBJECT) {
		return Object();
	}
	Object resource = res.as_object();
	return resource.is_class("Resource") ? resource : Object();
}

// ResourceLoader::_load without the cache and threads: the first loader in list order that recognizes the path.
static Object load(const std::string &p_path, const std::string &p_type_hint, int64_t p_cache_mode) {
	bool found = false;
	for (HostObject *loader : loader_snapshot()) {
		if (!recognize_path(loader, p_path, p_type_hint)) {
			continue;
		}
		found = true;
		Object res = format_loader_load(loader, p_path, p_path, p_cache_mode);
		if (res) {
			return res;
		}
	}
	if (found) {
		engine_error("Failed loading resource: " + p_path + ".");
	} else {
		engine_error("No loader found for resource: " + p_path + " (expected type: " + (p_type_hint.empty() ? std::string("unknown") : p_type_hint) + ")");
	}
	return Object();
}

static bool exists(const std::string &p_path, const std::string &p_type_hint) {
	for (HostObject *loader : loader_snapshot()) {
		if (recognize_path(loader, p_path, p_type_hint) && call_virtual(loader, "_exists", { Value(p_path) }).as_bool()) {
			return true;
		}
	}
	return false;
}

static HostObject *arg_object(const void *p_arg) {
	return p_arg ? *reinterpret_cast<HostObject *const *>(p_arg) : nullptr;
}

void declare_resource_loader_classes() {
	using Args = std::vector<Value>;
	ClassInfo &format_loader = declare_engine_class("ResourceFormatLoader", "RefCounted", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_virtual(format_loader, "_get_recognized_extensions", 1139954409u, true, false, GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, false, {},
			[](HostObject *self, const Args &) {
				BuiltinLoader *builtin = dynamic_cast<BuiltinLoader *>(self);
				return Value(builtin ? builtin->extensions : std::vector<std::string>());
			});
	declare_engine_virtual(format_loader, "_handles_type", 2619796661u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false, { GDEXTENSION_VARIANT_TYPE_STRING_NAME },
			[](HostObject *self, const Args &p_args) {
				BuiltinLoader *builtin = dynamic_cast<BuiltinLoader *>(self);
				if (!builtin) {
					return Value(false);
				}
				const std::string type = p_args[0].as_string();
				return Value(std::find(builtin->types.begin(), builtin->types.end(), type) != builtin->types.end());
			});
	declare_engine_virtual(format_loader, "_get_resource_type", 3135753539u, true, false, GDEXTENSION_VARIANT_TYPE_STRING, false, { GDEXTENSION_VARIANT_TYPE_STRING },
			[](HostObject *, const Args &) { return Value(""); });
	declare_engine_virtual(format_loader, "_exists", 3927539163u, true, false, GDEXTENSION_VARIANT_TYPE_BOOL, false, { GDEXTENSION_VARIANT_TYPE_STRING },
			[](HostObject *, const Args &p_args) { return Value(file_exists(p_args[0].as_string())); });
	declare_engine_virtual(format_loader, "_load", 2885906527u, true, false, GDEXTENSION_VARIANT_TYPE_VARIANT_MAX, false,
			{ GDEXTENSION_VARIANT_TYPE_STRING, GDEXTENSION_VARIANT_TYPE_STRING, GDEXTENSION_VARIANT_TYPE_BOOL, GDEXTENSION_VARIANT_TYPE_INT },
			[](HostObject *self, const Args &p_args) {
				if (dynamic_cast<BuiltinLoader *>(self)) {
					return Value(int64_t(15)); // ERR_FILE_UNRECOGNIZED: the stand-in reads no text resources
				}
				engine_error("Failed to load resource '" + p_args[0].as_string() + "'. ResourceFormatLoader::load was not implemented for this resource type.");
				return Value();
			});

	ClassInfo &loader = declare_engine_class("ResourceLoader", "Object", nullptr);
	declare_engine_method(loader, "add_resource_format_loader", 2896595483u, {}, GDEXTENSION_VARIANT_TYPE_NIL,
			{ { "format_loader", GDEXTENSION_VARIANT_TYPE_OBJECT }, { "at_front", GDEXTENSION_VARIANT_TYPE_BOOL } }, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *) {
				add_loader(arg_object(p_args[0]), *reinterpret_cast<const uint8_t *>(p_args[1]) != 0);
			});
	declare_engine_method(loader, "remove_resource_format_loader", 405397102u, {}, GDEXTENSION_VARIANT_TYPE_NIL,
			{ { "format_loader", GDEXTENSION_VARIANT_TYPE_OBJECT } }, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *) { remove_loader(arg_object(p_args[0])); });
	declare_engine_method(loader, "load", 3358495409u, { 2622212233u }, GDEXTENSION_VARIANT_TYPE_OBJECT,
			{ { "path", GDEXTENSION_VARIANT_TYPE_STRING }, { "type_hint", GDEXTENSION_VARIANT_TYPE_STRING }, { "cache_mode", GDEXTENSION_VARIANT_TYPE_INT } },
			GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				Object res = load(string_utf8(p_args[0]), string_utf8(p_args[1]), *reinterpret_cast<const int64_t *>(p_args[2]));
				HostObject **slot = reinterpret_cast<HostObject **>(r_ret);
				HostObject *old = *slot;
				*slot = nullptr;
				if (res) {
					HostObject *o = reinterpret_cast<HostObject *>(res.ptr());
					ref_reference(o); // the Ref the engine returns
					*slot = o;
				}
				if (old) {
					ref_release(old);
				}
			});
	declare_engine_method(loader, "exists", 4185558881u, { 2220807150u }, GDEXTENSION_VARIANT_TYPE_BOOL,
			{ { "path", GDEXTENSION_VARIANT_TYPE_STRING }, { "type_hint", GDEXTENSION_VARIANT_TYPE_STRING } }, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				*reinterpret_cast<uint8_t *>(r_ret) = exists(string_utf8(p_args[0]), string_utf8(p_args[1]));
			});
}

static BuiltinLoader *text_loader = nullptr;

// The singleton and the engine's own loaders exist once per process, as in the engine; a library that stays
// mapped between engines keeps pointers to them.
void resource_loader_setup() {
	if (!singleton_object) {
		singleton_object = new ResourceLoaderObject(find_class_info("ResourceLoader"));
		mark_persistent(singleton_object);
		text_loader = new BuiltinLoader(find_class_info("ResourceFormatLoader"));
		text_loader->extensions = { "tres", "tscn" };
		text_loader->types = { "Resource", "PackedScene" };
		mark_persistent(text_loader);
		add_loader(text_loader, false);
	}
}

// Loaders an extension left installed are released; the engine's own stay.
void resource_loader_teardown() {
	std::vector<HostObject *> remaining;
	{
		std::lock_guard<std::mutex> lock(singleton_object->mutex);
		remaining.swap(singleton_object->loaders);
		singleton_object->loaders.push_back(text_loader);
	}
	for (HostObject *loader : remaining) {
		if (loader == text_loader) {
			continue;
		}
		engine_error("stand-in: a ResourceFormatLoader was still installed at shutdown");
		ref_release(loader);
	}
}

} // namespace internal

namespace resource_loader {

using namespace internal;

Object singleton() {
	return Object(resource_loader_singleton());
}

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

Object load(const std::string &p_path, const std::string &p_type_hint) {
	return internal::load(p_path, p_type_hint, 1);
}

bool exists(const std::string &p_path, const std::string &p_type_hint) {
	return internal::exists(p_path, p_type_hint);
}

} // namespace resource_loader

} // namespace corvane_host
