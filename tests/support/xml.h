#pragma once

// A strict reader for the XML the library ships (its class reference, its icons): elements,
// attributes, character data and the five predefined entities. It reads a buffer as the engine's
// XMLParser does, one top-level element after another, each optionally after an XML declaration,
// so the class reference's documents joined end to end read as they do in the editor.

#include <string>
#include <utility>
#include <vector>

struct XmlElement {
	std::string name;
	std::vector<std::pair<std::string, std::string>> attributes;
	// The character data directly inside, entities decoded.
	std::string text;
	std::vector<XmlElement> children;

	// Null when absent.
	const std::string *attribute(const std::string &p_name) const;
	const XmlElement *child(const std::string &p_name) const;
	std::vector<const XmlElement *> children_named(const std::string &p_name) const;
};

// False with r_error saying what and where (the byte offset) for anything that is not well-formed.
bool parse_xml(const std::string &p_text, std::vector<XmlElement> &r_elements, std::string &r_error);
