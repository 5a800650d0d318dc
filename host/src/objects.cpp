// Models engine objects: ObjectDB instance ids, RefCounted counting (init_ref/reference/unreference), instance
// bindings and their callbacks, memdelete order and Ref slots: core/object/object.cpp, ref_counted.{h,cpp}, gdextension_interface.cpp.
#include "internal.h"

#include "corvane_host/object.h"

#include <cstdlib>
#include <mutex>
#include <ostream>
#include <set>
#include <unordered_map>

namespace corvane_host {
namespace internal {

// The top bit of an instance id marks a reference-counted object, so the id alone shows the kind.
// The fifth registered object gets 5, or 0x8000000000000005 if it is counted.
static constexpr uint64_t REFERENCE_BIT = uint64_t(1) << 63;
static constexpr int NOTIFICATION_PREDELETE = 1;

// The mutex guards the three other members. The counter only grows, also across successive Engines
// in one process, so an id is not given out twice. persistent holds the ids that leak counting
// must pass over.
struct ObjectDB {
	std::mutex mutex;
	uint64_t counter = 0;
	std::unordered_map<uint64_t, HostObject *> objects;
	std::set<uint64_t> persistent;
};

// A function-local static is built on first use, so it exists no matter how early an object is
// registered.
static ObjectDB &object_db() {
	static ObjectDB db;
	return db;
}

// Walks from the class itself up through its parents, so a class derives from itself. A null class
// gives false.
static bool derives_from(const ClassInfo *p_class, const std::string &p_name) {
	for (const ClassInfo *c = p_class; c; c = c->parent) {
		if (c->record.name == p_name) {
			return true;
		}
	}
	return false;
}

HostObject::HostObject(const ClassInfo *p_class) :
		engine_class(p_class) {
	// Must be settled before object_register, which builds the top bit of the id from it.
	ref_counted = derives_from(p_class, "RefCounted");
	object_register(this);
}

// The extension instance is freed first, while the object is still registered and its bindings
// still exist. Then the id disappears from ObjectDB, and the bindings go last.
HostObject::~HostObject() {
	if (extension_class && extension_class->extension.free_instance_func) {
		extension_class->extension.free_instance_func(extension_class->extension.class_userdata, extension_instance);
	}
	// From here on the object reports its engine class, so the binding callbacks below no longer
	// see the freed instance.
	extension_class = nullptr;
	extension_instance = nullptr;
	{
		ObjectDB &db = object_db();
		std::lock_guard<std::mutex> lock(db.mutex);
		db.objects.erase(instance_id);
	}
	// The bindings are swapped out under the lock and their callbacks run without it. A callback
	// that calls back into the binding functions for this object does not deadlock, and finds an
	// empty list instead of a binding being freed.
	std::vector<InstanceBinding> freeing;
	{
		std::lock_guard<std::mutex> lock(binding_mutex);
		freeing.swap(bindings);
	}
	for (const InstanceBinding &b : freeing) {
		if (b.free_callback) {
			b.free_callback(b.token, this, b.binding);
		}
	}
}

// Once object_set_instance has run, the extension class decides name, methods and inheritance.
// Before that the engine class does.
const ClassInfo *HostObject::get_class_info() const {
	return extension_class ? extension_class : engine_class;
}

bool HostObject::is_class(const std::string &p_class) const {
	return derives_from(get_class_info(), p_class);
}

void object_register(HostObject *p_object) {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	db.counter++;
	p_object->instance_id = db.counter | (p_object->ref_counted ? REFERENCE_BIT : 0);
	db.objects[p_object->instance_id] = p_object;
}

// In the engine the object would now point at freed class data: report it, once.
static void check_class_alive(HostObject *p_object) {
	const ClassInfo *ext = p_object->extension_class;
	// exchange returns the old flag, so one object gives one report even when several threads use
	// it at once.
	if (ext && ext->unregistered && !p_object->outlived_class.exchange(true)) {
		engine_error("stand-in: an object of class '" + ext->record.name + "' was used after its class was unregistered (the engine would read freed memory)");
	}
}

// memdelete: the predelete notification, then the destructors (engine class, then Object, which frees
// the extension instance and then the instance bindings).
void object_delete(HostObject *p_object) {
	if (!p_object) {
		return;
	}
	check_class_alive(p_object);
	const ClassInfo *ext = p_object->extension_class;
	if (ext && ext->extension.notification_func) {
		ext->extension.notification_func(p_object->extension_instance, NOTIFICATION_PREDELETE, true);
	}
	delete p_object;
}

// Takes no reference, so the pointer is good only while something else keeps the object alive. Use
// object_reference_from_id to hold on to a counted object.
HostObject *object_from_id(uint64_t p_id) {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	auto it = db.objects.find(p_id);
	return it == db.objects.end() ? nullptr : it->second;
}

// The reference is taken while the ObjectDB lock is held. The destructor needs that lock to remove
// the id, so the object cannot be deleted between the lookup and the reference. A count already at
// zero gives null. A non-null result must be given back through ref_release.
HostObject *object_reference_from_id(uint64_t p_id) {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	auto it = db.objects.find(p_id);
	return it != db.objects.end() && it->second->ref_counted && ref_reference(it->second) ? it->second : nullptr;
}

// For objects meant to outlive an Engine. They are left out of the leak count and the leak list,
// and forget_live_objects keeps them registered.
void mark_persistent(HostObject *p_object) {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	db.persistent.insert(p_object->instance_id);
}

size_t live_object_count() {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	// Relies on every persistent id still being in objects, so a persistent object must not be
	// deleted. Five registered objects of which two are persistent give 3.
	return db.objects.size() - db.persistent.size();
}

// Counts exact matches of the extension class. An instance of a class derived from it is not
// included.
size_t objects_of_class(const ClassInfo *p_class) {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	size_t count = 0;
	for (const auto &entry : db.objects) {
		count += entry.second->extension_class == p_class ? 1 : 0;
	}
	return count;
}

// Only the table entries go. The objects are not deleted, and their ids no longer resolve. A later
// delete is harmless to the table, since erasing an absent id does nothing.
void forget_live_objects() {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	for (auto it = db.objects.begin(); it != db.objects.end();) {
		it = db.persistent.count(it->first) ? std::next(it) : db.objects.erase(it);
	}
}

// Gives entries such as "Resource:9223372036854775813", the decimal id of a counted object with
// counter value 5. It reads class names, so it has to run before class_db_clear, as the Engine
// destructor does. The order follows the hash map and is unspecified.
std::vector<std::string> live_object_descriptions() {
	ObjectDB &db = object_db();
	std::lock_guard<std::mutex> lock(db.mutex);
	std::vector<std::string> out;
	for (const auto &entry : db.objects) {
		if (db.persistent.count(entry.first)) {
			continue;
		}
		out.push_back(entry.second->get_class_info()->record.name + ":" + std::to_string(entry.first));
	}
	return out;
}

// ---- RefCounted ----

// Object::_instance_binding_reference: every binding's callback is asked; any false keeps the object alive.
static bool binding_reference(HostObject *p_object, bool p_reference) {
	bool can_die = true;
	std::vector<InstanceBinding> snapshot;
	{
		std::lock_guard<std::mutex> lock(p_object->binding_mutex);
		snapshot = p_object->bindings;
	}
	for (const InstanceBinding &b : snapshot) {
		if (b.reference_callback && !b.reference_callback(b.token, b.binding, p_reference)) {
			can_die = false;
		}
	}
	return can_die;
}

// SafeRefCount::refval: increments only a count that is not zero.
bool ref_reference(HostObject *p_object) {
	uint32_t value = p_object->refcount.load(std::memory_order_acquire);
	do {
		if (value == 0) {
			return false;
		}
	} while (!p_object->refcount.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel));
	const uint32_t rc = value + 1;
	check_class_alive(p_object);
	// value was at least 1, so this holds only for the step from one reference to two. The
	// extension and the bindings hear when a sole holder gets company, and 2 to 3 passes silently.
	if (rc <= 2) {
		const ClassInfo *ext = p_object->extension_class;
		if (ext && ext->extension.reference_func) {
			ext->extension.reference_func(p_object->extension_instance);
		}
		binding_reference(p_object, true);
	}
	return true;
}

// Only says whether the object should die and leaves the deletion to the caller, as ref_release
// does. A true result that is ignored leaves the object undeleted.
bool ref_unreference(HostObject *p_object) {
	// Done before the count drops, while the caller's reference still keeps the object alive.
	check_class_alive(p_object);
	const uint32_t rc = p_object->refcount.fetch_sub(1, std::memory_order_acq_rel) - 1;
	bool die = rc == 0;
	// Covers the steps 2 to 1 and 1 to 0. At 1 the callbacks run but die stays false. At 0 the
	// object dies unless a binding callback returns false.
	if (rc <= 1) {
		const ClassInfo *ext = p_object->extension_class;
		if (ext && ext->extension.unreference_func) {
			ext->extension.unreference_func(p_object->extension_instance);
		}
		const bool binding_ret = binding_reference(p_object, false);
		die = die && binding_ret;
	}
	return die;
}

// A new object goes from 1 to 2 and back to 1, so its first holder ends with a count of 1. Each
// later init_ref finds refcount_init at 0 and adds a plain reference. The extension's reference
// and unreference callbacks both fire during that first call.
bool ref_init_ref(HostObject *p_object) {
	if (!ref_reference(p_object)) {
		return false;
	}
	// The first reference is the one the object was born with: compensate for the one just taken.
	uint32_t expected = 1;
	// The atomic exchange lets one thread alone do the compensation. The result of ref_unreference
	// can be dropped because the reference just taken keeps the count above zero.
	if (p_object->refcount_init.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
		ref_unreference(p_object);
	}
	return true;
}

// Drops one reference and deletes the object if that was the last. The caller must not use the
// pointer afterwards unless it holds another reference. Null is accepted.
void ref_release(HostObject *p_object) {
	if (p_object && ref_unreference(p_object)) {
		object_delete(p_object);
	}
}

std::string object_to_string(const HostObject *p_object) {
	const ClassInfo *ext = p_object->extension_class;
	if (ext && ext->extension.to_string_func) {
		GDExtensionBool valid = false;
		StringStorage s;
		// The string is constructed empty first, because the extension assigns into it, and it is
		// destroyed whether or not the text is used.
		string_construct(&s, std::u32string());
		ext->extension.to_string_func(p_object->extension_instance, &valid, &s);
		std::string text = string_utf8(&s);
		string_destroy(&s);
		// When the extension leaves valid false, the default form is used, for example
		// "<Resource#" followed by the id and ">".
		if (valid) {
			return text;
		}
	}
	return "<" + p_object->get_class_info()->record.name + "#" + std::to_string(p_object->instance_id) + ">";
}

// An emission is only counted, not delivered to any listener, and Object::changed_count reads the
// count. Everything except "changed" on a Resource is an error.
void emit_signal(HostObject *p_object, const std::string &p_signal) {
	if (p_signal == "changed" && p_object->is_class("Resource")) {
		p_object->changed_emissions.fetch_add(1, std::memory_order_relaxed);
		return;
	}
	engine_error("Can't emit non-existing signal \"" + p_signal + "\".");
}

// ---- Ref slots ----

static thread_local std::set<void *> ref_slot_marks;

void mark_ref_slot(void *p_slot) {
	ref_slot_marks.insert(p_slot);
}

// Removes the mark while reading it, so a later slot at the same address starts unmarked.
bool take_ref_slot_mark(void *p_slot) {
	return ref_slot_marks.erase(p_slot) > 0;
}

// ---- Interface functions ----

static HostObject *host(GDExtensionConstObjectPtr p) {
	return reinterpret_cast<HostObject *>(const_cast<void *>(p));
}

static void gde_object_destroy(GDExtensionObjectPtr p_o) {
	object_delete(host(p_o));
}

// The four names tested here are the ones that resolve. EditorInterface additionally gives an
// error and null when no editor singleton exists.
static GDExtensionObjectPtr gde_global_get_singleton(GDExtensionConstStringNamePtr p_name) {
	const std::string name = string_name_utf8_ptr(p_name);
	if (name == "ResourceLoader") {
		return resource_loader_singleton();
	}
	if (name == "EditorInterface") {
		if (!editor_interface_singleton()) {
			engine_error("Can't retrieve singleton 'EditorInterface' outside of editor.");
		}
		return editor_interface_singleton();
	}
	if (name == "Engine") {
		return engine_singleton();
	}
	if (name == "AudioServer") {
		return audio_server_singleton();
	}
	engine_error("Failed to retrieve non-existent singleton '" + name + "'.");
	return nullptr;
}

static void *gde_object_get_instance_binding(GDExtensionObjectPtr p_o, void *p_token, const GDExtensionInstanceBindingCallbacks *p_callbacks) {
	HostObject *o = host(p_o);
	// Held across the search and the creation, so two threads asking with one token get the same
	// binding and create_callback runs once. The callback must therefore not use the binding
	// functions on this object itself.
	std::lock_guard<std::mutex> lock(o->binding_mutex);
	for (const InstanceBinding &b : o->bindings) {
		if (b.token == p_token) {
			return b.binding;
		}
	}
	// Null callbacks make this a pure lookup that gives null when the token has no binding yet.
	if (!p_callbacks) {
		return nullptr;
	}
	InstanceBinding b;
	b.token = p_token;
	b.free_callback = p_callbacks->free_callback;
	b.reference_callback = p_callbacks->reference_callback;
	b.binding = p_callbacks->create_callback ? p_callbacks->create_callback(p_token, o) : nullptr;
	o->bindings.push_back(b);
	return b.binding;
}

// Only meant for the binder right after creation: the first slot.
static void gde_object_set_instance_binding(GDExtensionObjectPtr p_o, void *p_token, void *p_binding, const GDExtensionInstanceBindingCallbacks *p_callbacks) {
	HostObject *o = host(p_o);
	std::lock_guard<std::mutex> lock(o->binding_mutex);
	// A first slot whose binding is null may still be filled and is overwritten below. A binding
	// that is already set is kept and the call is refused.
	if (!o->bindings.empty() && o->bindings[0].binding != nullptr) {
		engine_error("Condition \"_instance_bindings != nullptr && _instance_bindings[0].binding != nullptr\" is true.");
		return;
	}
	InstanceBinding b;
	b.token = p_token;
	b.binding = p_binding;
	b.free_callback = p_callbacks ? p_callbacks->free_callback : nullptr;
	b.reference_callback = p_callbacks ? p_callbacks->reference_callback : nullptr;
	if (o->bindings.empty()) {
		o->bindings.push_back(b);
	} else {
		o->bindings[0] = b;
	}
}

static void gde_object_free_instance_binding(GDExtensionObjectPtr p_o, void *p_token) {
	HostObject *o = host(p_o);
	InstanceBinding found;
	bool has = false;
	{
		// The entry is copied and erased under the lock, and its callback runs after the lock is
		// released, so the callback may use the binding functions. An unknown token does nothing.
		std::lock_guard<std::mutex> lock(o->binding_mutex);
		for (auto it = o->bindings.begin(); it != o->bindings.end(); ++it) {
			if (it->token == p_token) {
				found = *it;
				has = true;
				o->bindings.erase(it);
				break;
			}
		}
	}
	if (has && found.free_callback) {
		found.free_callback(found.token, o, found.binding);
	}
}

static void gde_object_set_instance(GDExtensionObjectPtr p_o, GDExtensionConstStringNamePtr p_classname, GDExtensionClassInstancePtr p_instance) {
	HostObject *o = host(p_o);
	const std::string name = string_name_utf8_ptr(p_classname);
	const ClassInfo *c = find_class_info(name);
	if (!c) {
		engine_error("Cannot find class '" + name + "'.");
		return;
	}
	if (!c->record.from_extension) {
		engine_error("stand-in: object_set_instance with engine class '" + name + "'");
		return;
	}
	// From here on calls, virtual lookups and reference callbacks go to the extension class, and
	// the destructor hands p_instance to its free_instance_func. The pointer to the class record
	// is kept, so the record must stay valid as long as the object.
	o->extension_class = c;
	o->extension_instance = p_instance;
}

// A Ref is read as memory holding a single object pointer. No reference is added for the caller.
static GDExtensionObjectPtr gde_ref_get_object(GDExtensionConstRefPtr p_ref) {
	if (!p_ref) {
		return nullptr;
	}
	return *reinterpret_cast<HostObject *const *>(p_ref);
}

// Ref<RefCounted>::reference_ptr: drop what the slot held, then init_ref the new object.
static void gde_ref_set_object(GDExtensionRefPtr p_ref, GDExtensionObjectPtr p_object) {
	if (!p_ref) {
		engine_error("Parameter \"ref\" is null.");
		return;
	}
	HostObject **slot = reinterpret_cast<HostObject **>(p_ref);
	HostObject *o = host(p_object);
	// Marked before the early return, so a slot that is given the same object again still counts
	// as written.
	mark_ref_slot(p_ref);
	// The slot already holds its reference to this object, so the count must stay unchanged.
	if (*slot == o) {
		return;
	}
	// The new object is referenced before the old one is released, because the old one may be all
	// that keeps the new one alive. The slot stays null if the new object is null, is not counted
	// or is already dying.
	HostObject *old = *slot;
	*slot = nullptr;
	if (o && o->ref_counted && ref_init_ref(o)) {
		*slot = o;
	}
	if (old) {
		ref_release(old);
	}
}

void register_object_interface(InterfaceTable &r_table) {
	add_function(r_table, "object_destroy", &gde_object_destroy);
	add_function(r_table, "global_get_singleton", &gde_global_get_singleton);
	add_function(r_table, "object_get_instance_binding", &gde_object_get_instance_binding);
	add_function(r_table, "object_set_instance_binding", &gde_object_set_instance_binding);
	add_function(r_table, "object_free_instance_binding", &gde_object_free_instance_binding);
	add_function(r_table, "object_set_instance", &gde_object_set_instance);
	add_function(r_table, "ref_get_object", &gde_ref_get_object);
	add_function(r_table, "ref_set_object", &gde_ref_set_object);
}

// ---- Engine classes Object, RefCounted, Resource ----

static void ret_bool(void *r_ret, bool p_value) {
	if (r_ret) {
		*reinterpret_cast<uint8_t *>(r_ret) = p_value;
	}
}

// All three classes create a plain HostObject. What sets them apart is the parent chain in their
// ClassInfo, from which the constructor works out whether the object is counted.
void declare_object_classes() {
	ClassInfo &object = declare_engine_class("Object", "", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_method(object, "get_class", 201670096u, {}, GDEXTENSION_VARIANT_TYPE_STRING, {}, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *self, const void *const *, void *r_ret) {
				string_assign(r_ret, utf8_to_utf32(self->get_class_info()->record.name));
			});
	// No ptrcall function is given, because method_bind_ptrcall refuses a vararg method before it
	// would reach one.
	MethodBind &emit = declare_engine_method(object, "emit_signal", 4047867050u, {}, GDEXTENSION_VARIANT_TYPE_INT, { { "signal", GDEXTENSION_VARIANT_TYPE_STRING_NAME } },
			GDEXTENSION_METHOD_FLAG_VARARG, nullptr);
	emit.is_vararg = true;
	emit.engine_vararg_call = [](HostObject *self, const void *const *p_args, int64_t p_count, void *r_ret, GDExtensionCallError *r_error) {
		if (p_count < 1) {
			r_error->error = GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS;
			r_error->expected = 1;
			variant_new_nil(r_ret);
			return;
		}
		const GDExtensionVariantType t = variant_type(p_args[0]);
		// A plain String is accepted as well as a StringName, since variant_stringify turns either
		// into the signal name. Arguments after the first are not looked at.
		if (t != GDEXTENSION_VARIANT_TYPE_STRING_NAME && t != GDEXTENSION_VARIANT_TYPE_STRING) {
			r_error->error = GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT;
			r_error->argument = 0;
			r_error->expected = GDEXTENSION_VARIANT_TYPE_STRING_NAME;
			variant_new_nil(r_ret);
			return;
		}
		emit_signal(self, variant_stringify(p_args[0]));
		// Builds the result directly in r_ret: an integer 0, also after emit_signal has reported
		// an unknown signal.
		VariantStorage *v = new (r_ret) VariantStorage();
		v->type = GDEXTENSION_VARIANT_TYPE_INT;
		v->i = 0;
	};

	ClassInfo &ref_counted = declare_engine_class("RefCounted", "Object", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_method(ref_counted, "init_ref", 2240911060u, {}, GDEXTENSION_VARIANT_TYPE_BOOL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *self, const void *const *, void *r_ret) { ret_bool(r_ret, ref_init_ref(self)); });
	declare_engine_method(ref_counted, "reference", 2240911060u, {}, GDEXTENSION_VARIANT_TYPE_BOOL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *self, const void *const *, void *r_ret) { ret_bool(r_ret, ref_reference(self)); });
	// Returns whether the object should die and deletes nothing. The extension that calls it has
	// to destroy the object when it gets true.
	declare_engine_method(ref_counted, "unreference", 2240911060u, {}, GDEXTENSION_VARIANT_TYPE_BOOL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *self, const void *const *, void *r_ret) { ret_bool(r_ret, ref_unreference(self)); });
	MethodBind &count = declare_engine_method(ref_counted, "get_reference_count", 3905245786u, {}, GDEXTENSION_VARIANT_TYPE_INT, {}, GDEXTENSION_METHOD_FLAG_CONST,
			[](HostObject *self, const void *const *, void *r_ret) {
				*reinterpret_cast<int64_t *>(r_ret) = int64_t(self->refcount.load(std::memory_order_acquire));
			});
	// The value still travels through a 64-bit slot, and the metadata tells the extension that its
	// declared type is a 32-bit integer.
	count.record.return_value.metadata = GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT32;

	ClassInfo &resource = declare_engine_class("Resource", "RefCounted", [](const ClassInfo *c) { return new HostObject(c); });
	declare_engine_method(resource, "emit_changed", 3218959716u, {}, GDEXTENSION_VARIANT_TYPE_NIL, {}, GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *self, const void *const *, void *) { emit_signal(self, "changed"); });
}

} // namespace internal

