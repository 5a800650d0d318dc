// The engine's ResourceLoader singleton: its ordered list of format loaders and loading by path.
#pragma once

#include "object.h"

#include <string>
#include <vector>

namespace corvane_host {

namespace resource_loader {

// The singleton object (global_get_singleton("ResourceLoader")).
Object singleton();
// The installed loaders, first consulted first.
std::vector<Object> loaders();
// add_resource_format_loader / remove_resource_format_loader, as the library calls them.
void add_loader(const Object &p_loader, bool p_at_front = false);
void remove_loader(const Object &p_loader);

// ResourceLoader::load: the first loader (in list order) whose recognized extensions contain
// the path's extension (case-insensitive) and that handles the type hint is asked to _load it.
// Returns the resource, or a null Object with the engine's error lines recorded.
Object load(const std::string &p_path, const std::string &p_type_hint = "");
// ResourceLoader::exists.
bool exists(const std::string &p_path, const std::string &p_type_hint = "");

} // namespace resource_loader

} // namespace corvane_host
