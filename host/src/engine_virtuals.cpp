// Models how the engine calls an extension's virtual overrides (GDVIRTUAL_CALL): asked once per object by name
// and hash, then called by ptrcall with the engine's encode types: core/object/make_virtuals.py, core/object/object.h.
#include "internal.h"

#include <mutex>
#include <set>

namespace corvane_host {
namespace internal {

void *lookup_extension_virtual(const ClassInfo *p_extension_class, const std::string &p_name, uint32_t p_hash) {
	const GDExtensionClassCreationInfo5 &ext = p_extension_class->extension;
	StringNameStorage name{ intern_name_utf8(p_name) };
	if (ext.get_virtual_call_data_func && ext.call_virtual_with_data_func) {
		return ext.get_virtual_call_data_func(ext.class_userdata, &name, p_hash);
	}
	if (ext.get_virtual_func) {
		return reinterpret_cast<void *>(ext.get_virtual_func(ext.class_userdata, &name, p_hash));
	}
	return nullptr;
}

// Per object, as the engine's mutable _gdvirtual_<name> members: looked up on first use only.
static void *object_virtual(HostObject *p_object, const VirtualRecord &p_virtual) {
	std::lock_guard<std::mutex> lock(p_object->virtual_mutex);
	auto it = p_object->virtual_cache.find(p_virtual.name);
	if (it != p_object->virtual_cache.end()) {
		return it->second;
	}
	void *found = lookup_extension_virtual(p_object->extension_class, p_virtual.name, p_virtual.hash);
	p_object->virtual_cache[p_virtual.name] = found;
	return found;
}

// The engine's PtrToArg<T>::EncodeT: ints travel as int64, floats as double, bool as one byte,
// native pointers (AudioFrame *) as a pointer to the pointer, a Ref result in an engine Ref.
static PtrSlot::Kind encode_kind(GDExtensionVariantType p_type) {
	if (p_type == GDEXTENSION_VARIANT_TYPE_NIL) {
		return PtrSlot::POINTER;
	}
	if (p_type == GDEXTENSION_VARIANT_TYPE_VARIANT_MAX) {
		return PtrSlot::VARIANT;
	}
	return slot_kind(p_type);
}

bool call_extension_virtual(HostObject *p_object, const VirtualInfo &p_virtual, const std::vector<Value> &p_args, Value &r_ret) {
	if (!p_object->extension_class) {
		return false;
	}
	void *data = object_virtual(p_object, p_virtual.record);
	if (!data) {
		return false;
	}
	const VirtualRecord &v = p_virtual.record;
	if (p_args.size() != v.argument_types.size()) {
		engine_error("stand-in: " + v.class_name + "::" + v.name + " takes " + std::to_string(v.argument_types.size()) + " arguments, given " + std::to_string(p_args.size()));
		return false;
	}
	std::vector<std::unique_ptr<PtrSlot>> slots;
	std::vector<const void *> pointers;
	for (size_t i = 0; i < v.argument_types.size(); i++) {
		slots.push_back(std::make_unique<PtrSlot>(encode_kind(v.argument_types[i])));
		if (!slots.back()->set(p_args[i])) {
			engine_error("stand-in: argument " + std::to_string(i) + " of " + v.name + " cannot take " + p_args[i].stringify());
		}
		pointers.push_back(slots.back()->ptr());
	}
	const bool has_return = v.return_type != GDEXTENSION_VARIANT_TYPE_NIL;
	PtrSlot ret(has_return ? encode_kind(v.return_type) : PtrSlot::VOID, v.return_type == GDEXTENSION_VARIANT_TYPE_OBJECT);
	const GDExtensionClassCreationInfo5 &ext = p_object->extension_class->extension;
	const GDExtensionConstTypePtr *args = pointers.empty() ? nullptr : reinterpret_cast<const GDExtensionConstTypePtr *>(pointers.data());
	void *ret_ptr = has_return ? ret.ptr() : nullptr;
	if (ext.call_virtual_with_data_func) {
		StringNameStorage name{ intern_name_utf8(v.name) };
		ext.call_virtual_with_data_func(p_object->extension_instance, &name, data, args, ret_ptr);
	} else {
		reinterpret_cast<GDExtensionClassCallVirtual>(data)(p_object->extension_instance, args, ret_ptr);
	}
	r_ret = has_return ? ret.get() : Value();
	if (v.returns_int32 && r_ret.type() == Value::Type::INT) {
		r_ret = Value(int64_t(int32_t(r_ret.as_int())));
	}
	return true;
}

// GDVIRTUAL_REQUIRED_CALL's ERR_PRINT_ONCE: once per virtual of the engine class that declares it, named
// after that class, however many objects or classes lack the override. Once per Engine here, since output is.
static std::mutex reported_mutex;
static std::set<const VirtualInfo *> reported;

void reset_missing_required_reports() {
	std::lock_guard<std::mutex> lock(reported_mutex);
	reported.clear();
}

static void report_missing_required(const VirtualInfo &p_virtual) {
	{
		std::lock_guard<std::mutex> lock(reported_mutex);
		if (!reported.insert(&p_virtual).second) {
			return;
		}
	}
	engine_error("Required virtual method " + p_virtual.record.class_name + "::" + p_virtual.record.name + " must be overridden before calling.");
}

Value call_virtual(HostObject *p_object, const std::string &p_name, const std::vector<Value> &p_args) {
	const ClassInfo *c = p_object->get_class_info();
	const VirtualInfo *v = find_virtual_info(c, p_name);
	if (!v) {
		engine_error("stand-in: class '" + c->record.name + "' has no engine virtual '" + p_name + "'");
		return Value();
	}
	Value ret;
	if (call_extension_virtual(p_object, *v, p_args, ret)) {
		return ret;
	}
	if (v->record.is_required) {
		report_missing_required(*v);
	}
	return v->engine_default ? v->engine_default(p_object, p_args) : Value();
}

} // namespace internal
} // namespace corvane_host
