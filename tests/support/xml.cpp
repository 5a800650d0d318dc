/*
 * Parses XML by recursive descent over one borrowed string. A cursor moves forward through the
 * text while the tree is filled in place, each child element being read by a nested call. The
 * first failure records its message and byte offset, and false then travels up through the callers
 * to parse_xml, which reports it. The lookup methods return pointers into the finished tree, so
 * they hold only while that tree is alive and unchanged.
 */
#include "support/xml.h"

#include <cctype>
#include <cstddef>

const std::string *XmlElement::attribute(const std::string &p_name) const {
	for (const auto &a : attributes) {
		if (a.first == p_name) {
			return &a.second;
		}
	}
	return nullptr;
}

const XmlElement *XmlElement::child(const std::string &p_name) const {
	for (const XmlElement &c : children) {
		if (c.name == p_name) {
			return &c;
		}
	}
	return nullptr;
}

std::vector<const XmlElement *> XmlElement::children_named(const std::string &p_name) const {
	std::vector<const XmlElement *> out;
	for (const XmlElement &c : children) {
		if (c.name == p_name) {
			out.push_back(&c);
		}
	}
	return out;
}

namespace {

struct Reader {
	const std::string &text;
	size_t pos = 0;
	std::string error;

	bool fail(const std::string &p_what) {
		// Only the first message is kept, since it carries the offset where reading actually
		// stopped.
		if (error.empty()) {
			error = p_what + " at byte " + std::to_string(pos);
		}
		return false;
	}
	bool at_end() const { return pos >= text.size(); }
	// At the end of the text this compares an empty rest and gives false, so callers need no
	// at_end() check first. It relies on pos not passing text.size(), where compare would throw.
	bool starts(const char *p_prefix) const { return text.compare(pos, std::char_traits<char>::length(p_prefix), p_prefix) == 0; }
	void skip_space() {
		while (!at_end() && std::isspace(static_cast<unsigned char>(text[pos]))) {
			pos++;
		}
	}
	static bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':'; }

	bool read_name(std::string &r_name) {
		const size_t start = pos;
		// The first character is held to a narrower set than name_char: digits, '-' and '.' may
		// follow but not begin a name.
		if (at_end() || !(std::isalpha(static_cast<unsigned char>(text[pos])) || text[pos] == '_' || text[pos] == ':')) {
			return fail("expected a name");
		}
		while (!at_end() && name_char(text[pos])) {
			pos++;
		}
		r_name = text.substr(start, pos - start);
		return true;
	}

	// Character data up to p_stop, with entities decoded; '<' and a bare '&' are errors.
	bool read_chars(char p_stop, std::string &r_out) {
		// Running out of text also returns true with pos at the end, so both callers test at_end()
		// afterwards to report what was left open.
		while (!at_end() && text[pos] != p_stop) {
			const char c = text[pos];
			if (c == '<') {
				return fail("'<' inside a value");
			}
			if (c != '&') {
				r_out += c;
				pos++;
				continue;
			}
			static const std::pair<const char *, char> entities[] = { { "&lt;", '<' }, { "&gt;", '>' }, { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' } };
			bool known = false;
			for (const auto &e : entities) {
				if (starts(e.first)) {
					r_out += e.second;
					pos += std::char_traits<char>::length(e.first);
					known = true;
					break;
				}
			}
			if (!known) {
				return fail("unknown entity");
			}
		}
		return true;
	}

	// Comments and processing instructions (the XML declaration among them) between elements.
	bool skip_misc() {
		for (;;) {
			skip_space();
			if (starts("<!--")) {
				const size_t end = text.find("-->", pos + 4);
				if (end == std::string::npos) {
					return fail("unterminated comment");
				}
				pos = end + 3;
			} else if (starts("<?")) {
				const size_t end = text.find("?>", pos + 2);
				if (end == std::string::npos) {
					return fail("unterminated declaration");
				}
				pos = end + 2;
			} else {
				return true;
			}
		}
	}

	bool read_element(XmlElement &r_element, int p_depth) {
		// Bounds the recursion so that deep nesting gives an error, not a stack overflow. The top
		// element has depth 0, so 65 levels are read and the 66th is refused.
		if (p_depth > 64) {
			return fail("nested too deep");
		}
		if (!starts("<") || starts("</") || starts("<!")) {
			return fail("expected an element");
		}
		pos++;
		if (!read_name(r_element.name)) {
			return false;
		}
		for (;;) {
			const size_t before = pos;
			skip_space();
			if (starts("/>")) {
				pos += 2;
				return true;
			}
			if (starts(">")) {
				pos++;
				break;
			}
			// No space was skipped and the tag did not end, as in <a x="1"y="2">, where the second
			// attribute touches the first one's quote.
			if (pos == before) {
				return fail("expected a space before an attribute");
			}
			std::string name;
			if (!read_name(name)) {
				return false;
			}
			if (r_element.attribute(name)) {
				return fail("attribute '" + name + "' given twice");
			}
			skip_space();
			if (!starts("=")) {
				return fail("expected '=' after attribute '" + name + "'");
			}
			pos++;
			skip_space();
			if (at_end() || (text[pos] != '"' && text[pos] != '\'')) {
				return fail("expected a quoted value for '" + name + "'");
			}
			const char quote = text[pos++];
			std::string value;
			if (!read_chars(quote, value)) {
				return false;
			}
			if (at_end()) {
				return fail("unterminated value of '" + name + "'");
			}
			pos++;
			r_element.attributes.emplace_back(name, value);
		}
		for (;;) {
			// Each run of text is appended to the same string, so <a>x<b/>y</a> leaves "xy" and
			// the place of the child is not kept.
			if (!read_chars('<', r_element.text)) {
				return false;
			}
			if (at_end()) {
				return fail("'" + r_element.name + "' is not closed");
			}
			if (starts("<!--")) {
				if (!skip_misc()) {
					return false;
				}
				continue;
			}
			if (starts("</")) {
				pos += 2;
				std::string name;
				if (!read_name(name)) {
					return false;
				}
				skip_space();
				if (name != r_element.name || !starts(">")) {
					return fail("'" + r_element.name + "' closed by '" + name + "'");
				}
				pos++;
				return true;
			}
			// The nested call adds only to the new child's own children, so the reference to
			// back() stays valid throughout.
			r_element.children.emplace_back();
			if (!read_element(r_element.children.back(), p_depth + 1)) {
				return false;
			}
		}
	}
};

} // namespace

bool parse_xml(const std::string &p_text, std::vector<XmlElement> &r_elements, std::string &r_error) {
	r_elements.clear();
	Reader reader{ p_text };
	for (;;) {
		if (!reader.skip_misc()) {
			break;
		}
		if (reader.at_end()) {
			break;
		}
		// Added before it is read, so after a failure the last entry may be partly filled. Blank
		// input adds nothing and succeeds.
		r_elements.emplace_back();
		if (!reader.read_element(r_elements.back(), 0)) {
			break;
		}
	}
	r_error = reader.error;
	return r_error.empty();
}
