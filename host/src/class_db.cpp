// Models the engine's class database as extensions see it: registration of classes, methods, properties and
// their checks, method binds by hash, instantiation: core/object/class_db.cpp, core/extension/gdextension.cpp, gdextension_interface.cpp.
#include "internal.h"

#include "corvane_host/class_db.h"

#include <algorithm>
#include <cctype>

namespace corvane_host {
namespace internal {

// Keeps the process-wide registry of engine and extension classes and answers lookups on it. Setup
// declares the engine classes. A library then adds its own through the interface functions, which
// check each request and store nothing when a check fails. The map owns the class entries, and
// they point to their parents, so inherited lookups walk those pointers upwards; a parent must
// therefore be present before its children. The name list keeps the order that the map loses, and
// both must change together. The class_db functions at the end read the same registry for tests.
struct ClassDB {
	std::map<std::string, std::unique_ptr<ClassInfo>> classes;
	std::vector<std::string> engine_options_classes; // EngineOptions::engine_classes, gone with their Engine
	std::vector<std::unique_ptr<ClassInfo>> unregistered;
	std::vector<std::string> order; // engine classes, then extension classes as registered
	std::vector<std::string> events;
};

// The database is built on the first call and then lives until the process ends, so engine classes
// outlast any single Engine.
static ClassDB &db() {
	static ClassDB class_db;
	return class_db;
}

// Returns null for an unknown name, which callers use as their existence test. The pointer stays
// good while other classes come and go, because the map holds each entry in its own heap block.
ClassInfo *find_class_info(const std::string &p_name) {
	auto it = db().classes.find(p_name);
	return it == db().classes.end() ? nullptr : it->second.get();
}

// Climbs past extension classes to the first engine class. If extension class B extends extension
// class A, which extends Node, the result for B is Node; an engine class returns itself and null
// returns null.
const ClassInfo *nearest_engine_class(const ClassInfo *p_class) {
	while (p_class && p_class->record.from_extension) {
		p_class = p_class->parent;
	}
	return p_class;
}

// The search starts at the class itself, so a method bound there hides one of the same name in a
// parent. A null class skips the loop and returns null.
MethodBind *find_method_bind(const ClassInfo *p_class, const std::string &p_name) {
	for (const ClassInfo *c = p_class; c; c = c->parent) {
		auto it = c->method_map.find(p_name);
		if (it != c->method_map.end()) {
			return it->second;
		}
	}
	return nullptr;
}

// Searches the class's own properties before those of its parents, so the most derived binding of
// a name wins.
const PropertyBinding *find_property_binding(const ClassInfo *p_class, const std::string &p_name) {
	for (const ClassInfo *c = p_class; c; c = c->parent) {
		for (const PropertyBinding &p : c->properties) {
			if (p.record.name == p_name) {
				return &p;
			}
		}
	}
	return nullptr;
}

// Matches by name alone and leaves the hash to the caller. As with the other walks, the nearest
// class wins and a null class gives null.
const VirtualInfo *find_virtual_info(const ClassInfo *p_class, const std::string &p_name) {
	for (const ClassInfo *c = p_class; c; c = c->parent) {
		for (const VirtualInfo &v : c->virtuals) {
			if (v.record.name == p_name) {
				return &v;
			}
		}
	}
	return nullptr;
}

// ---- Engine classes ----

ClassInfo &declare_engine_class(const std::string &p_name, const std::string &p_parent, std::function<HostObject *(const ClassInfo *)> p_create) {
	auto info = std::make_unique<ClassInfo>();
	info->record.name = p_name;
	info->record.parent = p_parent;
	info->record.from_extension = false;
	// An empty p_create marks the class as one that cannot be instantiated. The test has to come
	// before the move into engine_create below, which leaves p_create in an unspecified state.
	info->record.instantiable = p_create != nullptr;
	// An unknown parent name ends up as null just like an empty one, with no error, so parents
	// have to be declared first.
	info->parent = p_parent.empty() ? nullptr : find_class_info(p_parent);
	info->engine_create = std::move(p_create);
	// The flag starts at RefCounted and is copied down one level per declaration, which works only
	// because the parent's entry is already complete here.
	info->ref_counted = p_name == "RefCounted" || (info->parent && info->parent->ref_counted);
	// Taken before the unique_ptr moves into the map; the move transfers ownership, not the
	// object, so the reference stays valid.
	ClassInfo &ref = *info;
	db().classes[p_name] = std::move(info);
	db().order.push_back(p_name);
	return ref;
}

// Adds a bind to an engine class and returns it so that the caller can adjust it further. The bind
// keeps its callable and lookup data directly, while its record holds the description that tests
// see.
MethodBind &declare_engine_method(ClassInfo &r_class, const std::string &p_name, uint32_t p_hash, const std::vector<uint32_t> &p_compat,
		GDExtensionVariantType p_return, const std::vector<std::pair<std::string, GDExtensionVariantType>> &p_args, uint32_t p_flags,
		std::function<void(HostObject *, const void *const *, void *)> p_ptrcall) {
	auto mb = std::make_unique<MethodBind>();
	mb->class_name = r_class.record.name;
	mb->name = p_name;
	mb->hash = p_hash;
	mb->compatibility_hashes = p_compat;
	mb->is_static = (p_flags & GDEXTENSION_METHOD_FLAG_STATIC) != 0;
	mb->is_vararg = (p_flags & GDEXTENSION_METHOD_FLAG_VARARG) != 0;
	mb->engine_ptrcall = std::move(p_ptrcall);
	mb->record.name = p_name;
	mb->record.flags = p_flags;
	// A return type of NIL is recorded as no return value at all.
	mb->record.has_return_value = p_return != GDEXTENSION_VARIANT_TYPE_NIL;
	mb->record.return_value.type = p_return;
	for (const auto &arg : p_args) {
		ArgumentRecord a;
		a.name = arg.first;
		a.type = arg.second;
		mb->record.arguments.push_back(a);
	}
	// Vararg methods are listed without a ptrcall function, whatever was passed as p_ptrcall.
	mb->record.has_ptrcall_func = !mb->is_vararg;
	mb->record.has_call_func = true;
	MethodBind &ref = *mb;
	// The map borrows the pointer and the methods list owns the bind. The borrowed pointer must be
	// read first, since the move on the next line empties mb.
	r_class.method_map[p_name] = mb.get();
	r_class.methods.push_back(std::move(mb));
	return ref;
}

// Appends a virtual to the class. The default implementation sits beside the record and not in it,
// so the copies handed out by engine_virtuals describe the virtual without carrying its code.
VirtualInfo &declare_engine_virtual(ClassInfo &r_class, const std::string &p_name, uint32_t p_hash, bool p_const, bool p_required,
		GDExtensionVariantType p_return, bool p_returns_int32, const std::vector<GDExtensionVariantType> &p_args, EngineDefault p_default) {
	VirtualInfo v;
	v.record.class_name = r_class.record.name;
	v.record.name = p_name;
	v.record.hash = p_hash;
	v.record.is_const = p_const;
	v.record.is_required = p_required;
	v.record.return_type = p_return;
	v.record.returns_int32 = p_returns_int32;
	v.record.argument_types = p_args;
	v.engine_default = std::move(p_default);
	r_class.virtuals.push_back(std::move(v));
	return r_class.virtuals.back();
}

// The engine frees the class at once; while objects of it are still alive the stand-in keeps it, so
// that their use can be reported instead of reading freed memory.
static void retire_class(const std::string &p_name) {
	// The iterator is used without a check, so the name must be registered. Both callers pass
	// names that they have just found in the database.
	auto it = db().classes.find(p_name);
	ClassInfo *c = it->second.get();
	c->unregistered = true;
	// With live objects the entry moves to the unregistered list, and the erase below removes only
	// an empty slot from the map. Without any, that same erase frees the class.
	if (objects_of_class(c) > 0) {
		db().unregistered.push_back(std::move(it->second));
	}
	db().classes.erase(it);
	db().order.erase(std::remove(db().order.begin(), db().order.end(), p_name), db().order.end());
}

// Engine classes (and so their method binds, which a loaded library caches) live for the process.
void class_db_setup() {
	// True only for the first engine of the process, because class_db_clear leaves these classes
	// in the map. Parents are resolved by name at declaration, so a group has to run after the
	// groups whose classes it extends.
	if (db().classes.empty()) {
		declare_object_classes();
		declare_audio_classes();
		declare_audio_server_class();
		declare_resource_loader_classes();
		declare_file_access_class();
		declare_resource_importer_classes();
		declare_editor_classes();
	}
	// Each entry is a class name with its parent's name. Entries are added one at a time, so one
	// can extend another that came before it. The current Engine must already be set when this
	// runs.
	for (const auto &entry : Engine::current()->options().engine_classes) {
		// Refuses a name that is taken or a parent that is unknown, then carries on with the other
		// entries.
		if (find_class_info(entry.first) || !find_class_info(entry.second)) {
			engine_error("stand-in: cannot add engine class '" + entry.first + "' under '" + entry.second + "'.");
			continue;
		}
		// Every class from the options can be instantiated and creates a plain HostObject tied to
		// its own class entry.
		declare_engine_class(entry.first, entry.second, [](const ClassInfo *c) { return new HostObject(c); });
		db().engine_options_classes.push_back(entry.first);
	}
	// Starts the log afresh, so it holds only what happens after this setup.
	db().events.clear();
	reset_missing_required_reports();
}

// Extension classes go with the engine that held them, those a library left registered included.
void class_db_clear() {
	// extension_classes returns a copy of the names, which lets retire_class edit the order list
	// while this loop runs.
	for (const std::string &name : class_db::extension_classes()) {
		retire_class(name);
	}
	// Classes from the options are erased outright, without the live-object test in retire_class.
	// The permanent engine classes stay for the next setup.
	for (const std::string &name : db().engine_options_classes) {
		db().classes.erase(name);
		db().order.erase(std::remove(db().order.begin(), db().order.end(), name), db().order.end());
	}
	db().engine_options_classes.clear();
	// Objects still alive have been reported as leaks and are not touched again.
	db().unregistered.clear();
	db().events.clear();
}

// ClassDB::instantiate (and instantiate_without_postinitialization with p_notify false).
HostObject *instantiate(const std::string &p_class, bool p_notify_postinitialize) {
	// An unknown class and one that cannot be instantiated both report an error and return null,
	// so callers have to expect null.
	const ClassInfo *c = find_class_info(p_class);
	if (!c) {
		engine_error("Cannot get class '" + p_class + "'.");
		return nullptr;
	}
	if (!c->record.instantiable) {
		engine_error("Class '" + p_class + "' or its base class cannot be instantiated.");
		return nullptr;
	}
	// Creation is handed to the library, which gets back the class_userdata it registered. Only
	// this branch passes on p_notify_postinitialize; the engine branch below ignores it.
	if (c->record.from_extension) {
		GDExtensionObjectPtr o = c->extension.create_instance_func(c->extension.class_userdata, p_notify_postinitialize);
		return reinterpret_cast<HostObject *>(o);
	}
	return c->engine_create(c);
}

// ---- Interface functions ----

static bool valid_identifier(const std::string &p_name) {
	// The empty test must come first, since the next one reads the first character. The casts to
	// uint8_t matter because the cctype functions are undefined for negative char values.
	if (p_name.empty() || std::isdigit(uint8_t(p_name[0]))) {
		return false;
	}
	// Bytes from 0x80 up are accepted, so names with non-ASCII UTF-8 letters pass. "Node_2" is
	// valid, while "2Node" fails on its digit and "My-Node" on its hyphen.
	return std::all_of(p_name.begin(), p_name.end(), [](char c) { return std::isalnum(uint8_t(c)) || c == '_' || uint8_t(c) >= 0x80; });
}

// Every check runs before the entry is built, so a refused registration leaves the database and
// the event log untouched. The library learns of it only through the reported error, as nothing is
// returned.
static void gde_classdb_register_extension_class5(GDExtensionClassLibraryPtr p_library, GDExtensionConstStringNamePtr p_class_name, GDExtensionConstStringNamePtr p_parent_class_name, const GDExtensionClassCreationInfo5 *p_info) {
	const std::string name = string_name_utf8_ptr(p_class_name);
	const std::string parent_name = string_name_utf8_ptr(p_parent_class_name);
	if (!valid_identifier(name)) {
		engine_error("Attempt to register extension class '" + name + "', which is not a valid class identifier.");
		return;
	}
	if (find_class_info(name)) {
		engine_error("Attempt to register extension class '" + name + "', which appears to be already registered.");
		return;
	}
	ClassInfo *parent = find_class_info(parent_name);
	if (!parent) {
		engine_error("Attempt to register an extension class '" + name + "' using non-existing parent class '" + parent_name + "'.");
		return;
	}
	// An abstract class may extend anything. For others the loop climbs over extension classes
	// that cannot be instantiated and stops at the first class that can, or at an engine class. If
	// A is an abstract extension class over an abstract engine class, a concrete B over A is
	// refused; were the engine class concrete, B would be accepted.
	if (!p_info->is_abstract) {
		const ClassInfo *concrete = parent;
		while (!concrete->record.instantiable && concrete->record.from_extension && concrete->parent) {
			concrete = concrete->parent;
		}
		if (!concrete->record.instantiable && !concrete->record.from_extension) {
			engine_error("Extension class '" + name + "' cannot extend native abstract class '" + concrete->record.name + "'.");
			return;
		}
	}
	auto info = std::make_unique<ClassInfo>();
	info->record.name = name;
	info->record.parent = parent_name;
	info->record.from_extension = true;
	info->record.is_virtual = p_info->is_virtual;
	info->record.is_abstract = p_info->is_abstract;
	info->record.is_exposed = p_info->is_exposed;
	info->record.is_runtime = p_info->is_runtime;
	// All three conditions count: a virtual class that supplies a create function is still refused
	// by instantiate.
	info->record.instantiable = p_info->create_instance_func != nullptr && !p_info->is_abstract && !p_info->is_virtual;
	info->parent = parent;
	info->ref_counted = parent->ref_counted;
	// The structure is copied, so the library may discard its own. The callbacks and
	// class_userdata inside are still the library's and must stay valid while the class is in use.
	info->extension = *p_info;
	info->library = p_library;
	db().classes[name] = std::move(info);
	db().order.push_back(name);
	db().events.push_back("register " + name);
}

// Gives null for engine classes as well as unknown ones. That keeps a library from adding members
// to an engine class or unregistering it; the caller then reports the class as unexisting.
static ClassInfo *extension_class(const std::string &p_name) {
	ClassInfo *c = find_class_info(p_name);
	return (c && c->record.from_extension) ? c : nullptr;
}

// Turns the library's name and string handles into std::string copies, so the record does not
// depend on the lifetime of p_info. A null hint_string becomes an empty one.
static PropertyRecord property_record(const GDExtensionPropertyInfo &p_info) {
	PropertyRecord r;
	r.name = string_name_utf8_ptr(p_info.name);
	r.type = p_info.type;
	r.class_name = string_name_utf8_ptr(p_info.class_name);
	r.hint = p_info.hint;
	r.hint_string = p_info.hint_string ? string_utf8(p_info.hint_string) : std::string();
	r.usage = p_info.usage;
	return r;
}

// Builds on property_record because the interface describes arguments and return values with the
// same structure as properties; only the metadata comes separately.
static ArgumentRecord argument_record(const GDExtensionPropertyInfo &p_info, GDExtensionClassMethodArgumentMetadata p_metadata) {
	const PropertyRecord p = property_record(p_info);
	ArgumentRecord a;
	a.name = p.name;
	a.type = p.type;
	a.class_name = p.class_name;
	a.hint = p.hint;
	a.hint_string = p.hint_string;
	a.usage = p.usage;
	a.metadata = p_metadata;
	return a;
}

static void gde_classdb_register_extension_class_method(GDExtensionClassLibraryPtr p_library, GDExtensionConstStringNamePtr p_class_name, const GDExtensionClassMethodInfo *p_info) {
	(void)p_library;
	const std::string class_name = string_name_utf8_ptr(p_class_name);
	const std::string method_name = string_name_utf8_ptr(p_info->name);
	ClassInfo *c = extension_class(class_name);
	if (!c) {
		engine_error("Attempt to register extension method '" + method_name + "' for unexisting class '" + class_name + "'.");
		return;
	}
	// Only the class's own map is tested. A name bound in a parent may be bound again here and
	// then hides the parent's in find_method_bind.
	if (c->method_map.count(method_name)) {
		engine_error("Method already bound '" + class_name + "::" + method_name + "'.");
		return;
	}
	auto mb = std::make_unique<MethodBind>();
	mb->class_name = class_name;
	mb->name = method_name;
	mb->from_extension = true;
	mb->method_userdata = p_info->method_userdata;
	mb->call_func = p_info->call_func;
	mb->ptrcall_func = p_info->ptrcall_func;
	mb->is_static = (p_info->method_flags & GDEXTENSION_METHOD_FLAG_STATIC) != 0;
	mb->is_vararg = (p_info->method_flags & GDEXTENSION_METHOD_FLAG_VARARG) != 0;
	MethodRecord &r = mb->record;
	r.name = method_name;
	r.flags = p_info->method_flags;
	r.has_return_value = p_info->has_return_value;
	// If a return value is announced without its info, the record keeps has_return_value set and
	// return_value at its defaults.
	if (p_info->has_return_value && p_info->return_value_info) {
		r.return_value = argument_record(*p_info->return_value_info, p_info->return_value_metadata);
	}
	for (uint32_t i = 0; i < p_info->argument_count; i++) {
		// The metadata array is optional as a whole; without it each argument is recorded with
		// NONE.
		const GDExtensionClassMethodArgumentMetadata meta = p_info->arguments_metadata ? p_info->arguments_metadata[i] : GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
		r.arguments.push_back(argument_record(p_info->arguments_info[i], meta));
	}
	r.default_argument_count = p_info->default_argument_count;
	// The bind keeps its own copies of the defaults. Each has a separate heap block, so its
	// address does not change as the list grows.
	for (uint32_t i = 0; i < p_info->default_argument_count; i++) {
		auto v = std::make_unique<VariantStorage>();
		variant_new_copy(v.get(), p_info->default_arguments[i]);
		mb->default_arguments.push_back(std::move(v));
	}
	r.has_call_func = p_info->call_func != nullptr;
	r.has_ptrcall_func = p_info->ptrcall_func != nullptr;
	c->method_map[method_name] = mb.get();
	c->methods.push_back(std::move(mb));
}

// ClassDB::add_property with its debug checks: the setter takes one argument, the getter none.
static void register_property(GDExtensionConstStringNamePtr p_class_name, const GDExtensionPropertyInfo *p_info, GDExtensionConstStringNamePtr p_setter, GDExtensionConstStringNamePtr p_getter) {
	const std::string class_name = string_name_utf8_ptr(p_class_name);
	const PropertyRecord record = property_record(*p_info);
	ClassInfo *c = extension_class(class_name);
	if (!c) {
		engine_error("Attempt to register extension class property '" + record.name + "' for unexisting class '" + class_name + "'.");
		return;
	}
	const std::string setter = string_name_utf8_ptr(p_setter);
	const std::string getter = string_name_utf8_ptr(p_getter);
	PropertyBinding binding;
	binding.record = record;
	binding.record.setter = setter;
	binding.record.getter = getter;
	// An empty setter name skips the checks, and the property is recorded without a setter. The
	// getter below is treated the same way.
	if (!setter.empty()) {
		// The lookup includes parents, so an inherited method can serve as setter. The methods
		// must be registered before the property that names them.
		binding.setter = find_method_bind(c, setter);
		if (!binding.setter) {
			engine_error("Invalid setter '" + class_name + "::" + setter + "' for property '" + record.name + "'.");
			return;
		}
		// Counts every declared argument, even one with a default, so a setter with an optional
		// second argument is refused.
		if (binding.setter->record.arguments.size() != 1) {
			engine_error("Invalid function for setter '" + class_name + "::" + setter + "' for property '" + record.name + "'.");
			return;
		}
	}
	if (!getter.empty()) {
		binding.getter = find_method_bind(c, getter);
		if (!binding.getter) {
			engine_error("Invalid getter '" + class_name + "::" + getter + "' for property '" + record.name + "'.");
			return;
		}
		if (!binding.getter->record.arguments.empty()) {
			engine_error("Invalid function for getter '" + class_name + "::" + getter + "' for property '" + record.name + "'.");
			return;
		}
	}
	// Looks only at this class, so a property may repeat a name from a parent;
	// find_property_binding then finds this one first.
	for (const PropertyBinding &p : c->properties) {
		if (p.record.name == record.name) {
			engine_error("Object '" + class_name + "' already has property '" + record.name + "'.");
			return;
		}
	}
	// Stored twice: the binding with its method pointers serves find_property_binding, and the
	// plain record serves class_db::find_property.
	c->properties.push_back(binding);
	c->record.properties.push_back(binding.record);
}

static void gde_classdb_register_extension_class_property(GDExtensionClassLibraryPtr, GDExtensionConstStringNamePtr p_class_name, const GDExtensionPropertyInfo *p_info, GDExtensionConstStringNamePtr p_setter, GDExtensionConstStringNamePtr p_getter) {
	register_property(p_class_name, p_info, p_setter, p_getter);
}

// GDExtension::_register_extension_class_integer_constant, then ClassDB::bind_integer_constant.
static void gde_classdb_register_extension_class_integer_constant(GDExtensionClassLibraryPtr, GDExtensionConstStringNamePtr p_class_name, GDExtensionConstStringNamePtr p_enum_name, GDExtensionConstStringNamePtr p_constant_name, GDExtensionInt p_constant_value, GDExtensionBool p_is_bitfield) {
	const std::string class_name = string_name_utf8_ptr(p_class_name);
	ConstantRecord record;
	record.enum_name = string_name_utf8_ptr(p_enum_name);
	record.name = string_name_utf8_ptr(p_constant_name);
	record.value = p_constant_value;
	record.is_bitfield = p_is_bitfield != 0;
	ClassInfo *c = extension_class(class_name);
	if (!c) {
		engine_error("Attempt to register extension class integer constant '" + record.name + "' for unexisting class '" + class_name + "'.");
		return;
	}
	// Names are compared without regard to enum_name, so two enums of one class cannot share a
	// constant name.
	for (const ConstantRecord &constant : c->record.constants) {
		if (constant.name == record.name) {
			engine_error("Class '" + class_name + "' already has constant '" + record.name + "'.");
			return;
		}
	}
	c->record.constants.push_back(record);
}

static void gde_classdb_unregister_extension_class(GDExtensionClassLibraryPtr, GDExtensionConstStringNamePtr p_class_name) {
	const std::string name = string_name_utf8_ptr(p_class_name);
	ClassInfo *c = extension_class(name);
	if (!c) {
		engine_error("Attempt to unregister unexisting extension class '" + name + "'.");
		return;
	}
	// Checking direct children is enough, since a grandchild cannot be registered without the
	// child between. A library therefore has to unregister derived classes before their bases.
	for (const auto &entry : db().classes) {
		if (entry.second->parent == c) {
			engine_error("Attempt to unregister class '" + name + "' while other extension classes inherit from it.");
			return;
		}
	}
	retire_class(name);
	db().events.push_back("unregister " + name);
}

// Passes false, so an extension's create function is told that it must not send the
// post-initialize notification itself.
static GDExtensionObjectPtr gde_classdb_construct_object2(GDExtensionConstStringNamePtr p_classname) {
	return instantiate(string_name_utf8_ptr(p_classname), false);
}

// ClassDB::get_method_with_compatibility, then the engine's two messages for a changed or a missing method.
static GDExtensionMethodBindPtr gde_classdb_get_method_bind(GDExtensionConstStringNamePtr p_classname, GDExtensionConstStringNamePtr p_methodname, GDExtensionInt p_hash) {
	const std::string class_name = string_name_utf8_ptr(p_classname);
	const std::string method_name = string_name_utf8_ptr(p_methodname);
	// Remembers that the name was seen, which decides between the two messages after the loop.
	bool exists = false;
	for (const ClassInfo *c = find_class_info(class_name); c; c = c->parent) {
		auto it = c->method_map.find(method_name);
		if (it == c->method_map.end()) {
			continue;
		}
		exists = true;
		const MethodBind *mb = it->second;
		// A name match with another hash does not end the search, since a parent may hold a bind
		// that fits. Both sides are compared as 64-bit values, so a hash of 0x80000000 is
		// 2147483648 and not a negative number.
		if (int64_t(mb->hash) == p_hash) {
			return mb;
		}
		for (uint32_t compat : mb->compatibility_hashes) {
			if (int64_t(compat) == p_hash) {
				return mb;
			}
		}
	}
	if (exists) {
		engine_error("Method '" + class_name + "." + method_name + "' has changed and no compatibility fallback has been provided. Please open an issue.");
		return nullptr;
	}
	engine_error("Parameter \"mb\" is null.");
	return nullptr;
}

// The class's class_ptr, which an extension class takes from its parent: null only for an unknown class.
static void *gde_classdb_get_class_tag(GDExtensionConstStringNamePtr p_classname) {
	// The address of the engine class entry serves as the tag, so an extension class and its
	// nearest engine ancestor share one and cannot be told apart by it.
	const ClassInfo *c = find_class_info(string_name_utf8_ptr(p_classname));
	return const_cast<ClassInfo *>(nearest_engine_class(c));
}

// The strings are the keys of the table, so each must match the interface name exactly and be
// paired with a function of the matching signature.
void register_class_db_interface(InterfaceTable &r_table) {
	add_function(r_table, "classdb_register_extension_class5", &gde_classdb_register_extension_class5);
	add_function(r_table, "classdb_register_extension_class_method", &gde_classdb_register_extension_class_method);
	add_function(r_table, "classdb_register_extension_class_property", &gde_classdb_register_extension_class_property);
	add_function(r_table, "classdb_register_extension_class_integer_constant", &gde_classdb_register_extension_class_integer_constant);
	add_function(r_table, "classdb_unregister_extension_class", &gde_classdb_unregister_extension_class);
	add_function(r_table, "classdb_construct_object2", &gde_classdb_construct_object2);
	add_function(r_table, "classdb_get_method_bind", &gde_classdb_get_method_bind);
	add_function(r_table, "classdb_get_class_tag", &gde_classdb_get_class_tag);
}

} // namespace internal

// ---- The test-facing view ----

namespace class_db {

using namespace internal;

// Returns a copy in declaration order, where the map would give alphabetical order.
std::vector<std::string> class_names() {
	return db().order;
}

std::vector<std::string> extension_classes() {
	std::vector<std::string> out;
	for (const std::string &name : db().order) {
		// The lookup is not checked for null; it relies on every name in the order list having an
		// entry in the map.
		if (find_class_info(name)->record.from_extension) {
			out.push_back(name);
		}
	}
	return out;
}

// Only successful registrations and unregistrations are logged. Read this before class_db_clear,
// which empties the log and adds no entries for the classes it retires.
std::vector<std::string> events() {
	return db().events;
}

bool class_exists(const std::string &p_class) {
	return find_class_info(p_class) != nullptr;
}

// The record's method list is refreshed from the binds, which engine classes adjust after declaring.
const ClassRecord *find_class(const std::string &p_class) {
	ClassInfo *c = find_class_info(p_class);
	if (!c) {
		return nullptr;
	}
	// Rebuilding the list destroys the old records, so a MethodRecord pointer from an earlier call
	// for this class must not be used afterwards.
	c->record.methods.clear();
	for (const auto &mb : c->methods) {
		c->record.methods.push_back(mb->record);
	}
	return &c->record;
}

// Searches only methods declared on the class itself, not inherited ones. The result points into
// the list that find_class rebuilds, so it lasts only until the next find_class or find_method on
// that class.
const MethodRecord *find_method(const std::string &p_class, const std::string &p_method) {
	const ClassRecord *c = find_class(p_class);
	if (!c) {
		return nullptr;
	}
	for (const MethodRecord &m : c->methods) {
		if (m.name == p_method) {
			return &m;
		}
	}
	return nullptr;
}

// Covers the class's own properties only. Unlike find_method it rebuilds nothing, so asking again
// does not disturb earlier results.
const PropertyRecord *find_property(const std::string &p_class, const std::string &p_property) {
	const ClassInfo *c = find_class_info(p_class);
	if (!c) {
		return nullptr;
	}
	for (const PropertyRecord &p : c->record.properties) {
		if (p.name == p_property) {
			return &p;
		}
	}
	return nullptr;
}

// A known class counts as its own ancestor. An unknown p_class gives false, even when both names
// are equal.
bool is_parent_class(const std::string &p_class, const std::string &p_ancestor) {
	for (const ClassInfo *c = find_class_info(p_class); c; c = c->parent) {
		if (c->record.name == p_ancestor) {
			return true;
		}
	}
	return false;
}

// The chain is gathered from the class upwards and then read backwards, so base virtuals come
// first. For a chain of C, B, A, where A is the root, the output lists A's, then B's, then C's.
std::vector<VirtualRecord> engine_virtuals(const std::string &p_class) {
	std::vector<const ClassInfo *> chain;
	for (const ClassInfo *c = find_class_info(p_class); c; c = c->parent) {
		chain.push_back(c);
	}
	std::vector<VirtualRecord> out;
	for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
		for (const VirtualInfo &v : (*it)->virtuals) {
			out.push_back(v.record);
		}
	}
	return out;
}

const VirtualRecord *find_engine_virtual(const std::string &p_class, const std::string &p_name) {
	// An unknown class reaches the search as null and comes out as null, the same answer as for an
	// unknown virtual.
	const VirtualInfo *v = find_virtual_info(find_class_info(p_class), p_name);
	return v ? &v->record : nullptr;
}

// Name and hash go to the lookup together. The from_extension test comes first, so an engine class
// gives false without any lookup.
bool class_overrides(const std::string &p_class, const std::string &p_name, uint32_t p_hash) {
	const ClassInfo *c = find_class_info(p_class);
	return c && c->record.from_extension && lookup_extension_virtual(c, p_name, p_hash) != nullptr;
}

// Tests each virtual known along the parent chain against the class, keeping the base-first order.
// Engine classes and unknown names give an empty list.
std::vector<VirtualRecord> overridden_virtuals(const std::string &p_class) {
	std::vector<VirtualRecord> out;
	for (const VirtualRecord &v : engine_virtuals(p_class)) {
		if (class_overrides(p_class, v.name, v.hash)) {
			out.push_back(v);
		}
	}
	return out;
}

} // namespace class_db

} // namespace corvane_host