// ---- Object handle ----

using namespace internal;

static HostObject *as_host(GDExtensionObjectPtr p) {
	return reinterpret_cast<HostObject *>(p);
}

// Takes a reference of its own. A fresh object stays at a count of 1 and one already held goes up
// by 1. If the count is already zero the handle becomes null. An object that is not counted is
// merely pointed to, not owned.
Object::Object(GDExtensionObjectPtr p_object) :
		object(p_object) {
	HostObject *o = as_host(p_object);
	if (o && o->ref_counted) {
		counted = ref_init_ref(o);
		if (!counted) {
			object = nullptr;
		}
	}
}

// Takes over a reference the caller already holds: the count does not change here, but the handle
// still drops it at the end. Using the constructor instead would leave that reference without an
// owner.
Object Object::adopt(GDExtensionObjectPtr p_object) {
	Object handle;
	handle.object = p_object;
	handle.counted = p_object && as_host(p_object)->ref_counted;
	return handle;
}

Object Object::create(const std::string &p_class_name) {
	HostObject *o = instantiate(p_class_name, true);
	return o ? Object(o) : Object();
}

// Uses ref_reference and not init_ref, since the source handle already owns a reference and there
// is nothing to compensate. If no reference can be taken, the copy is null.
Object::Object(const Object &p_other) :
		object(p_other.object), counted(p_other.counted) {
	if (counted && !ref_reference(as_host(object))) {
		object = nullptr;
		counted = false;
	}
}

