/*
 * Registers extension classes with the engine and keeps the records it calls back through. A class
 * is registered first, its methods are bound next, and properties come after the methods they
 * name. Each record owns its method binds and its list of virtual overrides; the engine holds raw
 * pointers to the record and the binds, so both stay at fixed heap addresses until the class is
 * unregistered. Virtual calls are resolved from these records, and leaving the core level takes
 * everything down again.
 */
#include <godot_cpp/core/class_db.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <mutex>

namespace godot {

// Engine singletons this library wraps. Their wrappers are freed when the core level goes, while
// this library is surely still loaded; the engine may destroy the singletons themselves later.
static std::mutex engine_singletons_mutex;
static std::vector<GodotObject *> engine_singletons;

// A function-local static is built on first use, so registration does not depend on the order in
// which static objects are initialised. Entries stay in registration order, which deinitialize
// relies on.
std::vector<std::unique_ptr<ClassDB::ClassInfo>> &ClassDB::classes() {
	static std::vector<std::unique_ptr<ClassInfo>> registered;
	return registered;
}

ClassDB::ClassInfo *ClassDB::find_class(const std::string &p_name) {
	for (const std::unique_ptr<ClassInfo> &info : classes()) {
		if (info->name == p_name) {
			return info.get();
		}
	}
	return nullptr;
}

// Deletes through Wrapped, so the instance pointer must be the address of its Wrapped base.
void ClassDB::free_instance(void *, GDExtensionClassInstancePtr p_instance) {
	delete static_cast<Wrapped *>(p_instance);
}

bool ClassDB::_register_class(const char *p_name, const char *p_parent, GDExtensionClassCreateInstance2 p_create) {
	if (find_class(p_name)) {
		const std::string message = std::string("Class '") + p_name + "' is already registered.";
		ERR_PRINT(message.c_str());
		return false;
	}

	std::unique_ptr<ClassInfo> info = std::make_unique<ClassInfo>();
	info->name = p_name;
	info->parent_name = p_parent;

	GDExtensionClassCreationInfo5 creation_info = {};
	creation_info.is_virtual = false;
	creation_info.is_abstract = false;
	creation_info.is_exposed = true;
	creation_info.is_runtime = false;
	creation_info.create_instance_func = p_create;
	creation_info.free_instance_func = &ClassDB::free_instance;
	creation_info.get_virtual_call_data_func = &ClassDB::get_virtual_call_data;
	creation_info.call_virtual_with_data_func = &ClassDB::call_virtual_with_data;
	// The engine hands this pointer back to get_virtual_call_data; growing the class list moves
	// only the unique_ptr, not the record.
	creation_info.class_userdata = info.get();

	const StringName name(p_name);
	const StringName parent(p_parent);
	internal::gdextension_interface_classdb_register_extension_class5(internal::library, name._native_ptr(), parent._native_ptr(), &creation_info);
	classes().push_back(std::move(info));
	return true;
}

// The result only borrows from p_info: its name, class name and hint string point into that
// object, which must outlive the use of the result.
static GDExtensionPropertyInfo to_gdextension(const PropertyInfo &p_info) {
	GDExtensionPropertyInfo info;
	info.type = static_cast<GDExtensionVariantType>(p_info.type);
	info.name = p_info.name._native_ptr();
	info.class_name = p_info.class_name._native_ptr();
	info.hint = p_info.hint;
	info.hint_string = p_info.hint_string._native_ptr();
	info.usage = p_info.usage;
	return info;
}

MethodBind *ClassDB::bind_method_bind(const char *p_class, const MethodDefinition &p_definition, MethodBind *p_bind) {
	// Takes ownership at once, so each early return below frees the bind.
	std::unique_ptr<MethodBind> bind(p_bind);
	ClassInfo *info = find_class(p_class);
	if (!info) {
		const std::string message = std::string("Class '") + p_class + "' doesn't exist.";
		ERR_PRINT(message.c_str());
		return nullptr;
	}
	for (const std::unique_ptr<MethodBind> &method : info->methods) {
		if (method->get_name() == p_definition.name) {
			const std::string message = "Binding duplicate method: " + info->name + "::" + p_definition.name + "().";
			ERR_PRINT(message.c_str());
			return nullptr;
		}
	}
	const int argument_count = bind->get_argument_count();
	// Fewer names than arguments is accepted, and the rest get empty names; more is refused.
	if (static_cast<int>(p_definition.args.size()) > argument_count) {
		const std::string message = "Method '" + info->name + "::" + p_definition.name + "()' definition has more arguments than the actual method.";
		ERR_PRINT(message.c_str());
		return nullptr;
	}
	bind->set_name(p_definition.name);
	bind->set_argument_names(p_definition.args);

	// Index 0 is the result, then one entry per argument.
	std::vector<PropertyInfo> infos;
	std::vector<GDExtensionClassMethodArgumentMetadata> metadata;
	// With two arguments and one given name, i runs -1, 0, 1 and yields three entries: the result
	// without a name, the named argument and an unnamed one.
	for (int i = -1; i < argument_count; i++) {
		const char *name = (i >= 0 && i < static_cast<int>(p_definition.args.size())) ? p_definition.args[i].c_str() : "";
		infos.push_back(PropertyInfo(static_cast<Variant::Type>(bind->get_argument_type(i)), name, PROPERTY_HINT_NONE, String(), PROPERTY_USAGE_DEFAULT, StringName(bind->get_argument_class_name(i))));
		metadata.push_back(bind->get_argument_metadata(i));
	}
	// Built in a second pass because these entries point into infos; had infos still been growing,
	// a reallocation would have left them dangling.
	std::vector<GDExtensionPropertyInfo> gdextension_infos;
	for (const PropertyInfo &property : infos) {
		gdextension_infos.push_back(to_gdextension(property));
	}

	const StringName method_name(p_definition.name.c_str());
	GDExtensionClassMethodInfo method_info = {};
	method_info.name = method_name._native_ptr();
	// The engine keeps this pointer for later calls; moving the unique_ptr into the record below
	// leaves the bind where it is.
	method_info.method_userdata = bind.get();
	method_info.call_func = &MethodBind::bind_call;
	method_info.ptrcall_func = &MethodBind::bind_ptrcall;
	method_info.method_flags = GDEXTENSION_METHOD_FLAGS_DEFAULT | (bind->is_const() ? GDEXTENSION_METHOD_FLAG_CONST : 0) | (bind->is_static() ? GDEXTENSION_METHOD_FLAG_STATIC : 0);
	method_info.has_return_value = bind->has_return();
	method_info.return_value_info = &gdextension_infos[0];
	method_info.return_value_metadata = metadata[0];
	method_info.argument_count = static_cast<uint32_t>(argument_count);
	// With no arguments there is no entry 1 to point at, so null goes out instead.
	method_info.arguments_info = argument_count > 0 ? &gdextension_infos[1] : nullptr;
	method_info.arguments_metadata = argument_count > 0 ? &metadata[1] : nullptr;
	method_info.default_argument_count = 0;
	method_info.default_arguments = nullptr;

	const StringName class_name(p_class);
	internal::gdextension_interface_classdb_register_extension_class_method(internal::library, class_name._native_ptr(), &method_info);

	info->methods.push_back(std::move(bind));
	return info->methods.back().get();
}

static const MethodBind *find_method(const ClassDB::ClassInfo &p_info, const char *p_name) {
	for (const std::unique_ptr<MethodBind> &method : p_info.methods) {
		if (method->get_name() == p_name) {
			return method.get();
		}
	}
	return nullptr;
}

void ClassDB::add_property(const char *p_class, const PropertyInfo &p_info, const char *p_setter, const char *p_getter) {
	ClassInfo *info = find_class(p_class);
	if (!info) {
		const std::string message = std::string("Trying to add a property to non-existing class '") + p_class + "'.";
		ERR_PRINT(message.c_str());
		return;
	}
	const MethodBind *setter = find_method(*info, p_setter);
	// An empty setter name is allowed and gives a read-only property; a getter is required.
	if (p_setter[0] != '\0' && (!setter || setter->get_argument_count() != 1)) {
		const std::string message = "Setter method '" + info->name + "::" + p_setter + "()' not found or not taking a single argument.";
		ERR_PRINT(message.c_str());
		return;
	}
	const MethodBind *getter = find_method(*info, p_getter);
	if (!getter || getter->get_argument_count() != 0) {
		const std::string message = "Getter method '" + info->name + "::" + p_getter + "()' not found or taking arguments.";
		ERR_PRINT(message.c_str());
		return;
	}

	const GDExtensionPropertyInfo property = to_gdextension(p_info);
	const StringName class_name(p_class);
	const StringName setter_name(p_setter);
	const StringName getter_name(p_getter);
	internal::gdextension_interface_classdb_register_extension_class_property(internal::library, class_name._native_ptr(), &property, setter_name._native_ptr(), getter_name._native_ptr());
}

void ClassDB::bind_integer_constant(const StringName &p_class_name, const StringName &p_enum_name, const StringName &p_constant_name, GDExtensionInt p_constant_value, bool p_is_bitfield) {
	internal::gdextension_interface_classdb_register_extension_class_integer_constant(internal::library, p_class_name._native_ptr(), p_enum_name._native_ptr(), p_constant_name._native_ptr(), p_constant_value, p_is_bitfield);
}

// Nothing is sent to the engine here; the override is only recorded, and get_virtual_call_data
// finds it when asked.
void ClassDB::bind_virtual_method(const char *p_class, const char *p_method, uint32_t p_hash, GDExtensionClassCallVirtual p_call) {
	ClassInfo *info = find_class(p_class);
	if (!info) {
		const std::string message = std::string("Class '") + p_class + "' doesn't exist.";
		ERR_PRINT(message.c_str());
		return;
	}
	info->virtual_methods.push_back(VirtualMethod{ p_method, p_hash, p_call });
}

// The engine asks once per object and virtual; an override is offered only for the engine's hash.
void *ClassDB::get_virtual_call_data(void *p_class_userdata, GDExtensionConstStringNamePtr p_name, uint32_t p_hash) {
	const StringName &name = *static_cast<const StringName *>(p_name);
	const ClassInfo *info = static_cast<const ClassInfo *>(p_class_userdata);
	// Starts at the object's own class and climbs by parent name, so a subclass override wins over
	// its parent's. The walk ends at the first ancestor not registered here, normally an engine
	// class, and null tells the engine there is no override.
	while (info) {
		for (const VirtualMethod &method : info->virtual_methods) {
			if (method.hash == p_hash && name == method.name.c_str()) {
				return reinterpret_cast<void *>(method.call);
			}
		}
		info = find_class(info->parent_name);
	}
	return nullptr;
}

void ClassDB::call_virtual_with_data(GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr, void *p_virtual_call_userdata, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) {
	// Undoes the cast made in get_virtual_call_data; the stored function gets the instance and raw
	// argument slots, and writes any result to r_ret itself.
	reinterpret_cast<GDExtensionClassCallVirtual>(p_virtual_call_userdata)(p_instance, p_args, r_ret);
}

void ClassDB::_register_engine_singleton(GodotObject *p_object) {
	std::lock_guard<std::mutex> lock(engine_singletons_mutex);
	// Repeated registration of one object keeps a single entry, so its binding is freed once.
	for (GodotObject *object : engine_singletons) {
		if (object == p_object) {
			return;
		}
	}
	engine_singletons.push_back(p_object);
}

// Unlike godot-cpp, which unregisters a class when the level it was registered at is left, every
// class stays registered until the core level goes. The engine's Main::cleanup leaves the scene and
// servers levels before the AudioServer drops the playbacks its audio thread took off its list, and an object must
// not outlive its class: the engine reads the class record when it frees the object.
void ClassDB::deinitialize(GDExtensionInitializationLevel p_level) {
	if (p_level != GDEXTENSION_INITIALIZATION_CORE) {
		return;
	}
	std::vector<std::unique_ptr<ClassInfo>> &registered = classes();
	// Runs from the newest class back, so with A registered before its child B, B goes first. The
	// record is dropped only after the engine has let go of the class, since the engine holds
	// pointers into it.
	while (!registered.empty()) {
		const StringName name(registered.back()->name.c_str());
		internal::gdextension_interface_classdb_unregister_extension_class(internal::library, name._native_ptr());
		registered.pop_back();
	}

	std::vector<GodotObject *> singletons;
	{
		// The list is taken out under the lock and walked after it is released, so no engine call
		// runs with the mutex held.
		std::lock_guard<std::mutex> lock(engine_singletons_mutex);
		singletons.swap(engine_singletons);
	}
	for (GodotObject *object : singletons) {
		internal::gdextension_interface_object_free_instance_binding(object, internal::token);
	}
}

} // namespace godot
