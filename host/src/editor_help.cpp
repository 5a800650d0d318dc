// Models the editor's help taking an extension's class reference: gdextension_interface.cpp's
// editor_help_load_xml_from_utf8_chars_and_len and EditorHelp::load_xml_buffer (editor/editor_help.cpp).
#include "internal.h"

#include "corvane_host/editor_help.h"

namespace corvane_host {
namespace internal {

static std::mutex loads_mutex;
static std::vector<editor_help::XmlLoad> loads;

void editor_help_setup() {
	std::lock_guard<std::mutex> lock(loads_mutex);
	loads.clear();
}

// The engine hands the buffer and its length (taken as an int) to DocTools::load_xml, which parses it
// as one document after another; the bytes need not be null-terminated. Every Engine is an editor.
static void gde_editor_help_load_xml_from_utf8_chars_and_len(const char *p_data, GDExtensionInt p_size) {
	const int size = static_cast<int>(p_size);
	editor_help::XmlLoad load;
	if (p_data && size > 0) {
		load.xml.assign(p_data, static_cast<size_t>(size));
	}
	load.level = Engine::current()->level_initialized();
	std::lock_guard<std::mutex> lock(loads_mutex);
	loads.push_back(std::move(load));
}

void register_editor_help_interface(InterfaceTable &r_table) {
	add_function(r_table, "editor_help_load_xml_from_utf8_chars_and_len", &gde_editor_help_load_xml_from_utf8_chars_and_len);
}

} // namespace internal

namespace editor_help {

std::vector<XmlLoad> xml_loads() {
	std::lock_guard<std::mutex> lock(internal::loads_mutex);
	return internal::loads;
}

} // namespace editor_help

} // namespace corvane_host
