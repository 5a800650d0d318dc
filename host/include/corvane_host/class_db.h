// The class database as the engine sees it: engine classes the stand-in models and every class
// a library registers, with what it registered, in registration order.
#pragma once

#include "value.h"

#include <gdextension/interface.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvane_host {

struct PropertyRecord {
	std::string name;
	GDExtensionVariantType type = GDEXTENSION_VARIANT_TYPE_NIL;
	std::string class_name;
	uint32_t hint = 0;
	std::string hint_string;
	uint32_t usage = 0;
	std::string setter; // properties only
	std::string getter; // properties only
};

struct ArgumentRecord {
	std::string name;
	GDExtensionVariantType type = GDEXTENSION_VARIANT_TYPE_NIL;
	std::string class_name;
	uint32_t hint = 0;
	std::string hint_string;
	uint32_t usage = 0;
	GDExtensionClassMethodArgumentMetadata metadata = GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
};

struct ConstantRecord {
	std::string enum_name; // empty for a constant of no enum
	std::string name;
	int64_t value = 0;
	bool is_bitfield = false;
};

struct MethodRecord {
	std::string name;
	uint32_t flags = 0; // GDExtensionClassMethodFlags
	bool has_return_value = false;
	ArgumentRecord return_value;
	std::vector<ArgumentRecord> arguments;
	uint32_t default_argument_count = 0;
	bool has_call_func = false;
	bool has_ptrcall_func = false;
	bool is_const() const { return (flags & GDEXTENSION_METHOD_FLAG_CONST) != 0; }
};

// An engine virtual with its engine signature (methods.tsv).
struct VirtualRecord {
	std::string class_name; // the engine class that declares it
	std::string name;
	uint32_t hash = 0;
	bool is_const = false;
	bool is_required = false;
	// NIL: no result; VARIANT_MAX: a Variant result (_load).
	GDExtensionVariantType return_type = GDEXTENSION_VARIANT_TYPE_NIL;
	bool returns_int32 = false; // int results the engine keeps as 32 bits
	// NIL marks a native pointer argument (AudioFrame *), passed as a pointer to the pointer.
	std::vector<GDExtensionVariantType> argument_types;
};

struct ClassRecord {
	std::string name;
	std::string parent;
	bool from_extension = false;
	bool is_virtual = false;
	bool is_abstract = false;
	bool is_exposed = true;
	bool is_runtime = false;
	bool instantiable = false; // has a create function
	std::vector<MethodRecord> methods; // in registration order
	std::vector<PropertyRecord> properties; // in registration order
	std::vector<ConstantRecord> constants; // in registration order
};

namespace class_db {

// Every class of the database, engine classes first, then extension classes in registration order.
std::vector<std::string> class_names();
// Extension classes currently registered, in registration order.
std::vector<std::string> extension_classes();
// Registration and unregistration events of extension classes, oldest first:
// "register AudioStreamOggOpus", "unregister AudioStreamOggOpus".
std::vector<std::string> events();

bool class_exists(const std::string &p_class);
// Null when the class is unknown. The record stays valid until the class is unregistered.
const ClassRecord *find_class(const std::string &p_class);
const MethodRecord *find_method(const std::string &p_class, const std::string &p_method);
const PropertyRecord *find_property(const std::string &p_class, const std::string &p_property);
// p_class is p_ancestor or derives from it.
bool is_parent_class(const std::string &p_class, const std::string &p_ancestor);

// The engine's virtuals that a class inherits, in the engine's slot order (base class first).
std::vector<VirtualRecord> engine_virtuals(const std::string &p_class);
const VirtualRecord *find_engine_virtual(const std::string &p_class, const std::string &p_name);
// Asks the extension class the way the engine does (get_virtual_call_data_func, else
// get_virtual_func) whether it overrides the virtual for the given hash.
bool class_overrides(const std::string &p_class, const std::string &p_name, uint32_t p_hash);
// The inherited engine virtuals the class answers for with the engine's hash, in slot order.
std::vector<VirtualRecord> overridden_virtuals(const std::string &p_class);

// A static method, as ClassDB::class_call_static and a script's AudioStreamOggOpus.load_from_file()
// call it: through ptrcall with no instance. Nil (with a stand-in error) for an unknown or
// non-static method.
Value call_static(const std::string &p_class, const std::string &p_method, const std::vector<Value> &p_args);

} // namespace class_db

} // namespace corvane_host