// The reference changes hands without touching the count, and the source is emptied so that its
// destructor releases nothing.
Object::Object(Object &&p_other) noexcept :
		object(p_other.object), counted(p_other.counted) {
	p_other.object = nullptr;
	p_other.counted = false;
}

Object &Object::operator=(const Object &p_other) {
	if (this != &p_other) {
		// The new reference is taken before the old one is dropped, which matters when the old
		// object is what keeps the new one alive.
		Object copy(p_other);
		*this = std::move(copy);
	}
	return *this;
}

Object &Object::operator=(Object &&p_other) noexcept {
	// Without this test a self-move would release the object and then leave the handle empty.
	if (this != &p_other) {
		reset();
		object = p_other.object;
		counted = p_other.counted;
		p_other.object = nullptr;
		p_other.counted = false;
	}
	return *this;
}

Object::~Object() {
	reset();
}

// An uncounted object is only forgotten here, not deleted. Such an object needs destroy() or
// another owner.
void Object::reset() {
	if (object && counted) {
		ref_release(as_host(object));
	}
	object = nullptr;
	counted = false;
}

// Clears this handle alone. Other handles to the same uncounted object keep the old address and
// must not be used afterwards. A counted object is refused, because other holders may still have
// references.
void Object::destroy() {
	if (!object) {
		return;
	}
	if (as_host(object)->ref_counted) {
		engine_error("stand-in: destroy() on a reference-counted object; drop the handle instead");
		return;
	}
	object_delete(as_host(object));
	object = nullptr;
}

