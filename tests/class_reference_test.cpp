// The class reference (doc_classes/) as the editor's help gets it: handed over once, when the
// editor level is entered, by the template the editor loads; well-formed; and naming exactly what
// the classes bind, each with a description, so that a member bound without one fails here.
#include "support/library_classes.h"
#include "support/xml.h"

#include <corvane_host/testing.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace corvane_host;

namespace {

// The set of blanks is the four characters XML counts as white space. A text of nothing but blanks
// has no first character to keep, and substr with npos as its start would throw, so that case
// returns early.
std::string trimmed(const std::string &p_text) {
	const size_t first = p_text.find_first_not_of(" \t\r\n");
	if (first == std::string::npos) {
		return std::string();
	}
	// Both positions are inclusive, hence the + 1: for two spaces, "ab" and a newline, first is 2,
	// last is 3 and the length is 3 - 2 + 1 = 2.
	return p_text.substr(first, p_text.find_last_not_of(" \t\r\n") - first + 1);
}

// The engine's own shortest allowed description (doc/class.xsd's mandatoryString).
void expect_description(const std::string &p_text, const std::string &p_what) {
	// Measured after trimming, so the line breaks and indentation around a description in the XML
	// don't count towards the ten. A failure is recorded without ending the caller, so one run
	// lists each thin description it meets.
	EXPECT_GE(trimmed(p_text).size(), 10u) << p_what << " has no description";
}

// The type name the engine writes for a bound value (DocData's return_doc_from_retinfo).
std::string type_name(GDExtensionVariantType p_type, const std::string &p_class_name) {
	// The class name wins over the Variant type, so a value with a class is documented by that
	// class and not as a bare object.
	if (!p_class_name.empty()) {
		return p_class_name;
	}
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_NIL:
			return "void";
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return "bool";
		case GDEXTENSION_VARIANT_TYPE_INT:
			return "int";
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return "float";
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return "String";
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return "StringName";
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return "Dictionary";
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return "Array";
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return "PackedByteArray";
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return "PackedStringArray";
		default:
			// Types without a case here come out as text that can't pass for a type name. The
			// comparison then fails and shows the number that needs a new case.
			return "<type " + std::to_string(int(p_type)) + ">";
	}
}

// A missing attribute reads the same as an empty one, so a method with no qualifiers may leave the
// attribute out.
std::string attribute(const XmlElement &p_element, const std::string &p_name) {
	const std::string *value = p_element.attribute(p_name);
	return value ? *value : std::string();
}

// The method as the engine's doc generator describes it: return type, parameters, qualifiers.
void expect_method_matches(const XmlElement &p_doc, const MethodRecord &p_bound) {
	const XmlElement *ret = p_doc.child("return");
	// A method without a return element counts as void, the same answer as a bound method that has
	// no return value.
	const std::string documented_return = ret ? attribute(*ret, "type") : "void";
	const std::string bound_return = p_bound.has_return_value ? type_name(p_bound.return_value.type, p_bound.return_value.class_name) : "void";
	EXPECT_EQ(documented_return, bound_return);
	const std::vector<const XmlElement *> params = p_doc.children_named("param");
	// This has to be fatal, because the loop indexes the bound arguments by the documented
	// position. It leaves only this function: the caller goes on to its next method, while the
	// qualifiers and description of this one stay unchecked.
	ASSERT_EQ(params.size(), p_bound.arguments.size());
	for (size_t i = 0; i < params.size(); i++) {
		EXPECT_EQ(attribute(*params[i], "index"), std::to_string(i));
		EXPECT_EQ(attribute(*params[i], "name"), p_bound.arguments[i].name);
		EXPECT_EQ(attribute(*params[i], "type"), type_name(p_bound.arguments[i].type, p_bound.arguments[i].class_name));
	}
	std::string qualifiers;
	if (p_bound.is_const()) {
		qualifiers = "const";
	}
	// One qualifier at most is expected: static replaces const when a method has both flags.
	if (p_bound.flags & GDEXTENSION_METHOD_FLAG_STATIC) {
		qualifiers = "static";
	}
	EXPECT_EQ(attribute(p_doc, "qualifiers"), qualifiers);
	// A missing description element becomes an empty text, which fails the length check instead of
	// dereferencing null.
	expect_description(p_doc.child("description") ? p_doc.child("description")->text : std::string(), "method " + p_bound.name);
}

