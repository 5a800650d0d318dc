// Models ConfigFile as the editor reads and writes .import and .md5 files: [section] headers, key=value lines in
// file order, values as VariantWriter writes and VariantParser reads them: core/io/config_file.cpp, core/variant/variant_parser.cpp.
#include "internal.h"

#include <cctype>
#include <cstdlib>

namespace corvane_host {
namespace internal {

// Converts between Values and sectioned key=value text. ConfigFile holds an ordered list of
// sections, each with an ordered list of entries, so encoding repeats the order of parsing or
// setting. When reading, ConfigFile::parse handles headers, comments and keys, and hands each
// value to Parser through a shared position in the text. Encoding calls write_variant for each
// value. A syntax error travels from Parser through parse to load_config, which reports it with
// the path.
std::string write_variant(const Value &p_value) {
	switch (p_value.type()) {
		case Value::Type::NIL:
			return "null";
		case Value::Type::BOOL:
			return p_value.as_bool() ? "true" : "false";
		case Value::Type::INT:
			return itos(p_value.as_int());
		case Value::Type::FLOAT:
			return num_real(p_value.as_float());
		case Value::Type::STRING:
		case Value::Type::STRING_NAME: {
			// The & prefix lets the parser restore a STRING_NAME instead of a STRING.
			std::string out = p_value.type() == Value::Type::STRING_NAME ? "&\"" : "\"";
			for (char c : p_value.as_string()) {
				// Only quotes and backslashes are escaped: a"b becomes "a\"b". Line breaks are
				// written as they are, which the parser accepts inside quotes.
				if (c == '"' || c == '\\') {
					out += '\\';
				}
				out += c;
			}
			return out + "\"";
		}
		case Value::Type::ARRAY: {
			std::string out = "[";
			const std::vector<Value> items = p_value.as_array();
			for (size_t i = 0; i < items.size(); i++) {
				out += (i ? ", " : "") + write_variant(items[i]);
			}
			return out + "]";
		}
		default:
			engine_error("stand-in: ConfigFile does not model writing " + p_value.stringify());
			return "null";
	}
}

namespace {

// Refers to the caller's text without copying it, so that text must outlive the parser. When value
// returns false, error is set and r_value is unchanged.
struct Parser {
	const std::string &text;
	size_t pos = 0;
	std::string error;

	void skip_spaces() {
		while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) {
			pos++;
		}
	}

	bool value(Value &r_value) {
		skip_spaces();
		if (pos >= text.size()) {
			error = "Unexpected end of file";
			return false;
		}
		const char c = text[pos];
		if (c == '"' || (c == '&' && pos + 1 < text.size() && text[pos + 1] == '"')) {
			const bool name = c == '&';
			pos += name ? 2 : 1;
			std::string out;
			while (pos < text.size() && text[pos] != '"') {
				// After a backslash, n and t become newline and tab; any other character stands
				// for itself, which undoes the writer's escapes.
				if (text[pos] == '\\' && pos + 1 < text.size()) {
					pos++;
					const char e = text[pos];
					out += e == 'n' ? '\n' : e == 't' ? '\t'
													  : e;
				} else {
					out += text[pos];
				}
				pos++;
			}
			if (pos >= text.size()) {
				error = "Unterminated string";
				return false;
			}
			pos++;
			r_value = name ? Value::string_name(out) : Value(out);
			return true;
		}
		if (c == '[') {
			pos++;
			std::vector<Value> items;
			skip_spaces();
			// Commas are optional, so [1, 2,] and [1 2] both give two items. A stray comma as in
			// [,1] fails inside value, so the loop cannot stall.
			while (pos < text.size() && text[pos] != ']') {
				Value item;
				if (!value(item)) {
					return false;
				}
				items.push_back(item);
				skip_spaces();
				if (pos < text.size() && text[pos] == ',') {
					pos++;
					skip_spaces();
				}
			}
			if (pos >= text.size()) {
				error = "Unterminated array";
				return false;
			}
			pos++;
			r_value = Value::array(items);
			return true;
		}
		size_t end = pos;
		while (end < text.size() && (std::isalnum(uint8_t(text[end])) || text[end] == '.' || text[end] == '-' || text[end] == '+' || text[end] == '_')) {
			end++;
		}
		const std::string word = text.substr(pos, end - pos);
		pos = end;
		if (word == "true" || word == "false") {
			r_value = Value(word == "true");
		} else if (word == "null") {
			r_value = Value();
		} else if (!word.empty() && (std::isdigit(uint8_t(word[0])) || word[0] == '-' || word[0] == '+')) {
			// 12 is read as INT, 12.0 and 1e3 as FLOAT.
			if (word.find_first_of(".eE") == std::string::npos) {
				r_value = Value(int64_t(std::strtoll(word.c_str(), nullptr, 10)));
			} else {
				r_value = Value(std::strtod(word.c_str(), nullptr));
			}
		} else {
			error = "Unexpected identifier '" + word + "'";
			return false;
		}
		return true;
	}
};

} // namespace

bool ConfigFile::parse(const std::string &p_text, std::string &r_error) {
	sections.clear();
	Parser parser{ p_text };
	// Keys ahead of the first header go into a section with an empty name, for which encode writes
	// no header.
	std::string section;
	while (true) {
		parser.skip_spaces();
		if (parser.pos >= p_text.size()) {
			return true;
		}
		if (p_text[parser.pos] == ';') {
			parser.pos = p_text.find('\n', parser.pos);
			if (parser.pos == std::string::npos) {
				return true;
			}
			continue;
		}
		if (p_text[parser.pos] == '[') {
			const size_t end = p_text.find(']', parser.pos);
			if (end == std::string::npos) {
				r_error = "Unterminated section";
				return false;
			}
			section = p_text.substr(parser.pos + 1, end - parser.pos - 1);
			// A repeated header adds to the existing section, and a header without keys is still
			// kept.
			if (!has_section(section)) {
				sections.push_back({ section, {} });
			}
			parser.pos = end + 1;
			continue;
		}
		const size_t equals = p_text.find('=', parser.pos);
		if (equals == std::string::npos) {
			r_error = "Expected '='";
			return false;
		}
		std::string key = p_text.substr(parser.pos, equals - parser.pos);
		// Trims the key in "key = value"; spaces before the value are skipped by the parser.
		while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) {
			key.pop_back();
		}
		parser.pos = equals + 1;
		Value value;
		if (!parser.value(value)) {
			r_error = parser.error;
			return false;
		}
		set(section, key, value);
	}
}

