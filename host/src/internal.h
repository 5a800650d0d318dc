// Internal declarations shared by the stand-in's sources (not part of the test API).
// Each engine facility lives in its own source file; this header is how they reach each other.
#pragma once

#include "corvane_host/class_db.h"
#include "corvane_host/engine.h"
#include "corvane_host/object.h"
#include "corvane_host/value.h"

#include <gdextension/interface.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane_host {
namespace internal {

// ---- Interface table (library_loader.cpp) ----

using InterfaceTable = std::map<std::string, GDExtensionInterfaceFunctionPtr>;
template <typename F>
inline void add_function(InterfaceTable &r_table, const char *p_name, F p_function) {
	r_table[p_name] = reinterpret_cast<GDExtensionInterfaceFunctionPtr>(p_function);
}
void register_string_interface(InterfaceTable &r_table);
void register_packed_array_interface(InterfaceTable &r_table);
void register_variant_interface(InterfaceTable &r_table);
void register_ptr_function_interface(InterfaceTable &r_table);
void register_utility_interface(InterfaceTable &r_table);
void register_object_interface(InterfaceTable &r_table);
void register_class_db_interface(InterfaceTable &r_table);
void register_method_bind_interface(InterfaceTable &r_table);
void register_container_interface(InterfaceTable &r_table);
void register_editor_interface(InterfaceTable &r_table);
void register_editor_help_interface(InterfaceTable &r_table);

// The library handle the engine gave the entry (what classdb_register_* receive).
GDExtensionClassLibraryPtr library_token();

// ---- Dynamic libraries (dynamic_library.cpp) ----

// The engine's OS::open_dynamic_library: the handle, or null after the engine's error.
void *open_dynamic_library(const std::string &p_path);
void *dynamic_library_symbol(void *p_handle, const std::string &p_name);
void close_dynamic_library(void *p_handle);

// ---- Output (utility_functions.cpp) ----

// The engine's ERR_PRINT: recorded as an engine error.
void engine_error(const std::string &p_text);
void print_error_line(const std::string &p_text); // printerr's print_error()

// ---- Strings (strings.cpp) ----

// Engine String: 8 bytes, a pointer to shared UTF-32 data (null when empty).
struct StringData {
	std::atomic<int> refs{ 1 };
	std::u32string text;
};
struct StringStorage {
	StringData *data = nullptr;
};
static_assert(sizeof(StringStorage) == 8, "String is 8 bytes");

// Engine StringName: 8 bytes, a pointer to interned data (null for the empty name).
struct NameData {
	std::u32string text;
	std::string utf8;
};
struct StringNameStorage {
	const NameData *data = nullptr;
};
static_assert(sizeof(StringNameStorage) == 8, "StringName is 8 bytes");

std::u32string utf8_to_utf32(const std::string &p_utf8);
std::string utf32_to_utf8(const std::u32string &p_text);

void string_construct(void *r_dest, const std::u32string &p_text);
void string_construct_utf8(void *r_dest, const std::string &p_utf8);
void string_copy_construct(void *r_dest, const void *p_src);
void string_destroy(void *p_self);
void string_assign(void *p_self, const std::u32string &p_text);
const std::u32string &string_text(const void *p_self);
std::string string_utf8(const void *p_self);

const NameData *intern_name(const std::u32string &p_text);
const NameData *intern_name_utf8(const std::string &p_utf8);
void string_name_construct_utf8(void *r_dest, const std::string &p_utf8);
std::string string_name_utf8(const void *p_self);
std::string string_name_utf8_ptr(GDExtensionConstStringNamePtr p_self);

// Variant::stringify's number forms.
std::string itos(int64_t p_value);
std::string num_real(double p_value);

// Builtin methods of a value type, with the engine's hash (variant_get_ptr_builtin_method).
struct BuiltinMethodEntry {
	const char *name;
	uint32_t hash;
	GDExtensionPtrBuiltInMethod function;
};
const std::vector<BuiltinMethodEntry> &string_builtins();
const std::vector<BuiltinMethodEntry> &string_name_builtins();

// ---- Packed arrays (packed_arrays.cpp) ----

struct ByteBuffer {
	std::atomic<int> refs{ 1 };
	std::vector<uint8_t> bytes;
};
struct PackedByteArrayStorage {
	ByteBuffer *buffer = nullptr;
	void *unused = nullptr;
};
static_assert(sizeof(PackedByteArrayStorage) == 16, "PackedByteArray is 16 bytes");

struct StringArrayBuffer {
	std::atomic<int> refs{ 1 };
	std::vector<StringStorage> strings; // each element owns one String reference
};
struct PackedStringArrayStorage {
	StringArrayBuffer *buffer = nullptr;
	void *unused = nullptr;
};
static_assert(sizeof(PackedStringArrayStorage) == 16, "PackedStringArray is 16 bytes");

void byte_array_construct(void *r_dest, const std::vector<uint8_t> &p_bytes);
void byte_array_copy_construct(void *r_dest, const void *p_src);
void byte_array_destroy(void *p_self);
void byte_array_assign(void *p_self, const void *p_src);
std::vector<uint8_t> byte_array_bytes(const void *p_self);
const void *byte_array_block(const void *p_self);

void string_array_construct(void *r_dest, const std::vector<std::string> &p_strings);
void string_array_copy_construct(void *r_dest, const void *p_src);
void string_array_destroy(void *p_self);
void string_array_assign(void *p_self, const void *p_src);
std::vector<std::string> string_array_strings(const void *p_self);

const std::vector<BuiltinMethodEntry> &byte_array_builtins();
const std::vector<BuiltinMethodEntry> &string_array_builtins();

// ---- Dictionary and Array (containers.cpp) ----

// Both are 8 bytes: a pointer to shared, reference-counted data (never null once constructed).
void dictionary_construct(void *r_dest, const std::vector<std::pair<Value, Value>> &p_entries);
void dictionary_copy_construct(void *r_dest, const void *p_src);
void dictionary_destroy(void *p_self);
std::vector<std::pair<Value, Value>> dictionary_entries(const void *p_self);
void array_construct(void *r_dest, const std::vector<Value> &p_items);
void array_copy_construct(void *r_dest, const void *p_src);
void array_destroy(void *p_self);
std::vector<Value> array_items(const void *p_self);
// NIL for an untyped array.
GDExtensionVariantType array_element_type(const void *p_self);
const std::vector<BuiltinMethodEntry> &dictionary_builtins();
const std::vector<BuiltinMethodEntry> &array_builtins();

// ---- Objects (objects.cpp) ----

struct ClassInfo;

struct InstanceBinding {
	void *token = nullptr;
	void *binding = nullptr;
	GDExtensionInstanceBindingFreeCallback free_callback = nullptr;
	GDExtensionInstanceBindingReferenceCallback reference_callback = nullptr;
};

// An engine object. Engine classes with state of their own derive from it.
struct HostObject {
	const ClassInfo *engine_class = nullptr; // the engine class that was constructed
	const ClassInfo *extension_class = nullptr; // set by object_set_instance
	void *extension_instance = nullptr;
	uint64_t instance_id = 0;
	bool ref_counted = false;
	std::atomic<uint32_t> refcount{ 1 };
	std::atomic<uint32_t> refcount_init{ 1 };
	std::atomic<int> changed_emissions{ 0 };
	std::atomic<bool> outlived_class{ false }; // reported once