std::string Object::get_class() const {
	return object ? as_host(object)->get_class_info()->record.name : std::string();
}

bool Object::is_class(const std::string &p_class_name) const {
	return object && as_host(object)->is_class(p_class_name);
}

// Works from the id alone, so it can be asked after the object is gone.
bool Object::instance_exists(uint64_t p_instance_id) {
	return object_from_id(p_instance_id) != nullptr;
}

uint64_t Object::get_instance_id() const {
	return object ? as_host(object)->instance_id : 0;
}

bool Object::is_ref_counted() const {
	return object && as_host(object)->ref_counted;
}

// Includes the reference held by this handle, so a freshly created object reports 1. Null and
// uncounted objects give 0.
int Object::get_reference_count() const {
	return (object && as_host(object)->ref_counted) ? int(as_host(object)->refcount.load()) : 0;
}

void *Object::extension_instance() const {
	return object ? as_host(object)->extension_instance : nullptr;
}

// Reports both a null object and an unknown method, so the callers only have to return an empty
// result. The search starts at the extension class when there is one.
static const MethodBind *method_for_call(HostObject *p_object, const std::string &p_method) {
	if (!p_object) {
		engine_error("stand-in: call of '" + p_method + "' on a null object");
		return nullptr;
	}
	const MethodBind *mb = find_method_bind(p_object->get_class_info(), p_method);
	if (!mb) {
		engine_error("Invalid call. Nonexistent function '" + p_method + "' in base '" + p_object->get_class_info()->record.name + "'.");
	}
	return mb;
}

