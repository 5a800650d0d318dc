// What the engine prints: printerr lines (the utility function), print_error records (the
// interface function the binding uses for its own messages) and the stand-in's own errors
// (what the engine would report through ERR_PRINT / ERR_FAIL_*_MSG). All are captured in order
// and can be read and cleared by tests; all are safe to use from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane_host {

struct ErrorRecord {
	std::string description;
	bool warning = false;
	std::string function;
	std::string file;
	int32_t line = 0;
	bool editor_notify = false;
};

namespace output {

// One entry per printerr call: its pieces stringified and joined with nothing between.
std::vector<std::string> printerr_lines();
void clear_printerr();
// Returns the lines and clears them.
std::vector<std::string> take_printerr();

// Records of the interface's print_error and print_warning.
std::vector<ErrorRecord> extension_errors();
void clear_extension_errors();

// Errors the stand-in reports in the engine's place, as the engine's text.
std::vector<std::string> engine_errors();
void clear_engine_errors();

// Clear everything above.
void clear_all();

// Echo everything to stderr as well (the engine's error output).
void set_echo(bool p_echo);

} // namespace output

} // namespace corvane_host