	std::mutex binding_mutex;
	std::vector<InstanceBinding> bindings;

	std::mutex virtual_mutex;
	std::map<std::string, void *> virtual_cache; // GDVIRTUAL's per-object lookup, by name

	HostObject(const ClassInfo *p_class);
	virtual ~HostObject();

	// The class as the engine reports it (get_class()).
	const ClassInfo *get_class_info() const;
	bool is_class(const std::string &p_class) const;
};

// Creation and destruction as memnew/memdelete (predelete notification, free_instance, bindings).
void object_register(HostObject *p_object);
void object_delete(HostObject *p_object);
HostObject *object_from_id(uint64_t p_id);
// Ref<T>(ObjectDB::get_instance(id)): a new reference on the RefCounted object with this id while it lives, else null.
HostObject *object_reference_from_id(uint64_t p_id);
std::vector<std::string> live_object_descriptions();
size_t live_object_count();
// Live objects whose extension class is this one.
size_t objects_of_class(const ClassInfo *p_class);
// Leaked objects are reported once and then left alone (their library may be gone).
void forget_live_objects();
// Engine objects that live for the process (singletons) and are no leaks.
void mark_persistent(HostObject *p_object);

// RefCounted, as the engine's RefCounted methods.
bool ref_init_ref(HostObject *p_object);
bool ref_reference(HostObject *p_object);
bool ref_unreference(HostObject *p_object);
// Ref<T>::unref: unreference and free when the count reaches zero.
void ref_release(HostObject *p_object);

// Object::to_string for stringify.
std::string object_to_string(const HostObject *p_object);

// Resource::emit_changed / Object::emit_signal("changed").
void emit_signal(HostObject *p_object, const std::string &p_signal);

// Engine Ref slots that the library filled through ref_set_object, per thread.
void mark_ref_slot(void *p_slot);
bool take_ref_slot_mark(void *p_slot);

// ---- Variants (variant.cpp) ----

struct VariantStorage {
	uint32_t type = GDEXTENSION_VARIANT_TYPE_NIL;
	uint32_t padding = 0;
	union {
		uint8_t b;
		int64_t i;
		double f;
		struct {
			HostObject *obj;
			uint64_t id;
		} o;
		alignas(8) uint8_t mem[16];
	};
	VariantStorage() {
		o.obj = nullptr;
		o.id = 0;
	}
};
static_assert(sizeof(VariantStorage) == 24, "Variant is 24 bytes");

void variant_new_nil(void *r_dest);
void variant_new_copy(void *r_dest, const void *p_src);
void variant_destroy(void *p_self);
GDExtensionVariantType variant_type(const void *p_self);
// Variant(Object *): references a RefCounted.
void variant_from_object(void *r_dest, HostObject *p_object);
HostObject *variant_object(const void *p_self);
std::string variant_stringify(const void *p_self);
// Variant::can_convert_strict for the types modelled.
bool can_convert_strict(GDExtensionVariantType p_from, GDExtensionVariantType p_to);
// Variant::get_type_name
std::string variant_type_name(GDExtensionVariantType p_type);
// VariantTypeConstructor<T>: a T from a Variant (type_from_variant) and a Variant from a T (variant_from_type), each
// into uninitialised memory.
void construct_from_variant(GDExtensionVariantType p_type, void *r_value, const VariantStorage &p_variant);
void construct_variant_from(GDExtensionVariantType p_type, void *r_variant, const void *p_value);

// ---- Ptrcall slots (ptr_slots.cpp) ----

// A typed ptrcall slot, laid out as the engine's encode type of that value.
struct PtrSlot {
	enum Kind {
		VOID,
		BOOL,
		INT,
		FLOAT,
		STRING,
		STRING_NAME,
		OBJECT,
		PACKED_BYTE_ARRAY,
		PACKED_STRING_ARRAY,
		DICTIONARY,
		ARRAY,
		VARIANT,
		POINTER,
	};
	Kind kind = VOID;
	bool engine_ref = false; // an OBJECT slot that is an engine Ref<T>: released when the slot goes
	alignas(8) unsigned char data[24];

