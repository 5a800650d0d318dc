// The six classes as the engine's class database records them, from one table: parents and
// creation flags, the engine virtuals each answers for with the engine's hashes, the streams'
// script-visible methods and properties, the order the classes come and go in, and the order of
// the loaders the scene level installs.
#include "support/library_classes.h"

#include <corvane_host/testing.h>

#include <ostream>
#include <string>
#include <vector>

using namespace corvane_host;

namespace {

void PrintTo(const LibraryClass &p_class, std::ostream *p_os) {
	*p_os << p_class.name;
}

std::vector<std::string> names(const std::vector<VirtualRecord> &p_virtuals) {
	std::vector<std::string> out;
	for (const VirtualRecord &v : p_virtuals) {
		out.push_back(v.name);
	}
	return out;
}

class ClassRegistration : public EngineTest, public ::testing::WithParamInterface<LibraryClass> {};

TEST_P(ClassRegistration, IsAnOrdinaryExposedClassOfItsEngineBase) {
	const LibraryClass &c = GetParam();
	const ClassRecord *record = class_db::find_class(c.name);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->parent, c.parent);
	EXPECT_TRUE(record->from_extension);
	EXPECT_FALSE(record->is_virtual);
	EXPECT_FALSE(record->is_abstract);
	EXPECT_TRUE(record->is_exposed);
	EXPECT_FALSE(record->is_runtime);
	EXPECT_TRUE(record->instantiable);
}