// Sections a and b with one key each give "[a]", blank line, "x=1", blank line, "[b]", blank line,
// "y=2".
std::string ConfigFile::encode() const {
	std::string out;
	for (size_t i = 0; i < sections.size(); i++) {
		if (i != 0) {
			out += "\n";
		}
		if (!sections[i].first.empty()) {
			out += "[" + sections[i].first + "]\n\n";
		}
		for (const auto &entry : sections[i].second) {
			out += entry.first + "=" + write_variant(entry.second) + "\n";
		}
	}
	return out;
}

bool ConfigFile::has_section(const std::string &p_section) const {
	for (const auto &s : sections) {
		if (s.first == p_section) {
			return true;
		}
	}
	return false;
}

// A missing key gives NIL, which cannot be told from a stored null.
Value ConfigFile::get(const std::string &p_section, const std::string &p_key) const {
	for (const auto &s : sections) {
		if (s.first != p_section) {
			continue;
		}
		for (const auto &entry : s.second) {
			if (entry.first == p_key) {
				return entry.second;
			}
		}
	}
	return Value();
}

// An existing key keeps its place and only its value changes; new keys and new sections go to the
// end.
void ConfigFile::set(const std::string &p_section, const std::string &p_key, const Value &p_value) {
	for (auto &s : sections) {
		if (s.first != p_section) {
			continue;
		}
		for (auto &entry : s.second) {
			if (entry.first == p_key) {
				entry.second = p_value;
				return;
			}
		}
		s.second.push_back({ p_key, p_value });
		return;
	}
	sections.push_back({ p_section, { { p_key, p_value } } });
}

// Stopping at the first match is enough, because neither set nor parse creates a second section
// with the same name.
void ConfigFile::erase_section(const std::string &p_section) {
	for (auto it = sections.begin(); it != sections.end(); ++it) {
		if (it->first == p_section) {
			sections.erase(it);
			return;
		}
	}
}

// After a parse error r_config holds the entries read before it, so callers must check the result.
bool load_config(const std::string &p_path, ConfigFile &r_config) {
	std::vector<uint8_t> bytes;
	if (!read_bytes(p_path, bytes)) {
		return false;
	}
	std::string error;
	if (!r_config.parse(std::string(bytes.begin(), bytes.end()), error)) {
		engine_error("ConfigFile parse error at " + p_path + ": " + error + ".");
		return false;
	}
	return true;
}

} // namespace internal
} // namespace corvane_host