	explicit PtrSlot(Kind p_kind, bool p_engine_ref = false);
	~PtrSlot();
	PtrSlot(const PtrSlot &) = delete;
	PtrSlot &operator=(const PtrSlot &) = delete;

	void *ptr() { return data; }
	// Converts the value to the slot's type, as the engine's argument conversion does.
	bool set(const Value &p_value);
	Value get() const;
};
// A NIL type is the Variant type of PropertyInfo (usage NIL_IS_VARIANT) and of methods.tsv.
PtrSlot::Kind slot_kind(GDExtensionVariantType p_type);
// Variant to a slot, and a slot to a Variant (for Variant calls of ptr functions).
bool slot_from_variant(PtrSlot &r_slot, const void *p_variant);
void slot_to_variant(const PtrSlot &p_slot, void *r_variant);

// ---- Class database (class_db.cpp) ----

struct MethodBind {
	std::string class_name;
	std::string name;
	uint32_t hash = 0;
	std::vector<uint32_t> compatibility_hashes;
	MethodRecord record; // signature, as the engine's MethodInfo
	bool is_static = false;
	bool is_vararg = false;

	// Engine methods.
	std::function<void(HostObject *, const void *const *, void *)> engine_ptrcall;
	std::function<void(HostObject *, const void *const *, int64_t, void *, GDExtensionCallError *)> engine_vararg_call;