// As a script's ClassName.new() does.
TEST_P(ClassRegistration, ScriptsCanCreateItByName) {
	const LibraryClass &c = GetParam();
	Object object = Object::create(c.name);
	ASSERT_TRUE(object);
	EXPECT_EQ(object.get_class(), c.name);
	EXPECT_TRUE(object.is_class(c.parent));
	EXPECT_NE(object.extension_instance(), nullptr);
	EXPECT_EQ(object.get_reference_count(), 1);
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

// Asked the way the engine asks (by name and the engine's hash), each class answers for exactly
// its overrides; every other engine virtual keeps the engine's default.
TEST_P(ClassRegistration, AnswersForExactlyItsOverridesWithTheEnginesHashes) {
	const LibraryClass &c = GetParam();
	EXPECT_EQ(names(class_db::overridden_virtuals(c.name)), c.overrides);
	// A hash that is not the engine's is refused, as godot-cpp refuses it.
	for (const VirtualRecord &v : class_db::overridden_virtuals(c.name)) {
		SCOPED_TRACE(v.name);
		EXPECT_FALSE(class_db::class_overrides(c.name, v.name, v.hash + 1));
	}
}

TEST_P(ClassRegistration, MethodsWithTheirArgumentsInOrder) {
	const ClassRecord *record = class_db::find_class(GetParam().name);
	ASSERT_NE(record, nullptr);
	const std::vector<MethodExpectation> &methods = GetParam().methods;
	ASSERT_EQ(record->methods.size(), methods.size());
	for (size_t i = 0; i < methods.size(); i++) {
		const MethodExpectation &expected = methods[i];
		const MethodRecord &m = record->methods[i];
		SCOPED_TRACE(expected.name);
		EXPECT_EQ(m.name, expected.name);
		ASSERT_EQ(m.arguments.size(), expected.argument_names.size());
		for (size_t a = 0; a < m.arguments.size(); a++) {
			EXPECT_EQ(m.arguments[a].name, expected.argument_names[a]);
			EXPECT_EQ(m.arguments[a].type, expected.argument_types[a]);
			EXPECT_EQ(m.arguments[a].metadata, expected.argument_metadata[a]);
		}
		EXPECT_EQ(m.has_return_value, expected.has_return);
		if (expected.has_return) {
			EXPECT_EQ(m.return_value.type, expected.return_type);
			EXPECT_EQ(m.return_value.metadata, expected.return_metadata);
			EXPECT_EQ(m.return_value.class_name, expected.return_class);
		}
		EXPECT_EQ(m.is_const(), expected.is_const);
		EXPECT_EQ((m.flags & GDEXTENSION_METHOD_FLAG_STATIC) != 0, expected.is_static);
		EXPECT_EQ(m.flags & GDEXTENSION_METHOD_FLAG_VARARG, 0u);
		EXPECT_TRUE(m.has_call_func);
		EXPECT_TRUE(m.has_ptrcall_func);
		EXPECT_EQ(m.default_argument_count, 0u);
	}
}

TEST_P(ClassRegistration, PropertiesWithTheirHintsAndUsage) {
	const ClassRecord *record = class_db::find_class(GetParam().name);
	ASSERT_NE(record, nullptr);
	const std::vector<PropertyExpectation> &properties = GetParam().properties;
	ASSERT_EQ(record->properties.size(), properties.size());
	for (size_t i = 0; i < properties.size(); i++) {
		const PropertyRecord &p = record->properties[i];
		SCOPED_TRACE(properties[i].name);
		EXPECT_EQ(p.name, properties[i].name);
		EXPECT_EQ(p.type, properties[i].type);
		EXPECT_EQ(p.hint, properties[i].hint);
		EXPECT_EQ(p.hint_string, properties[i].hint_string);
		EXPECT_EQ(p.usage, properties[i].usage);
		EXPECT_EQ(p.setter, properties[i].setter);
		EXPECT_EQ(p.getter, properties[i].getter);
		EXPECT_EQ(p.class_name, "");
	}
}

TEST_P(ClassRegistration, ConstantsInTheirEnums) {
	const ClassRecord *record = class_db::find_class(GetParam().name);
	ASSERT_NE(record, nullptr);
	const std::vector<ConstantExpectation> &constants = GetParam().constants;
	ASSERT_EQ(record->constants.size(), constants.size());
	for (size_t i = 0; i < constants.size(); i++) {
		SCOPED_TRACE(constants[i].name);
		EXPECT_EQ(record->constants[i].enum_name, constants[i].enum_name);
		EXPECT_EQ(record->constants[i].name, constants[i].name);
		EXPECT_EQ(record->constants[i].value, constants[i].value);
		EXPECT_FALSE(record->constants[i].is_bitfield);
	}
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassRegistration, ::testing::ValuesIn(library_classes()),
		[](const ::testing::TestParamInfo<LibraryClass> &p_info) { return p_info.param.name; });

// The library is open, no level entered yet.
class RegistrationOrder : public EngineTest {
protected:
	bool initialize_levels() const override { return false; }
};

TEST_F(RegistrationOrder, ClassesAreRegisteredInTableOrderAndUnregisteredInReverse) {
	engine->initialize_all();
	std::vector<std::string> classes = library_class_names();
	classes.insert(classes.end(), editor_class_names().begin(), editor_class_names().end());
	EXPECT_EQ(class_db::extension_classes(), classes);
	engine->deinitialize_all();
	std::vector<std::string> expected;
	for (const std::string &name : classes) {
		expected.push_back("register " + name);
	}
	for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
		expected.push_back("unregister " + *it);
	}
	EXPECT_EQ(class_db::events(), expected);
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
}

// Ahead of the engine's own loader, each held by the module's reference and the engine's list.
TEST_F(RegistrationOrder, SceneLevelInstallsTheLoadersInTableOrderAheadOfTheEngines) {
	engine->initialize_all();
	const std::vector<Object> loaders = resource_loader::loaders();
	std::vector<std::string> installed;
	for (const Object &loader : loaders) {
		installed.push_back(loader.get_class());
	}
	std::vector<std::string> expected = library_loaders();
	expected.insert(expected.end(), engine_loaders().begin(), engine_loaders().end());
	EXPECT_EQ(installed, expected);
	for (size_t i = 0; i < library_loaders().size() && i < loaders.size(); i++) {
		SCOPED_TRACE(loaders[i].get_class());
		EXPECT_EQ(loaders[i].get_reference_count(), 2 + 1); // + the handle in `loaders`
	}
}

} // namespace
