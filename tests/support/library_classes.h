#pragma once

// The six classes the library registers at the scene level, in registration order, with what the engine's class
// database must hold for each, and the loaders the scene level installs.

#include <gdextension/interface.h>

#include <cstdint>
#include <string>
#include <vector>

struct MethodExpectation {
	std::string name;
	std::vector<std::string> argument_names;
	std::vector<GDExtensionVariantType> argument_types;
	std::vector<GDExtensionClassMethodArgumentMetadata> argument_metadata;
	bool has_return;
	GDExtensionVariantType return_type;
	GDExtensionClassMethodArgumentMetadata return_metadata;
	bool is_const;
	bool is_static = false;
	std::string return_class = "";
};

struct PropertyExpectation {
	std::string name;
	GDExtensionVariantType type;
	uint32_t hint;
	std::string hint_string;
	uint32_t usage;
	std::string setter;
	std::string getter;
};

struct ConstantExpectation {
	std::string enum_name;
	std::string name;
	int64_t value;
};

struct LibraryClass {
	std::string name;
	std::string parent;
	// The engine virtuals it answers for, in the engine's slot order.
	std::vector<std::string> overrides;
	// Script-visible, in registration order; only the streams have any.
	std::vector<MethodExpectation> methods;
	std::vector<PropertyExpectation> properties;
	std::vector<ConstantExpectation> constants = {};
};

const std::vector<LibraryClass> &library_classes();
std::vector<std::string> library_class_names();

// The loaders in the engine's list once the scene level is entered, ahead of the engine's own.
const std::vector<std::string> &library_loaders();
// The engine's own loaders, in its list before any extension's.
const std::vector<std::string> &engine_loaders();
// The classes the editor level registers after the six, in registration order.
const std::vector<std::string> &editor_class_names();