	// Extension methods.
	bool from_extension = false;
	void *method_userdata = nullptr;
	GDExtensionClassMethodCall call_func = nullptr;
	GDExtensionClassMethodPtrCall ptrcall_func = nullptr;
	std::vector<std::unique_ptr<VariantStorage>> default_arguments;
};

struct PropertyBinding {
	PropertyRecord record;
	MethodBind *setter = nullptr;
	MethodBind *getter = nullptr;
};

using EngineDefault = std::function<Value(HostObject *, const std::vector<Value> &)>;

struct VirtualInfo {
	VirtualRecord record;
	EngineDefault engine_default; // what the engine does without an override
};

struct ClassInfo {
	ClassRecord record;
	const ClassInfo *parent = nullptr;
	bool ref_counted = false;

	// Engine classes.
	std::function<HostObject *(const ClassInfo *)> engine_create;

	// Extension classes.
	GDExtensionClassCreationInfo5 extension = {};
	GDExtensionClassLibraryPtr library = nullptr;
	// The engine frees an unregistered class's data; the stand-in keeps it to report objects that outlive it.
	bool unregistered = false;

	std::vector<std::unique_ptr<MethodBind>> methods;
	std::map<std::string, MethodBind *> method_map;
	std::vector<PropertyBinding> properties;
	std::vector<VirtualInfo> virtuals; // engine virtuals this class declares
};

ClassInfo *find_class_info(const std::string &p_name);
const ClassInfo *nearest_engine_class(const ClassInfo *p_class);
// The method by name, searched from the class up through its parents.
MethodBind *find_method_bind(const ClassInfo *p_class, const std::string &p_name);
const PropertyBinding *find_property_binding(const ClassInfo *p_class, const std::string &p_name);
const VirtualInfo *find_virtual_info(const ClassInfo *p_class, const std::string &p_name);

// ClassDB::instantiate.
HostObject *instantiate(const std::string &p_class, bool p_notify_postinitialize);

// Engine classes call this to declare themselves and their methods.
ClassInfo &declare_engine_class(const std::string &p_name, const std::string &p_parent, std::function<HostObject *(const ClassInfo *)> p_create);
MethodBind &declare_engine_method(ClassInfo &r_class, const std::string &p_name, uint32_t p_hash, const std::vector<uint32_t> &p_compat,
		GDExtensionVariantType p_return, const std::vector<std::pair<std::string, GDExtensionVariantType>> &p_args, uint32_t p_flags,
		std::function<void(HostObject *, const void *const *, void *)> p_ptrcall);
VirtualInfo &declare_engine_virtual(ClassInfo &r_class, const std::string &p_name, uint32_t p_hash, bool p_const, bool p_required,
		GDExtensionVariantType p_return, bool p_returns_int32, const std::vector<GDExtensionVariantType> &p_args, EngineDefault p_default);

// The engine classes the stand-in models, per facility.
void declare_object_classes(); // objects.cpp: Object, RefCounted, Resource
void declare_audio_classes(); // audio_stream.cpp: AudioStream, AudioStreamPlayback, AudioStreamPlaybackResampled
void audio_server_setup(); // audio_server.cpp: the mix rate and speed scale every Engine starts with
void declare_audio_server_class(); // audio_server.cpp: AudioServer and its singleton
HostObject *audio_server_singleton();
void editor_help_setup(); // editor_help.cpp: each Engine's help starts empty
// AudioServer::start_playback_stream: the server's playback list takes a reference (once per playback).
void audio_server_start_playback(HostObject *p_playback);
// A mix step took the playback's node off the list (it faded out or ended): the next update or the server's going drops it.
void audio_server_erase_playback(HostObject *p_playback);
// The playback's player went: its node, marked to fade out, is mixed only by the audio thread now.
void audio_server_orphan_playback(HostObject *p_playback);
// Main::cleanup leaves the Dummy driver's thread running until the AudioServer goes; its first mix comes p_first_mix later.
void audio_thread_start(std::chrono::milliseconds p_first_mix);
// The AudioServer going (Main::cleanup, after the servers level): the audio thread stops, and the server drops the
// playbacks a mix step took off its list; the rest stay referenced and leak, as in the engine.
void audio_server_finish();
void declare_resource_loader_classes(); // resource_loader.cpp: ResourceFormatLoader, ResourceLoader
void declare_file_access_class(); // file_access.cpp

// engine_virtuals.cpp: each Engine reports a missing required override afresh.
void reset_missing_required_reports();

void class_db_setup();
void class_db_clear();

// ---- Method binds and virtuals (method_binds.cpp, engine_virtuals.cpp) ----

void method_bind_ptrcall(const MethodBind *p_method, HostObject *p_object, const void *const *p_args, void *r_ret);
void method_bind_call(const MethodBind *p_method, HostObject *p_object, const void *const *p_args, int64_t p_count, void *r_ret, GDExtensionCallError *r_error);
Value call_method_ptr(HostObject *p_object, const MethodBind *p_method, const std::vector<Value> &p_args);
CallResult call_method_variant(HostObject *p_object, const MethodBind *p_method, const std::vector<Value> &p_args);

// GDVIRTUAL_CALL: true when the object's extension overrides it (result in r_ret).
bool call_extension_virtual(HostObject *p_object, const VirtualInfo &p_virtual, const std::vector<Value> &p_args, Value &r_ret);
Value call_virtual(HostObject *p_object, const std::string &p_name, const std::vector<Value> &p_args);
void *lookup_extension_virtual(const ClassInfo *p_extension_class, const std::string &p_name, uint32_t p_hash);

// ---- File access (file_access.cpp) ----

// FileAccess::exists: a regular file is there.
bool file_exists(const std::string &p_path);
// The file system path of a res:// path (others as they are).
std::string system_path(const std::string &p_path);
// A whole-file read as FileAccess::get_file_as_bytes does it; paths are res:// or the file system's.
bool read_bytes(const std::string &p_path, std::vector<uint8_t> &r_bytes);
// ProjectSettings::localize_path and the res:// directory; empty: res:// is the working directory.
void set_project_directory(const std::string &p_dir);
const std::string &project_directory();
// OS::get_user_data_dir, what user:// stands for; empty: user:// paths are not mapped.
void set_user_directory(const std::string &p_dir);

// ---- Engine loaders (resource_loader.cpp) ----

// A ResourceFormatLoader the engine itself installs: its virtuals' engine defaults answer from these.
struct EngineFormatLoader : HostObject {
	std::vector<std::string> extensions;
	std::function<bool(const std::string &p_type)> handles_type;
	// Null: recognised by extension and type, as ResourceFormatLoader::recognize_path.
	std::function<bool(const std::string &p_path, const std::string &p_type)> recognize_path;
	// An Object result, or an int error.
	std::function<Value(const std::string &p_path, const std::string &p_original_path, int64_t p_cache_mode)> load;

	explicit EngineFormatLoader(const ClassInfo *p_class) :
			HostObject(p_class) {}
};
// Installed for the process, behind whatever is already there.
void add_engine_loader(EngineFormatLoader *p_loader);
// ResourceLoader::_load over the loader list, as a loader's load calls it for another path.
Object load_resource(const std::string &p_path, const std::string &p_original_path, const std::string &p_type_hint, int64_t p_cache_mode, int64_t &r_error);

// ---- The editor's classes (editor_classes.cpp, resource_importer.cpp) ----

void declare_editor_classes(); // editor_classes.cpp: Node, EditorPlugin, EditorInterface, Engine
void editor_reset(); // a new Engine: no plugins asked for
HostObject *editor_interface_singleton(); // null but with the editor open
HostObject *engine_singleton();
void declare_resource_importer_classes(); // resource_importer.cpp: ResourceImporter, EditorImportPlugin

// ---- Singletons ----

HostObject *resource_loader_singleton();
void resource_loader_setup();
void resource_loader_teardown();

} // namespace internal
} // namespace corvane_host