// Calls through ptrcall, which fills in trailing defaults and gives an empty Value on failure.
// variant_call_args takes the Variant path and returns the call error as well.
Value Object::call_args(const std::string &p_method, const std::vector<Value> &p_args) const {
	const MethodBind *mb = method_for_call(as_host(object), p_method);
	return mb ? call_method_ptr(as_host(object), mb, p_args) : Value();
}

CallResult Object::variant_call_args(const std::string &p_method, const std::vector<Value> &p_args) const {
	const MethodBind *mb = method_for_call(as_host(object), p_method);
	if (!mb) {
		CallResult r;
		r.error.error = GDEXTENSION_CALL_ERROR_INVALID_METHOD;
		return r;
	}
	return call_method_variant(as_host(object), mb, p_args);
}

// ClassDB::set_property / get_property: the setter and getter are called as Variant calls.
void Object::set(const std::string &p_property, const Value &p_value) const {
	HostObject *o = as_host(object);
	const PropertyBinding *p = o ? find_property_binding(o->get_class_info(), p_property) : nullptr;
	// An unknown property, a property without a setter and a null handle share this error. For a
	// null handle get_class() gives an empty name.
	if (!p || !p->setter) {
		engine_error("Invalid assignment of property or key '" + p_property + "' with value of type '" + variant_type_name(p_value.variant_type()) + "' on a base object of type '" + get_class() + "'.");
		return;
	}
	// A setter that rejects the value is reported with the same message as a missing one, so a
	// wrong value type shows up here.
	CallResult r = call_method_variant(o, p->setter, { p_value });
	if (!r.ok()) {
		engine_error("Invalid assignment of property or key '" + p_property + "' with value of type '" + variant_type_name(p_value.variant_type()) + "' on a base object of type '" + get_class() + "'.");
	}
}

