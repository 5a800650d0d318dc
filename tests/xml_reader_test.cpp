// The suite's XML reader, which the class reference and icon checks rely on to call a file
// well-formed: it must refuse what the engine's parser or an SVG renderer would misread.
#include "support/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One input and the expected verdict. The name becomes part of the test's name, so it must be
// unique in the list and use only characters GoogleTest accepts there.
struct XmlCase {
	const char *name;
	const char *text;
	bool well_formed;
};

class XmlReader : public ::testing::TestWithParam<XmlCase> {};

} // namespace

TEST_P(XmlReader, AcceptsOnlyWellFormedDocuments) {
	std::vector<XmlElement> roots;
	std::string error;
	// The streamed error explains a document refused by mistake; when a malformed one is accepted
	// it is empty.
	EXPECT_EQ(parse_xml(GetParam().text, roots, error), GetParam().well_formed) << error;
}

// The refused cases each reach a different check in the reader. In TextOutsideElements, for
// example, the reader stops at the 's' after <a/>, where only another element could start.
INSTANTIATE_TEST_SUITE_P(Cases, XmlReader,
		::testing::Values(XmlCase{ "JoinedDocuments", "<?xml version=\"1.0\" ?>\n<a x=\"1\">t &amp; u</a>\n<?xml version=\"1.0\" ?><b/>", true },
				XmlCase{ "Comment", "<a><!-- c --><b y='2'/></a>", true },
				XmlCase{ "MismatchedEnd", "<a><b></a></b>", false },
				XmlCase{ "Unclosed", "<a><b/>", false },
				XmlCase{ "UnquotedAttribute", "<a x=1/>", false },
				XmlCase{ "AttributeTwice", "<a x=\"1\" x=\"2\"/>", false },
				XmlCase{ "UnknownEntity", "<a>&nbsp;</a>", false },
				XmlCase{ "BareAmpersand", "<a>this & that</a>", false },
				XmlCase{ "LessThanInValue", "<a x=\"<\"/>", false },
				XmlCase{ "TextOutsideElements", "<a/>stray", false }),
		[](const ::testing::TestParamInfo<XmlCase> &p_info) { return std::string(p_info.param.name); });

TEST(XmlReaderTree, KeepsNamesAttributesTextAndChildrenInOrder) {
	std::vector<XmlElement> roots;
	std::string error;
	// Asserted, not merely expected, because the lines below index into roots and dereference the
	// attribute pointers.
	ASSERT_TRUE(parse_xml("<class name=\"A\"><member name=\"m\">x &lt; y</member><member name=\"n\"/></class>", roots, error)) << error;
	ASSERT_EQ(roots.size(), 1u);
	ASSERT_NE(roots[0].attribute("name"), nullptr);
	EXPECT_EQ(*roots[0].attribute("name"), "A");
	const std::vector<const XmlElement *> members = roots[0].children_named("member");
	ASSERT_EQ(members.size(), 2u);
	EXPECT_EQ(members[0]->text, "x < y");
	EXPECT_EQ(*members[1]->attribute("name"), "n");
}
