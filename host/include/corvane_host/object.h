// Object: an owning handle on an engine object, the way engine code holds one. A RefCounted
// object is referenced by the handle (as Ref<T> does: init_ref on the first hold) and freed
// when the last reference goes; any other object is only pointed at and must be destroyed
// with destroy().
#pragma once

#include "value.h"

#include <gdextension/interface.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane_host {

struct CallResult {
	Value value;
	GDExtensionCallError error = { GDEXTENSION_CALL_OK, 0, 0 };
	bool ok() const { return error.error == GDEXTENSION_CALL_OK; }
};

class Object {
public:
	Object() = default;
	// Takes a reference on p_object if it is RefCounted (init_ref, as a new Ref does).
	explicit Object(GDExtensionObjectPtr p_object);
	// Adopts a reference the caller already owns (an engine Ref slot filled by ref_set_object).
	static Object adopt(GDExtensionObjectPtr p_object);

	// ClassDB::instantiate: engine classes the stand-in models, and extension classes through
	// their create_instance_func. Null (with an engine error record) for an unknown class or
	// one that cannot be instantiated.
	static Object create(const std::string &p_class_name);

	Object(const Object &p_other);
	Object(Object &&p_other) noexcept;
	Object &operator=(const Object &p_other);
	Object &operator=(Object &&p_other) noexcept;
	~Object();

	bool is_null() const { return object == nullptr; }
	explicit operator bool() const { return object != nullptr; }
	bool operator==(const Object &p_other) const { return object == p_other.object; }
	bool operator!=(const Object &p_other) const { return object != p_other.object; }
	GDExtensionObjectPtr ptr() const { return object; }
	// Drops this handle's reference (or pointer).
	void reset();
	// object_destroy, for objects that are not reference-counted.
	void destroy();

	// The object's class as the engine reports it: the extension class when there is one.
	std::string get_class() const;
	bool is_class(const std::string &p_class_name) const;
	uint64_t get_instance_id() const;
	// ObjectDB::get_instance: whether the object with this id is still alive.
	static bool instance_exists(uint64_t p_instance_id);
	bool is_ref_counted() const;
	// RefCounted::get_reference_count; 0 for other objects.
	int get_reference_count() const;
	// The extension instance object_set_instance attached, or null.
	void *extension_instance() const;

	// Call a method by name: an extension class's registered methods first, then the engine
	// methods the stand-in models. call() goes through ptrcall with the registered argument
	// types (C++ values are converted to them); variant_call() through the Variant call.
	template <typename... Args>
	Value call(const std::string &p_method, Args &&...p_args) const {
		return call_args(p_method, { Value(std::forward<Args>(p_args))... });
	}
	template <typename... Args>
	Value variant_call(const std::string &p_method, Args &&...p_args) const {
		return variant_call_args(p_method, { Value(std::forward<Args>(p_args))... }).value;
	}
	Value call_args(const std::string &p_method, const std::vector<Value> &p_args) const;
	CallResult variant_call_args(const std::string &p_method, const std::vector<Value> &p_args) const;

	// Properties through their registered setter and getter, as the engine's Object::set/get.
	void set(const std::string &p_property, const Value &p_value) const;
	Value get(const std::string &p_property) const;

	// Call an engine virtual the way the engine does (GDVIRTUAL_CALL): asks the object's
	// extension class once for the override by name and the engine's hash, then calls it by
	// ptrcall with the engine's argument conventions. When the class has no override, the
	// engine's base behaviour applies (for example "" for _get_stream_name, FileAccess::exists
	// for _exists). Arguments are converted to the virtual's engine signature.
	template <typename... Args>
	Value call_virtual(const std::string &p_name, Args &&...p_args) const {
		return call_virtual_args(p_name, { Value(std::forward<Args>(p_args))... });
	}
	Value call_virtual_args(const std::string &p_name, const std::vector<Value> &p_args) const;
	// Whether the class answers for the virtual with the engine's hash (or p_hash).
	bool has_override(const std::string &p_name) const;
	bool has_override(const std::string &p_name, uint32_t p_hash) const;

	// Resource: how many times the `changed` signal was emitted (emit_changed).
	int changed_count() const;
	void reset_changed_count() const;

private:
	GDExtensionObjectPtr object = nullptr;
	bool counted = false; // this handle holds a reference
};

void PrintTo(const Object &p_object, std::ostream *p_os);

} // namespace corvane_host
