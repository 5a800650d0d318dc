// The built addon's corvane.gdextension names an icon for each stream class in its [icons]
// section, and each is in the addon as a 16×16 SVG that reads as one, so the FileSystem dock and
// the inspector draw it. Only trees that pack the addon define CORVANE_ADDON_DIR.
#ifdef CORVANE_ADDON_DIR

#include "support/formats.h"
#include "support/xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string ADDON_DIR = CORVANE_ADDON_DIR;
const std::string ADDON_RES_PATH = "res://addons/corvane/";

std::string read_text(const std::string &p_path) {
	std::ifstream file(p_path, std::ios::binary);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

// The [icons] section's "Class = "path"" lines, as the engine's ConfigFile reads them.
std::map<std::string, std::string> icon_entries() {
	std::map<std::string, std::string> entries;
	std::istringstream lines(read_text(ADDON_DIR + "/corvane.gdextension"));
	std::string line;
	bool in_icons = false;
	while (std::getline(lines, line)) {
		if (!line.empty() && line[0] == '[') {
			in_icons = line == "[icons]";
			continue;
		}
		const size_t equals = line.find(" = \"");
		if (in_icons && equals != std::string::npos && line.back() == '"') {
			entries[line.substr(0, equals)] = line.substr(equals + 4, line.size() - equals - 5);
		}
	}
	return entries;
}

class AddonIcon : public ::testing::TestWithParam<Format> {};

} // namespace

TEST(AddonIcons, OneForEachStreamClassAndNothingElse) {
	std::vector<std::string> classes;
	for (const auto &entry : icon_entries()) {
		classes.push_back(entry.first);
	}
	EXPECT_EQ(classes, (std::vector<std::string>{ FLAC.stream_class, OGG_OPUS.stream_class }));
}

TEST_P(AddonIcon, IsASixteenPixelSvgInTheAddon) {
	const std::string path = icon_entries()[GetParam().stream_class];
	ASSERT_EQ(path.rfind(ADDON_RES_PATH, 0), 0u) << path;
	const std::string file = ADDON_DIR + "/" + path.substr(ADDON_RES_PATH.size());
	const std::string text = read_text(file);
	ASSERT_FALSE(text.empty()) << file << " is missing or empty";

	std::vector<XmlElement> roots;
	std::string error;
	ASSERT_TRUE(parse_xml(text, roots, error)) << file << ": " << error;
	ASSERT_EQ(roots.size(), 1u);
	const XmlElement &svg = roots[0];
	EXPECT_EQ(svg.name, "svg");
	const std::map<std::string, std::string> expected = {
		{ "xmlns", "http://www.w3.org/2000/svg" },
		{ "width", "16" },
		{ "height", "16" },
		{ "viewBox", "0 0 16 16" },
	};
	for (const auto &attribute : expected) {
		const std::string *value = svg.attribute(attribute.first);
		ASSERT_NE(value, nullptr) << attribute.first;
		EXPECT_EQ(*value, attribute.second) << attribute.first;
	}
	EXPECT_FALSE(svg.children_named("path").empty()) << "draws nothing";
}

INSTANTIATE_TEST_SUITE_P(Formats, AddonIcon, ::testing::ValuesIn(formats()), format_test_name);

#endif
