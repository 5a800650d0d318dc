#pragma once

// The binding's own complaints go to the engine's print_error, with the place they come from.
namespace godot {
namespace internal {
void print_error(const char *p_description, const char *p_function, const char *p_file, int p_line);
} // namespace internal
} // namespace godot

#define ERR_PRINT(m_msg) ::godot::internal::print_error(m_msg, __FUNCTION__, __FILE__, __LINE__)
