// Models the engine's String (UTF-32, copy-on-write, 8-byte handle) and interned StringName,
// as core/string/ustring.cpp, core/string/string_name.cpp and the string_* functions of core/extension/gdextension_interface.cpp.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace corvane_host {
namespace internal {

// Keeps text as UTF-32 in counted heap blocks and converts it to and from UTF-8 where it enters
// and leaves. A String is one pointer to a StringData, null when empty: a copy adds a count, and
// an assignment installs a fresh block instead of editing a shared one. A StringName is a pointer
// into one mutex-guarded table that holds a text once, with no count. The construct functions
// expect raw memory, while string_assign and string_destroy expect a String already constructed.
// Number formatting for stringify and the builtin method tables build on the same helpers.
static constexpr char32_t REPLACEMENT_CHAR = 0xfffd;

// The lead byte gives the sequence length and the top bits, and each continuation byte shifts in
// six more. For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
std::u32string utf8_to_utf32(const std::string &p_utf8) {
	std::u32string out;
	size_t i = 0;
	const size_t n = p_utf8.size();
	while (i < n) {
		// The cast matters because char may be signed, and a negative byte would pass the test for
		// ASCII.
		const uint8_t c = uint8_t(p_utf8[i]);
		int extra = 0;
		char32_t cp = 0;
		if (c < 0x80) {
			cp = c;
		} else if ((c & 0xe0) == 0xc0) {
			extra = 1;
			cp = c & 0x1f;
		} else if ((c & 0xf0) == 0xe0) {
			extra = 2;
			cp = c & 0x0f;
		} else if ((c & 0xf8) == 0xf0) {
			extra = 3;
			cp = c & 0x07;
		} else {
			out.push_back(REPLACEMENT_CHAR);
			i++;
			continue;
		}
		bool ok = true;
		for (int k = 1; k <= extra; k++) {
			// The bounds test stands first so that a sequence cut off at the end of the input is
			// not read past.
			if (i + k >= n || (uint8_t(p_utf8[i + k]) & 0xc0) != 0x80) {
				ok = false;
				break;
			}
			cp = (cp << 6) | (uint8_t(p_utf8[i + k]) & 0x3f);
		}
		if (!ok) {
			out.push_back(REPLACEMENT_CHAR);
			// Only the lead byte is skipped, so the bytes after it are decoded afresh: E2 41 gives
			// a replacement character and then 'A', while a cut-off E2 82 gives two replacements.
			i++;
			continue;
		}
		out.push_back(cp);
		i += extra + 1;
	}
	return out;
}

std::string utf32_to_utf8(const std::u32string &p_text) {
	std::string out;
	for (char32_t c : p_text) {
		if (c < 0x80) {
			out.push_back(char(c));
		} else if (c < 0x800) {
			// Two bytes carry 5 + 6 bits: 0xE9 becomes C3 A9.
			out.push_back(char(0xc0 | (c >> 6)));
			out.push_back(char(0x80 | (c & 0x3f)));
		} else if (c < 0x10000) {
			out.push_back(char(0xe0 | (c >> 12)));
			out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
			out.push_back(char(0x80 | (c & 0x3f)));
		} else {
			out.push_back(char(0xf0 | (c >> 18)));
			out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
			out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
			out.push_back(char(0x80 | (c & 0x3f)));
		}
	}
	return out;
}

// ---- String storage ----

static StringStorage &storage(void *p) {
	return *reinterpret_cast<StringStorage *>(p);
}
static const StringStorage &storage(const void *p) {
	return *reinterpret_cast<const StringStorage *>(p);
}

static StringData *new_data(const std::u32string &p_text) {
	if (p_text.empty()) {
		return nullptr;
	}
	StringData *d = new StringData;
	d->text = p_text;
	return d;
}

static void release(StringData *p_data) {
	// fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
	// acquire-release order makes other holders' work on the block visible before it is deleted.
	if (p_data && p_data->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		delete p_data;
	}
}

void string_construct(void *r_dest, const std::u32string &p_text) {
	new (r_dest) StringStorage{ new_data(p_text) };
}

void string_construct_utf8(void *r_dest, const std::string &p_utf8) {
	string_construct(r_dest, utf8_to_utf32(p_utf8));
}

void string_copy_construct(void *r_dest, const void *p_src) {
	StringData *d = storage(p_src).data;
	if (d) {
		// Relaxed order is enough here, as the source String already holds a reference that keeps
		// the block alive.
		d->refs.fetch_add(1, std::memory_order_relaxed);
	}
	new (r_dest) StringStorage{ d };
}

void string_destroy(void *p_self) {
	release(storage(p_self).data);
	// Clearing the pointer turns a second destroy into a no-op.
	storage(p_self).data = nullptr;
}

// The new block is built before the old one is released, because p_text may refer to the text
// inside the old block. The String must be constructed beforehand, since its current pointer is
// read and released.
void string_assign(void *p_self, const std::u32string &p_text) {
	StringData *old = storage(p_self).data;
	storage(p_self).data = new_data(p_text);
	release(old);
}

// The reference points into the shared block, so it is good only while some String still holds
// that block. A null pointer yields a static empty text.
const std::u32string &string_text(const void *p_self) {
	static const std::u32string empty;
	const StringData *d = storage(p_self).data;
	return d ? d->text : empty;
}

std::string string_utf8(const void *p_self) {
	return utf32_to_utf8(string_text(p_self));
}

// ---- StringName ----

struct NameTable {
	std::mutex mutex;
	std::unordered_map<std::u32string, std::unique_ptr<NameData>> names;
};
static NameTable &name_table() {
	static NameTable table; // names stay interned for the process, as static StringNames do
	return table;
}

// Equal texts give the same pointer, and empty text gives null, which the StringName functions
// read as the empty name. Search and insertion share one lock, so two threads cannot both add the
// same text.
const NameData *intern_name(const std::u32string &p_text) {
	if (p_text.empty()) {
		return nullptr;
	}
	NameTable &t = name_table();
	std::lock_guard<std::mutex> lock(t.mutex);
	auto it = t.names.find(p_text);
	if (it != t.names.end()) {
		return it->second.get();
	}
	auto data = std::make_unique<NameData>();
	data->text = p_text;
	data->utf8 = utf32_to_utf8(p_text);
	// The NameData lives on the heap behind a unique_ptr, so this address stays the same when the
	// map rehashes.
	const NameData *result = data.get();
	t.names.emplace(p_text, std::move(data));
	return result;
}

const NameData *intern_name_utf8(const std::string &p_utf8) {
	return intern_name(utf8_to_utf32(p_utf8));
}

void string_name_construct_utf8(void *r_dest, const std::string &p_utf8) {
	new (r_dest) StringNameStorage{ intern_name_utf8(p_utf8) };
}

std::string string_name_utf8(const void *p_self) {
	const NameData *d = reinterpret_cast<const StringNameStorage *>(p_self)->data;
	return d ? d->utf8 : std::string();
}

std::string string_name_utf8_ptr(GDExtensionConstStringNamePtr p_self) {
	return p_self ? string_name_utf8(p_self) : std::string();
}

// ---- Numbers as Variant::stringify prints them ----

std::string itos(int64_t p_value) {
	return std::to_string(p_value);
}

// String::num(double, decimals): fixed decimals, trailing zeroes dropped but one kept after the point.
static std::string num(double p_value, int p_decimals) {
	if (std::isnan(p_value)) {
		return "nan";
	}
	if (std::isinf(p_value)) {
		return std::signbit(p_value) ? "-inf" : "inf";
	}
	if (p_decimals > 32) {
		p_decimals = 32;
	}
	// The longest finite double has 309 digits before the point; with a sign, the point and 32
	// decimals it still fits.
	char buf[400];
	if (p_decimals < 0) {
		snprintf(buf, sizeof(buf), "%lf", p_value);
	} else {
		snprintf(buf, sizeof(buf), "%.*lf", p_decimals, p_value);
	}
	std::string s = buf;
	// Without a point the zeroes belong to the integer and must stay. With one, "2.500" shrinks to
	// "2.5", and "3.000" shrinks to "3." and gets one zero back.
	if (s.find('.') != std::string::npos) {
		size_t z = s.size() - 1;
		while (z > 0) {
			if (s[z] == '0') {
				s.erase(z);
			} else if (s[z] == '.') {
				s.push_back('0');
				break;
			} else {
				break;
			}
			z--;
		}
	}
	return s;
}

// String::num_real(double, trailing = true).
std::string num_real(double p_value) {
	// This test comes before the integer cast below, which is undefined for NaN and infinity.
	if (std::isnan(p_value) || std::isinf(p_value)) {
		return num(p_value, 0);
	}
	if (p_value == double(int64_t(p_value))) {
		return itos(int64_t(p_value)) + ".0";
	}
	int decimals = 14;
	const double abs_value = std::fabs(p_value);
	// Digits before the point use up decimals, keeping about 15 significant digits: 123.456 has a
	// logarithm floor of 2, so it is printed with 12 decimals and trimmed to "123.456". From 1e15
	// the result is negative, and num falls back to six decimals.
	if (abs_value > 10) {
		decimals -= int(std::floor(std::log10(abs_value)));
	}
	return num(p_value, decimals);
}

// ---- Interface functions ----

static void gde_string_new_with_utf8_chars(GDExtensionUninitializedStringPtr r_dest, const char *p_contents) {
	string_construct_utf8(r_dest, p_contents ? std::string(p_contents) : std::string());
}

static void gde_string_name_new_with_latin1_chars(GDExtensionUninitializedStringNamePtr r_dest, const char *p_contents, GDExtensionBool p_is_static) {
	(void)p_is_static;
	std::u32string text;
	for (const char *c = p_contents; c && *c; c++) {
		// Latin-1 bytes equal their code points. Going through uint8_t keeps 0xE9 as U+00E9
		// instead of a sign-extended value.
		text.push_back(char32_t(uint8_t(*c)));
	}
	new (r_dest) StringNameStorage{ intern_name(text) };
}

// The UTF-8 length; at most p_max_write_length bytes written, with no terminator.
static GDExtensionInt gde_string_to_utf8_chars(GDExtensionConstStringPtr p_self, char *r_text, GDExtensionInt p_max_write_length) {
	const std::string utf8 = string_utf8(p_self);
	if (r_text) {
		// A negative limit is raised to 0 before the unsigned cast, which would otherwise make it
		// huge. The cut counts bytes, so it can fall inside a multi-byte character.
		const size_t count = std::min(utf8.size(), size_t(std::max<GDExtensionInt>(p_max_write_length, 0)));
		std::copy(utf8.begin(), utf8.begin() + count, r_text);
	}
	// The full length is returned even when the copy was cut, so a caller can pass a null buffer
	// first to learn the size.
	return GDExtensionInt(utf8.size());
}

void register_string_interface(InterfaceTable &r_table) {
	add_function(r_table, "string_new_with_utf8_chars", &gde_string_new_with_utf8_chars);
	add_function(r_table, "string_to_utf8_chars", &gde_string_to_utf8_chars);
	add_function(r_table, "string_name_new_with_latin1_chars", &gde_string_name_new_with_latin1_chars);
}

// ---- Builtin methods (String.get_extension, to_lower, ...) ----

static char32_t lower(char32_t c) {
	if (c >= 'A' && c <= 'Z') {
		return c + ('a' - 'A');
	}
	// Latin-1 capitals lie 0x20 below their small letters, as 0xC9 and 0xE9 do; 0xD7 is the
	// multiplication sign and has no case.
	if ((c >= 0xc0 && c <= 0xde && c != 0xd7)) {
		return c + 0x20;
	}
	return c;
}

static char32_t upper(char32_t c) {
	if (c >= 'a' && c <= 'z') {
		return c - ('a' - 'A');
	}
	// The division sign 0xF7 is left out, and 0xFF stays as it is because its capital lies outside
	// Latin-1.
	if ((c >= 0xe0 && c <= 0xfe && c != 0xf7)) {
		return c - 0x20;
	}
	return c;
}

static void builtin_get_extension(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	const std::u32string &text = string_text(p_base);
	const size_t dot = text.rfind(U'.');
	const size_t slash = text.find_last_of(U"/\\");
	// A dot before the last separator belongs to a directory: "a.b/c" has its dot at 1 and its
	// slash at 3, so the result is empty. "x.tar.gz" gives "gz".
	if (dot == std::u32string::npos || (slash != std::u32string::npos && dot < slash)) {
		string_assign(r_return, std::u32string());
		return;
	}
	string_assign(r_return, text.substr(dot + 1));
}

static void builtin_to_lower(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	std::u32string text = string_text(p_base);
	for (char32_t &c : text) {
		c = lower(c);
	}
	string_assign(r_return, text);
}

static void builtin_to_upper(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	std::u32string text = string_text(p_base);
	for (char32_t &c : text) {
		c = upper(c);
	}
	string_assign(r_return, text);
}

static void builtin_length(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<int64_t *>(r_return) = int64_t(string_text(p_base).size());
}

static void builtin_is_empty(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<uint8_t *>(r_return) = string_text(p_base).empty();
}

// compare clamps the length to the text, so a prefix longer than the text simply compares unequal
// and needs no size test. The caller must supply one argument.
static void builtin_begins_with(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	const std::u32string &text = string_text(p_base);
	const std::u32string &prefix = string_text(p_args[0]);
	*reinterpret_cast<uint8_t *>(r_return) = text.compare(0, prefix.size(), prefix) == 0;
}

// The size test guards the unsigned subtraction, which would wrap for a longer suffix and make
// compare throw.
static void builtin_ends_with(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	const std::u32string &text = string_text(p_base);
	const std::u32string &suffix = string_text(p_args[0]);
	*reinterpret_cast<uint8_t *>(r_return) = text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const std::vector<BuiltinMethodEntry> &string_builtins() {
	static const std::vector<BuiltinMethodEntry> entries = {
		{ "get_extension", 3942272618u, &builtin_get_extension },
		{ "to_lower", 3942272618u, &builtin_to_lower },
		{ "to_upper", 3942272618u, &builtin_to_upper },
		{ "length", 3173160232u, &builtin_length },
		{ "is_empty", 3918633141u, &builtin_is_empty },
		{ "begins_with", 2566493496u, &builtin_begins_with },
		{ "ends_with", 2566493496u, &builtin_ends_with },
	};
	return entries;
}

// Relies on intern_name giving null for empty text, and for no other.
static void builtin_name_is_empty(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	*reinterpret_cast<uint8_t *>(r_return) = reinterpret_cast<const StringNameStorage *>(p_base)->data == nullptr;
}

static void builtin_name_length(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	const NameData *d = reinterpret_cast<const StringNameStorage *>(p_base)->data;
	*reinterpret_cast<int64_t *>(r_return) = d ? int64_t(d->text.size()) : 0;
}

const std::vector<BuiltinMethodEntry> &string_name_builtins() {
	static const std::vector<BuiltinMethodEntry> entries = {
		{ "is_empty", 3918633141u, &builtin_name_is_empty },
		{ "length", 3173160232u, &builtin_name_length },
	};
	return entries;
}

} // namespace internal
} // namespace corvane_host