Value Object::get(const std::string &p_property) const {
	HostObject *o = as_host(object);
	const PropertyBinding *p = o ? find_property_binding(o->get_class_info(), p_property) : nullptr;
	if (!p || !p->getter) {
		engine_error("Invalid access to property or key '" + p_property + "' on a base object of type '" + get_class() + "'.");
		return Value();
	}
	return call_method_variant(o, p->getter, {}).value;
}

Value Object::call_virtual_args(const std::string &p_name, const std::vector<Value> &p_args) const {
	if (!object) {
		engine_error("stand-in: virtual '" + p_name + "' called on a null object");
		return Value();
	}
	return internal::call_virtual(as_host(object), p_name, p_args);
}

// Takes the hash from the virtual's declaration in the object's class. A name that is not declared
// gives false without asking the extension.
bool Object::has_override(const std::string &p_name) const {
	HostObject *o = as_host(object);
	const VirtualInfo *v = o ? find_virtual_info(o->get_class_info(), p_name) : nullptr;
	return v && has_override(p_name, v->record.hash);
}

// Asks the extension for this exact name and hash. An object without an extension class has no
// overrides.
bool Object::has_override(const std::string &p_name, uint32_t p_hash) const {
	HostObject *o = as_host(object);
	return o && o->extension_class && lookup_extension_virtual(o->extension_class, p_name, p_hash) != nullptr;
}

// Counts the "changed" emissions since creation or the last reset_changed_count(), as recorded by
// emit_signal.
int Object::changed_count() const {
	return object ? as_host(object)->changed_emissions.load() : 0;
}

void Object::reset_changed_count() const {
	if (object) {
		as_host(object)->changed_emissions.store(0);
	}
}

// Has the signature GoogleTest looks up through the argument's namespace when it prints a value,
// so it must stay in the same namespace as Object.
void PrintTo(const Object &p_object, std::ostream *p_os) {
	if (p_object.is_null()) {
		*p_os << "<Object#null>";
	} else {
		*p_os << object_to_string(as_host(p_object.ptr()));
	}
}

} // namespace corvane_host
