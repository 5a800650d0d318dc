// The editor's help as extensions feed it: the class reference XML each one hands over, in order.
#pragma once

#include <string>
#include <vector>

namespace corvane_host {

namespace editor_help {

struct XmlLoad {
	std::string xml; // the bytes handed over, as many as the size said
	int level = -1; // the highest level the engine had entered then (Engine::level_initialized)
};

// Every editor_help_load_xml_from_utf8_chars_and_len call of this Engine, oldest first.
std::vector<XmlLoad> xml_loads();

} // namespace editor_help

} // namespace corvane_host
