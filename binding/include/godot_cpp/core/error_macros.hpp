#pragma once

// The engine's error output, with the place a complaint comes from: print_error and print_warning
// render as "ERROR: <text>" / "WARNING: <text>" followed by "   at: <function> (<file>:<line>)".
namespace godot {
namespace internal {
void print_error(const char *p_description, const char *p_function, const char *p_file, int p_line);
void print_warning(const char *p_description, const char *p_function, const char *p_file, int p_line);
} // namespace internal
} // namespace godot

#define ERR_PRINT(m_msg) ::godot::internal::print_error(m_msg, __FUNCTION__, __FILE__, __LINE__)
#define WARN_PRINT(m_msg) ::godot::internal::print_warning(m_msg, __FUNCTION__, __FILE__, __LINE__)

// As the engine's own setters refuse a value: the condition's text, then return.
#define ERR_FAIL_COND(m_cond)                                                                                 \
	if (m_cond) {                                                                                             \
		::godot::internal::print_error("Condition \"" #m_cond "\" is true.", __FUNCTION__, __FILE__, __LINE__); \
		return;                                                                                               \
	} else                                                                                                    \
		((void)0)