// The names an importer's options have in the Import dock, which the editor documents as members.
std::set<std::string> import_option_names(const std::string &p_class) {
	std::set<std::string> names;
	// The options exist only as the answer of a virtual method, not as bound properties, so an
	// importer has to be created and asked for them.
	Object importer = Object::create(p_class);
	for (const Value &option : importer.call_virtual("_get_import_options", std::string(), int64_t(0)).as_array()) {
		for (const auto &entry : option.as_dictionary()) {
			// Each option is a dictionary of several entries; the value under "name" is the only
			// one collected.
			if (entry.first.as_string() == "name") {
				names.insert(entry.second.as_string());
			}
		}
	}
	return names;
}

void expect_class_matches(const XmlElement &p_doc, const ClassRecord &p_bound) {
	EXPECT_EQ(attribute(p_doc, "inherits"), p_bound.parent);
	const std::vector<std::string> &editor_classes = editor_class_names();
	const bool editor_class = std::find(editor_classes.begin(), editor_classes.end(), p_bound.name) != editor_classes.end();
	EXPECT_EQ(attribute(p_doc, "api_type"), editor_class ? "editor_extension" : "extension");

	// Property accessors are documented through their member, as the engine's generator skips them.
	std::set<std::string> accessors;
	// The maps point into p_bound's own records, so they are good only while p_bound is.
	std::map<std::string, const PropertyRecord *> properties;
	for (const PropertyRecord &p : p_bound.properties) {
		properties[p.name] = &p;
		accessors.insert(p.setter);
		accessors.insert(p.getter);
	}
	std::map<std::string, const MethodRecord *> methods;
	for (const MethodRecord &m : p_bound.methods) {
		// An accessor left out here is also refused in the methods list: documented there, it
		// fails as not bound.
		if (!accessors.count(m.name)) {
			methods[m.name] = &m;
		}
	}

	// The comparison runs both ways. This pass takes each documented method to its binding, and
	// the loop after it finds bound methods nobody documented. A class with no methods list leaves
	// the set empty, so each of its bound methods is reported.
	std::set<std::string> documented_methods;
	if (const XmlElement *list = p_doc.child("methods")) {
		for (const XmlElement *m : list->children_named("method")) {
			const std::string name = attribute(*m, "name");
			SCOPED_TRACE("method " + name);
			documented_methods.insert(name);
			auto bound = methods.find(name);
			if (bound == methods.end()) {
				ADD_FAILURE() << "documented but not bound";
				continue;
			}
			expect_method_matches(*m, *bound->second);
		}
	}
	for (const auto &m : methods) {
		EXPECT_TRUE(documented_methods.count(m.first)) << p_bound.name << "." << m.first << " is bound but not documented";
	}

	const bool importer = class_db::is_parent_class(p_bound.name, "EditorImportPlugin");
	// Other classes get an empty set and no instance is made of them, which also makes the last
	// loop over the options do nothing.
	const std::set<std::string> options = importer ? import_option_names(p_bound.name) : std::set<std::string>();
	std::set<std::string> documented_members;
	if (const XmlElement *list = p_doc.child("members")) {
		for (const XmlElement *m : list->children_named("member")) {
			const std::string name = attribute(*m, "name");
			SCOPED_TRACE("member " + name);
			documented_members.insert(name);
			expect_description(m->text, "member " + name);
			// An importer's members are matched to its options by name alone; type, setter and
			// getter are compared for bound properties only.
			if (importer) {
				EXPECT_TRUE(options.count(name)) << "documented but not an import option";
				continue;
			}
			auto bound = properties.find(name);
			if (bound == properties.end()) {
				ADD_FAILURE() << "documented but not bound";
				continue;
			}
			EXPECT_EQ(attribute(*m, "type"), type_name(bound->second->type, bound->second->class_name));
			EXPECT_EQ(attribute(*m, "setter"), bound->second->setter);
			EXPECT_EQ(attribute(*m, "getter"), bound->second->getter);
		}
	}
	// This runs for importers too, so a property bound on one would need a member of its name, and
	// that name would have to be an option as well.
	for (const auto &p : properties) {
		EXPECT_TRUE(documented_members.count(p.first)) << p_bound.name << "." << p.first << " is bound but not documented";
	}
	for (const std::string &option : options) {
		EXPECT_TRUE(documented_members.count(option)) << p_bound.name << " option " << option << " is not documented";
	}
	// The stand-in records no signals: the library binds none, so none may be documented.
	EXPECT_EQ(p_doc.child("signals"), nullptr);
}

