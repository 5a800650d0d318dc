// The editor as an extension meets it before the EditorNode exists.
#pragma once

#include <string>
#include <vector>

namespace corvane_host {

namespace editor {

// The plugin classes the library asked the editor to create (editor_add_plugin) and has not taken
// back (editor_remove_plugin), in the order asked.
std::vector<std::string> plugin_classes();

} // namespace editor

} // namespace corvane_host
