// Models the engine's printerr utility and its error output (print_error, _err_print_error):
// core/variant/variant_utility.cpp (printerr joins the stringified pieces), core/error/error_macros.cpp, gdextension_interface.cpp.
#include "internal.h"

#include "corvane_host/output.h"

#include <cstdio>
#include <mutex>

namespace corvane_host {
namespace internal {

// Collects what the host and the extension print, so that it can be read back afterwards.
// Producers in the internal namespace append to one of three lists: printerr lines, errors and
// warnings reported by the extension, and errors raised by the host itself. The functions in the
// output namespace copy, take or clear those lists. One process-wide Output holds them all, and
// its mutex is taken for each access; it is not recursive, so no function here may call another
// that locks while it holds the lock.
struct Output {
	std::mutex mutex;
	std::vector<std::string> printerr;
	std::vector<ErrorRecord> extension_errors;
	std::vector<std::string> engine_errors;
	// When set, entries are also written to stderr as they are recorded; the lists are filled
	// either way.
	bool echo = false;
};

// A function-local static is built on first use, so output recorded during another file's static
// initialisation finds it ready.
static Output &out() {
	static Output output;
	return output;
}

// The echo happens under the lock too, so lines reach stderr in the order in which they are
// stored.
void print_error_line(const std::string &p_text) {
	Output &o = out();
	std::lock_guard<std::mutex> lock(o.mutex);
	o.printerr.push_back(p_text);
	if (o.echo) {
		fprintf(stderr, "%s\n", p_text.c_str());
	}
}

void engine_error(const std::string &p_text) {
	Output &o = out();
	std::lock_guard<std::mutex> lock(o.mutex);
	o.engine_errors.push_back(p_text);
	if (o.echo) {
		fprintf(stderr, "ERROR: %s\n   at: (engine stand-in)\n", p_text.c_str());
	}
}

static void record_extension_error(bool p_warning, const char *p_description, const char *p_function, const char *p_file, int32_t p_line, GDExtensionBool p_editor_notify) {
	ErrorRecord record;
	// Null strings become empty ones, because building a std::string from a null pointer is
	// undefined.
	record.description = p_description ? p_description : "";
	record.warning = p_warning;
	record.function = p_function ? p_function : "";
	record.file = p_file ? p_file : "";
	record.line = p_line;
	record.editor_notify = p_editor_notify != 0;
	// The lock is taken after the record is filled, so that copying the strings does not hold up
	// other threads.
	Output &o = out();
	std::lock_guard<std::mutex> lock(o.mutex);
	if (o.echo) {
		fprintf(stderr, "%s: %s\n   at: %s (%s:%d)\n", p_warning ? "WARNING" : "ERROR", record.description.c_str(), record.function.c_str(), record.file.c_str(), int(record.line));
	}
	o.extension_errors.push_back(record);
}

static void gde_print_error(const char *p_description, const char *p_function, const char *p_file, int32_t p_line, GDExtensionBool p_editor_notify) {
	record_extension_error(false, p_description, p_function, p_file, p_line, p_editor_notify);
}

// Warnings go to the same output; the stand-in records them with the errors.
static void gde_print_warning(const char *p_description, const char *p_function, const char *p_file, int32_t p_line, GDExtensionBool p_editor_notify) {
	record_extension_error(true, p_description, p_function, p_file, p_line, p_editor_notify);
}

// printerr(...): each piece is Variant::operator String(), concatenated with nothing between.
// As a vararg utility its ptr form takes each argument as a pointer to a Variant.
static void utility_printerr(GDExtensionTypePtr r_return, const GDExtensionConstTypePtr *p_args, int p_argument_count) {
	(void)r_return;
	// The pieces are joined first and stored as one entry, so a call with no arguments still
	// records an empty line.
	std::string line;
	for (int i = 0; i < p_argument_count; i++) {
		line += variant_stringify(p_args[i]);
	}
	print_error_line(line);
}

// Both the name and the hash must match. An unknown name, a null name and a wrong hash all take
// the same way out: an engine error with the same wording, and null.
static GDExtensionPtrUtilityFunction gde_variant_get_ptr_utility_function(GDExtensionConstStringNamePtr p_function, GDExtensionInt p_hash) {
	const std::string name = string_name_utf8_ptr(p_function);
	if (name == "printerr" && p_hash == 2648703342) {
		return &utility_printerr;
	}
	engine_error("Error getting utility function " + name + ", hash mismatch.");
	return nullptr;
}

void register_utility_interface(InterfaceTable &r_table) {
	add_function(r_table, "print_error", &gde_print_error);
	add_function(r_table, "print_warning", &gde_print_warning);
	add_function(r_table, "variant_get_ptr_utility_function", &gde_variant_get_ptr_utility_function);
}

} // namespace internal

namespace output {

using internal::out;

// The returned copy is made before the lock is released, so the caller gets a consistent snapshot
// that later output does not touch.
std::vector<std::string> printerr_lines() {
	std::lock_guard<std::mutex> lock(out().mutex);
	return out().printerr;
}

void clear_printerr() {
	std::lock_guard<std::mutex> lock(out().mutex);
	out().printerr.clear();
}

// Reading and emptying happen under one lock. With printerr_lines followed by clear_printerr, a
// line added between the two calls would be lost.
std::vector<std::string> take_printerr() {
	std::lock_guard<std::mutex> lock(out().mutex);
	std::vector<std::string> lines;
	lines.swap(out().printerr);
	return lines;
}

std::vector<ErrorRecord> extension_errors() {
	std::lock_guard<std::mutex> lock(out().mutex);
	return out().extension_errors;
}

void clear_extension_errors() {
	std::lock_guard<std::mutex> lock(out().mutex);
	out().extension_errors.clear();
}

std::vector<std::string> engine_errors() {
	std::lock_guard<std::mutex> lock(out().mutex);
	return out().engine_errors;
}

void clear_engine_errors() {
	std::lock_guard<std::mutex> lock(out().mutex);
	out().engine_errors.clear();
}

// Clears the lists directly, since calling the single clear functions here would lock the mutex
// twice. The echo setting is kept.
void clear_all() {
	std::lock_guard<std::mutex> lock(out().mutex);
	out().printerr.clear();
	out().extension_errors.clear();
	out().engine_errors.clear();
}

void set_echo(bool p_echo) {
	std::lock_guard<std::mutex> lock(out().mutex);
	out().echo = p_echo;
}

} // namespace output

} // namespace corvane_host