// The template the editor loads, opened but with no level entered.
class ClassReference : public ::testing::Test {
protected:
	void SetUp() override {
		engine = std::make_unique<Engine>();
		// A fatal failure here makes GoogleTest skip the test body but still run TearDown.
		ASSERT_TRUE(engine->open_library(CORVANE_DEBUG_LIBRARY_PATH));
	}

	void TearDown() override {
		// The engine goes first so that errors raised while it shuts down are in the list read
		// next.
		engine.reset();
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
	}

	std::unique_ptr<Engine> engine;
};

} // namespace

TEST_F(ClassReference, IsHandedToTheEditorsHelpOnceTheEditorLevelIsEntered) {
	// The levels are entered one at a time, lowest first, so an early hand-over is pinned to the
	// level that made it.
	for (Level level : { Level::CORE, Level::SERVERS, Level::SCENE }) {
		engine->initialize_level(level);
		EXPECT_TRUE(editor_help::xml_loads().empty()) << "at level " << int(level);
	}
	engine->initialize_level(Level::EDITOR);
	const std::vector<editor_help::XmlLoad> loads = editor_help::xml_loads();
	ASSERT_EQ(loads.size(), 1u);
	EXPECT_EQ(loads[0].level, int(Level::EDITOR));
	EXPECT_EQ(loads[0].xml.find('\0'), std::string::npos) << "the size given covers more than the XML";
	EXPECT_EQ(loads[0].xml.substr(0, 5), "<?xml");
	// The text may end in a line break, so it is trimmed before its last eight characters, the
	// length of the closing tag, are compared.
	EXPECT_EQ(trimmed(loads[0].xml).substr(trimmed(loads[0].xml).size() - 8), "</class>");

	engine->deinitialize_all();
	// Leaving the levels must not hand the reference over again.
	EXPECT_EQ(editor_help::xml_loads().size(), 1u);
}

TEST_F(ClassReference, NamesEveryBoundMemberWithADescriptionAndNothingUnbound) {
	engine->initialize_all();
	const std::vector<editor_help::XmlLoad> loads = editor_help::xml_loads();
	ASSERT_EQ(loads.size(), 1u);
	// The one text handed over holds a root element per class, so parsing gives a list. The docs
	// map points into this vector, which must not grow or move once the map is being filled.
	std::vector<XmlElement> documents;
	std::string error;
	ASSERT_TRUE(parse_xml(loads[0].xml, documents, error)) << error;

	std::map<std::string, const XmlElement *> docs;
	for (const XmlElement &doc : documents) {
		ASSERT_EQ(doc.name, "class");
		const std::string name = attribute(doc, "name");
		// emplace keeps the first entry and returns false for a name already there, which is how a
		// second page for a class shows up.
		EXPECT_TRUE(docs.emplace(name, &doc).second) << name << " is documented twice";
		SCOPED_TRACE(name);
		// Fatal, since the texts of both elements are read through these pointers just below.
		ASSERT_NE(doc.child("brief_description"), nullptr);
		ASSERT_NE(doc.child("description"), nullptr);
		expect_description(doc.child("brief_description")->text, "the class's brief");
		expect_description(doc.child("description")->text, "the class");
		EXPECT_NE(doc.child("tutorials"), nullptr);
	}

	for (const std::string &name : class_db::extension_classes()) {
		SCOPED_TRACE(name);
		auto doc = docs.find(name);
		if (doc == docs.end()) {
			ADD_FAILURE() << name << " is registered but has no class reference";
			continue;
		}
		expect_class_matches(*doc->second, *class_db::find_class(name));
	}
	// The other direction catches a page left behind after its class was renamed or removed.
	for (const auto &doc : docs) {
		EXPECT_TRUE(class_db::class_exists(doc.first)) << doc.first << " is documented but not registered";
	}
}

// Exported games load the release template: it carries no class reference and hands nothing over.
TEST(ClassReferenceRelease, TheReleaseTemplateHandsNothingToTheHelp) {
	{
		Engine engine;
		ASSERT_TRUE(start(engine, library_path()));
		EXPECT_TRUE(editor_help::xml_loads().empty());
	}
	// Read after the block has destroyed the engine, so errors from quitting count as well.
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
}
