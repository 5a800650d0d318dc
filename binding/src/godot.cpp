/*
 * Connects the library to the engine: it holds the interface function pointers the rest of the
 * binding calls through, fills them at load time and relays the start and stop of each
 * initialization level. The entry point makes an InitObject, registers its callbacks on it and
 * then calls init, which checks the engine and hands over the two level functions. From there the
 * engine drives initialize_level and deinitialize_level, which read the callbacks from the static
 * init_data. Calls into the engine depend on init having succeeded.
 */
#include <godot_cpp/godot.hpp>

#include <godot_cpp/classes/editor_plugin_registration.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <cstdio>
#include <string>

namespace godot {

namespace internal {

GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address = nullptr;
// Identifies this library to the engine; set in init, before the functions are loaded.
GDExtensionClassLibraryPtr library = nullptr;
// Holds the same pointer as library once init has run.
void *token = nullptr;
// All zero until init has the engine fill it in.
GDExtensionGodotVersion2 godot_version = {};

// These pointers start as null and are filled by init. If init refuses the engine partway, those
// not yet reached stay null.
GDExtensionInterfaceGetGodotVersion2 gdextension_interface_get_godot_version2 = nullptr;
GDExtensionInterfacePrintError gdextension_interface_print_error = nullptr;
GDExtensionInterfacePrintWarning gdextension_interface_print_warning = nullptr;
GDExtensionInterfaceVariantNewCopy gdextension_interface_variant_new_copy = nullptr;
GDExtensionInterfaceVariantNewNil gdextension_interface_variant_new_nil = nullptr;
GDExtensionInterfaceVariantDestroy gdextension_interface_variant_destroy = nullptr;
GDExtensionInterfaceVariantGetType gdextension_interface_variant_get_type = nullptr;
GDExtensionInterfaceVariantCanConvertStrict gdextension_interface_variant_can_convert_strict = nullptr;
GDExtensionInterfaceGetVariantFromTypeConstructor gdextension_interface_get_variant_from_type_constructor = nullptr;
GDExtensionInterfaceGetVariantToTypeConstructor gdextension_interface_get_variant_to_type_constructor = nullptr;
GDExtensionInterfaceVariantGetPtrConstructor gdextension_interface_variant_get_ptr_constructor = nullptr;
GDExtensionInterfaceVariantGetPtrDestructor gdextension_interface_variant_get_ptr_destructor = nullptr;
GDExtensionInterfaceVariantGetPtrBuiltinMethod gdextension_interface_variant_get_ptr_builtin_method = nullptr;
GDExtensionInterfaceVariantGetPtrUtilityFunction gdextension_interface_variant_get_ptr_utility_function = nullptr;
GDExtensionInterfaceVariantGetPtrOperatorEvaluator gdextension_interface_variant_get_ptr_operator_evaluator = nullptr;
GDExtensionInterfaceStringNewWithUtf8Chars gdextension_interface_string_new_with_utf8_chars = nullptr;
GDExtensionInterfaceStringToUtf8Chars gdextension_interface_string_to_utf8_chars = nullptr;
GDExtensionInterfaceStringNameNewWithLatin1Chars gdextension_interface_string_name_new_with_latin1_chars = nullptr;
GDExtensionInterfacePackedByteArrayOperatorIndex gdextension_interface_packed_byte_array_operator_index = nullptr;
GDExtensionInterfacePackedByteArrayOperatorIndexConst gdextension_interface_packed_byte_array_operator_index_const = nullptr;
GDExtensionInterfaceArrayOperatorIndex gdextension_interface_array_operator_index = nullptr;
GDExtensionInterfaceArraySetTyped gdextension_interface_array_set_typed = nullptr;
GDExtensionInterfaceDictionaryOperatorIndex gdextension_interface_dictionary_operator_index = nullptr;
GDExtensionInterfaceObjectMethodBindPtrcall gdextension_interface_object_method_bind_ptrcall = nullptr;
GDExtensionInterfaceObjectDestroy gdextension_interface_object_destroy = nullptr;
GDExtensionInterfaceGlobalGetSingleton gdextension_interface_global_get_singleton = nullptr;
GDExtensionInterfaceObjectGetInstanceBinding gdextension_interface_object_get_instance_binding = nullptr;
GDExtensionInterfaceObjectSetInstanceBinding gdextension_interface_object_set_instance_binding = nullptr;
GDExtensionInterfaceObjectFreeInstanceBinding gdextension_interface_object_free_instance_binding = nullptr;
GDExtensionInterfaceObjectSetInstance gdextension_interface_object_set_instance = nullptr;
GDExtensionInterfaceRefGetObject gdextension_interface_ref_get_object = nullptr;
GDExtensionInterfaceRefSetObject gdextension_interface_ref_set_object = nullptr;
GDExtensionInterfaceClassdbConstructObject2 gdextension_interface_classdb_construct_object2 = nullptr;
GDExtensionInterfaceClassdbGetMethodBind gdextension_interface_classdb_get_method_bind = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClass5 gdextension_interface_classdb_register_extension_class5 = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassMethod gdextension_interface_classdb_register_extension_class_method = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassProperty gdextension_interface_classdb_register_extension_class_property = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassIntegerConstant gdextension_interface_classdb_register_extension_class_integer_constant = nullptr;
GDExtensionInterfaceClassdbUnregisterExtensionClass gdextension_interface_classdb_unregister_extension_class = nullptr;
GDExtensionInterfaceEditorAddPlugin gdextension_interface_editor_add_plugin = nullptr;
GDExtensionInterfaceEditorRemovePlugin gdextension_interface_editor_remove_plugin = nullptr;
GDExtensionInterfaceClassdbGetClassTag gdextension_interface_classdb_get_class_tag = nullptr;
GDExtensionsInterfaceEditorHelpLoadXmlFromUtf8CharsAndLen gdextension_interface_editor_help_load_xml_from_utf8_chars_and_len = nullptr;

void print_error(const char *p_description, const char *p_function, const char *p_file, int p_line) {
	// Can be called before init has loaded the pointer; the message is then dropped instead of
	// calling through null.
	if (gdextension_interface_print_error) {
		gdextension_interface_print_error(p_description, p_function, p_file, p_line, false);
	}
}

void print_warning(const char *p_description, const char *p_function, const char *p_file, int p_line) {
	// print_warning is loaded late in init, well after print_error, so a warning raised before
	// that is dropped.
	if (gdextension_interface_print_warning) {
		gdextension_interface_print_warning(p_description, p_function, p_file, p_line, false);
	}
}

// Points at the class reference text without owning it. Null data means that none was registered.
struct DocData {
	const char *data = nullptr;
	int size = 0;
};

// A function static: the registration runs while the library is loaded, before anything else.
static DocData &get_doc_data() {
	static DocData doc_data;
	return doc_data;
}

DocDataRegistration::DocDataRegistration(const char *p_data, int p_size) {
	// The constructor works by this side effect alone: it stores the pointer, not a copy, so the
	// text must stay in memory until the editor level starts. A second registration replaces the
	// first.
	get_doc_data() = DocData{ p_data, p_size };
}

} // namespace internal

// The interface version this binding is built for; older engines lack what it calls.
static constexpr uint32_t BUILT_FOR_MAJOR = 4;
static constexpr uint32_t BUILT_FOR_MINOR = 5;
static constexpr uint32_t BUILT_FOR_PATCH = 0;

// Shared by the InitObject methods that fill it and by init and the level functions that read it.
// Being static, it outlives the InitObject, which the later level calls depend on.
GDExtensionBinding::InitData GDExtensionBinding::init_data;

// Looks up one interface function by name and stores it in r_function, whose declared type decides
// the cast. On failure r_function is left null and the error names the function, for example
// "variant_destroy()" for the name variant_destroy. The error is reported as coming from init, the
// caller that matters to the reader.
template <typename T>
static bool load_function(GDExtensionInterfaceGetProcAddress p_get_proc_address, const char *p_name, T &r_function) {
	r_function = reinterpret_cast<T>(p_get_proc_address(p_name));
	if (!r_function) {
		const std::string message = std::string("Unable to load GDExtension interface function ") + p_name + "()";
		internal::print_error(message.c_str(), "init", __FILE__, __LINE__);
		return false;
	}
	return true;
}

// Returns false to refuse loading, after printing the reason. The order matters: error printing
// first, then the callback check, the version, the remaining functions, and last the fields of
// r_initialization, which are written only when all else has succeeded.
GDExtensionBool GDExtensionBinding::init(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	// Every other complaint goes through print_error, so it comes first.
	internal::gdextension_interface_print_error = reinterpret_cast<GDExtensionInterfacePrintError>(p_get_proc_address("print_error"));
	if (!internal::gdextension_interface_print_error) {
		// With no engine function to report through, standard output is what remains.
		printf("ERROR: Unable to load GDExtension interface function print_error().\n");
		return false;
	}
	// An initializer is required, while a missing terminator is accepted and checked for at
	// shutdown.
	if (!init_data.init_callback) {
		internal::print_error("Initialization callback must be defined.", "init", __FILE__, __LINE__);
		return false;
	}

	internal::gdextension_interface_get_proc_address = p_get_proc_address;
	internal::library = p_library;
	internal::token = p_library;

	// Needed before the version can be compared; an engine without this function is refused here,
	// with the load error instead of the version message.
	if (!load_function(p_get_proc_address, "get_godot_version2", internal::gdextension_interface_get_godot_version2)) {
		return false;
	}
	internal::gdextension_interface_get_godot_version2(&internal::godot_version);

	const GDExtensionGodotVersion2 &version = internal::godot_version;
	bool compatible;
	// Compares from major to patch, and the first part that differs decides. Engine 4.4.1 has the
	// same major, then 4 > 5 is false, so it is refused. Engine 5.0.0 is accepted on its major
	// alone, though its minor 0 is below 5. Comparing each part on its own would wrongly refuse
	// it.
	if (version.major != BUILT_FOR_MAJOR) {
		compatible = version.major > BUILT_FOR_MAJOR;
	} else if (version.minor != BUILT_FOR_MINOR) {
		compatible = version.minor > BUILT_FOR_MINOR;
	} else {
		// Reached only for the same major and minor; with a built-for patch of 0, 4.5.0 and later
		// 4.5 patches pass.
		compatible = version.patch >= BUILT_FOR_PATCH;
	}
	if (!compatible) {
		// Room enough for the longest case: the fixed text and 4.5.0 take 83 characters besides
		// the engine's version, and three ten-digit numbers with their dots add 32, giving 115
		// plus the terminator.
		char message[128];
		snprintf(message, sizeof(message), "Cannot load a GDExtension built for Godot %u.%u.%u using an older version of Godot (%u.%u.%u).",
				BUILT_FOR_MAJOR, BUILT_FOR_MINOR, BUILT_FOR_PATCH, version.major, version.minor, version.patch);
		internal::print_error(message, "init", __FILE__, __LINE__);
		return false;
	}

	// The first one missing refuses the engine.
	const bool loaded =
			load_function(p_get_proc_address, "variant_new_copy", internal::gdextension_interface_variant_new_copy) &&
			load_function(p_get_proc_address, "variant_new_nil", internal::gdextension_interface_variant_new_nil) &&
			load_function(p_get_proc_address, "variant_destroy", internal::gdextension_interface_variant_destroy) &&
			load_function(p_get_proc_address, "variant_get_type", internal::gdextension_interface_variant_get_type) &&
			load_function(p_get_proc_address, "variant_can_convert_strict", internal::gdextension_interface_variant_can_convert_strict) &&
			load_function(p_get_proc_address, "get_variant_from_type_constructor", internal::gdextension_interface_get_variant_from_type_constructor) &&
			load_function(p_get_proc_address, "get_variant_to_type_constructor", internal::gdextension_interface_get_variant_to_type_constructor) &&
			load_function(p_get_proc_address, "variant_get_ptr_operator_evaluator", internal::gdextension_interface_variant_get_ptr_operator_evaluator) &&
			load_function(p_get_proc_address, "variant_get_ptr_builtin_method", internal::gdextension_interface_variant_get_ptr_builtin_method) &&
			load_function(p_get_proc_address, "variant_get_ptr_constructor", internal::gdextension_interface_variant_get_ptr_constructor) &&
			load_function(p_get_proc_address, "variant_get_ptr_destructor", internal::gdextension_interface_variant_get_ptr_destructor) &&
			load_function(p_get_proc_address, "variant_get_ptr_utility_function", internal::gdextension_interface_variant_get_ptr_utility_function) &&
			load_function(p_get_proc_address, "string_new_with_utf8_chars", internal::gdextension_interface_string_new_with_utf8_chars) &&
			load_function(p_get_proc_address, "string_to_utf8_chars", internal::gdextension_interface_string_to_utf8_chars) &&
			load_function(p_get_proc_address, "string_name_new_with_latin1_chars", internal::gdextension_interface_string_name_new_with_latin1_chars) &&
			load_function(p_get_proc_address, "packed_byte_array_operator_index", internal::gdextension_interface_packed_byte_array_operator_index) &&
			load_function(p_get_proc_address, "packed_byte_array_operator_index_const", internal::gdextension_interface_packed_byte_array_operator_index_const) &&
			load_function(p_get_proc_address, "array_operator_index", internal::gdextension_interface_array_operator_index) &&
			load_function(p_get_proc_address, "array_set_typed", internal::gdextension_interface_array_set_typed) &&
			load_function(p_get_proc_address, "dictionary_operator_index", internal::gdextension_interface_dictionary_operator_index) &&
			load_function(p_get_proc_address, "print_warning", internal::gdextension_interface_print_warning) &&
			load_function(p_get_proc_address, "object_method_bind_ptrcall", internal::gdextension_interface_object_method_bind_ptrcall) &&
			load_function(p_get_proc_address, "object_destroy", internal::gdextension_interface_object_destroy) &&
			load_function(p_get_proc_address, "global_get_singleton", internal::gdextension_interface_global_get_singleton) &&
			load_function(p_get_proc_address, "object_get_instance_binding", internal::gdextension_interface_object_get_instance_binding) &&
			load_function(p_get_proc_address, "object_set_instance_binding", internal::gdextension_interface_object_set_instance_binding) &&
			load_function(p_get_proc_address, "object_free_instance_binding", internal::gdextension_interface_object_free_instance_binding) &&
			load_function(p_get_proc_address, "object_set_instance", internal::gdextension_interface_object_set_instance) &&
			load_function(p_get_proc_address, "ref_get_object", internal::gdextension_interface_ref_get_object) &&
			load_function(p_get_proc_address, "ref_set_object", internal::gdextension_interface_ref_set_object) &&
			load_function(p_get_proc_address, "classdb_construct_object2", internal::gdextension_interface_classdb_construct_object2) &&
			load_function(p_get_proc_address, "classdb_get_method_bind", internal::gdextension_interface_classdb_get_method_bind) &&
			load_function(p_get_proc_address, "classdb_get_class_tag", internal::gdextension_interface_classdb_get_class_tag) &&
			load_function(p_get_proc_address, "classdb_register_extension_class5", internal::gdextension_interface_classdb_register_extension_class5) &&
			load_function(p_get_proc_address, "classdb_register_extension_class_method", internal::gdextension_interface_classdb_register_extension_class_method) &&
			load_function(p_get_proc_address, "classdb_register_extension_class_property", internal::gdextension_interface_classdb_register_extension_class_property) &&
			load_function(p_get_proc_address, "classdb_register_extension_class_integer_constant", internal::gdextension_interface_classdb_register_extension_class_integer_constant) &&
			load_function(p_get_proc_address, "classdb_unregister_extension_class", internal::gdextension_interface_classdb_unregister_extension_class) &&
			load_function(p_get_proc_address, "editor_add_plugin", internal::gdextension_interface_editor_add_plugin) &&
			load_function(p_get_proc_address, "editor_remove_plugin", internal::gdextension_interface_editor_remove_plugin) &&
			load_function(p_get_proc_address, "editor_help_load_xml_from_utf8_chars_and_len", internal::gdextension_interface_editor_help_load_xml_from_utf8_chars_and_len);
	// load_function has already named the function that was missing, so nothing more is printed.
	// The chain stops at the first failure, and pointers loaded before it keep their values.
	if (!loaded) {
		return false;
	}

	r_initialization->initialize = initialize_level;
	r_initialization->deinitialize = deinitialize_level;
	// The level functions ignore their first argument and work from init_data, so there is nothing
	// to pass.
	r_initialization->userdata = nullptr;
	// Tells the engine the lowest level at which this library wants to be started. The cast relies
	// on both enums using the same numbers.
	r_initialization->minimum_initialization_level = static_cast<GDExtensionInitializationLevel>(init_data.minimum_initialization_level);
	return true;
}

// The module's callbacks see every level the engine passes through; they pick their own.
void GDExtensionBinding::initialize_level(void *, GDExtensionInitializationLevel p_level) {
	// The maximum is a count, not a level, so it is itself out of range. The check comes before
	// the cast, so callbacks get known levels only.
	if (p_level < GDEXTENSION_INITIALIZATION_CORE || p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
		ERR_PRINT("Unknown initialization level.");
		return;
	}
	if (init_data.init_callback) {
		init_data.init_callback(static_cast<ModuleInitializationLevel>(p_level));
	}
	// As godot-cpp: after the module's own editor step, the class reference goes to the editor's help.
	const internal::DocData &doc_data = internal::get_doc_data();
	// The interface call takes the text with its length, so the data needs no terminator. Without
	// registered text, or at a level other than the editor's, nothing is sent.
	if (p_level == GDEXTENSION_INITIALIZATION_EDITOR && doc_data.data) {
		internal::gdextension_interface_editor_help_load_xml_from_utf8_chars_and_len(doc_data.data, doc_data.size);
	}
}

// The classes go with the core level, after the module's terminator has let go of its objects.
void GDExtensionBinding::deinitialize_level(void *, GDExtensionInitializationLevel p_level) {
	if (p_level < GDEXTENSION_INITIALIZATION_CORE || p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
		ERR_PRINT("Unknown initialization level.");
		return;
	}
	// init does not insist on a terminator, so a library without one still gets the cleanup below.
	if (init_data.terminate_callback) {
		init_data.terminate_callback(static_cast<ModuleInitializationLevel>(p_level));
	}
	// Runs after the terminator, which may still remove plugins by name, and before the class
	// cleanup, so that the editor lets go of plugin classes while they are still registered. At
	// levels other than the editor's it returns at once.
	EditorPlugins::deinitialize(p_level);
	ClassDB::deinitialize(p_level);
}

// Keeps the three values from the entry point for the later init call; it does not contact the
// engine yet.
GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) :
		get_proc_address(p_get_proc_address), library(p_library), initialization(r_initialization) {
	// Drops the callbacks and level left by an earlier InitObject. Making a second one after
	// registering therefore loses the registrations, so one object should serve from the first
	// registration to init.
	init_data = InitData();
}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
	// The method can be const because it writes to the static init_data, not to this object.
	// Registering again replaces the earlier callback.
	init_data.init_callback = p_init;
}

void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
	// Called for each valid level on the way down, so the callback has to pick the level it cares
	// about.
	init_data.terminate_callback = p_terminate;
}

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	// Has to be set before init, which copies it into the structure the engine reads; a later
	// change does not reach the engine.
	init_data.minimum_initialization_level = p_level;
}

GDExtensionBool GDExtensionBinding::InitObject::init() const {
	// The last step for the entry point, whose return value this should become: false makes the
	// engine refuse the library.
	return GDExtensionBinding::init(get_proc_address, library, initialization);
}

} // namespace godot
