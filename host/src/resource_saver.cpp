// Models the engine's ResourceSaver singleton (save picks the saver by the path's extension) and the binary resource
// format's saver and loader: what ResourceFormatSaverBinary stores of a resource, its class and every property with
// storage usage, and ResourceFormatLoaderBinary setting them on a new instance: core/io/resource_saver.cpp,
// core/io/resource_format_binary.cpp. The bytes are the stand-in's own; only what they hold is the engine's.
#include "internal.h"

#include <cctype>
#include <cstring>

namespace corvane_host {
namespace internal {

static constexpr int64_t OK = 0;
static constexpr int64_t ERR_FILE_UNRECOGNIZED = 15;
static constexpr int64_t ERR_FILE_CORRUPT = 16;
static constexpr int64_t ERR_CANT_OPEN = 19;
static constexpr int64_t ERR_INVALID_PARAMETER = 31;
static constexpr uint32_t PROPERTY_USAGE_STORAGE = 2;

// The array has five bytes with its terminating zero, but only the first four go into a file, at
// its start and again at its end.
static const char MAGIC[] = "RSRC";

// Writes the low byte first whatever the host's byte order: 258 becomes 02 01 followed by six zero
// bytes. Reader::u64 is the inverse.
static void put_u64(std::vector<uint8_t> &r_out, uint64_t p_value) {
	for (int i = 0; i < 8; i++) {
		r_out.push_back(uint8_t(p_value >> (8 * i)));
	}
}

// Stores the length in bytes and then the text without a terminator, so embedded zeros survive.
// "abc" takes 8 + 3 = 11 bytes.
static void put_text(std::vector<uint8_t> &r_out, const std::string &p_text) {
	put_u64(r_out, p_text.size());
	r_out.insert(r_out.end(), p_text.begin(), p_text.end());
}

// Writes one type byte and then a payload whose layout depends on it, recursing for containers. On
// false r_out already holds part of the value, so the caller has to discard the buffer.
static bool put_value(std::vector<uint8_t> &r_out, const Value &p_value) {
	// The tag is the numeric value of Value::Type. Renumbering that enum would make files already
	// saved unreadable.
	r_out.push_back(uint8_t(p_value.type()));
	switch (p_value.type()) {
		case Value::Type::NIL:
			return true;
		case Value::Type::BOOL:
			r_out.push_back(p_value.as_bool() ? 1 : 0);
			return true;
		case Value::Type::INT:
			put_u64(r_out, uint64_t(p_value.as_int()));
			return true;
		case Value::Type::FLOAT: {
			const double f = p_value.as_float();
			uint64_t bits;
			// Copies the bit pattern rather than converting the number, so negative zero and NaN
			// come back as they were.
			std::memcpy(&bits, &f, sizeof(bits));
			put_u64(r_out, bits);
			return true;
		}
		case Value::Type::STRING:
		case Value::Type::STRING_NAME:
			put_text(r_out, p_value.as_string());
			return true;
		case Value::Type::PACKED_BYTE_ARRAY: {
			const std::vector<uint8_t> bytes = p_value.as_bytes();
			put_u64(r_out, bytes.size());
			r_out.insert(r_out.end(), bytes.begin(), bytes.end());
			return true;
		}
		case Value::Type::PACKED_STRING_ARRAY: {
			const std::vector<std::string> strings = p_value.as_strings();
			put_u64(r_out, strings.size());
			for (const std::string &s : strings) {
				put_text(r_out, s);
			}
			return true;
		}
		case Value::Type::DICTIONARY: {
			const auto entries = p_value.as_dictionary();
			put_u64(r_out, entries.size());
			for (const auto &entry : entries) {
				// Key and value alternate, and Reader::value depends on that order. One entry that
				// cannot be stored fails the whole dictionary.
				if (!put_value(r_out, entry.first) || !put_value(r_out, entry.second)) {
					return false;
				}
			}
			return true;
		}
		case Value::Type::ARRAY: {
			const std::vector<Value> items = p_value.as_array();
			put_u64(r_out, items.size());
			for (const Value &item : items) {
				if (!put_value(r_out, item)) {
					return false;
				}
			}
			return true;
		}
		default:
			engine_error("stand-in: the binary saver does not model storing " + p_value.stringify());
			return false;
	}
}

// Reads what put_u64, put_text and put_value wrote. It keeps only a reference to the buffer, which
// must outlive it. Once set, failed is never cleared, so a caller can do several reads and test it
// afterwards. Values returned after a failure are placeholders.
struct Reader {
	const std::vector<uint8_t> &bytes;
	size_t pos = 0;
	bool failed = false;

	uint64_t u64() {
		// Needs all eight bytes and otherwise fails without moving pos.
		if (pos + 8 > bytes.size()) {
			failed = true;
			return 0;
		}
		uint64_t v = 0;
		for (int i = 0; i < 8; i++) {
			v |= uint64_t(bytes[pos++]) << (8 * i);
		}
		return v;
	}
	std::string text() {
		const uint64_t n = u64();
		if (failed || pos + n > bytes.size()) {
			failed = true;
			return std::string();
		}
		std::string s(bytes.begin() + int64_t(pos), bytes.begin() + int64_t(pos + n));
		pos += n;
		return s;
	}
	// Has to mirror put_value case by case: a type added to one needs the same layout in the
	// other.
	Value value() {
		if (pos >= bytes.size()) {
			failed = true;
			return Value();
		}
		const Value::Type type = Value::Type(bytes[pos++]);
		switch (type) {
			case Value::Type::NIL:
				return Value();
			case Value::Type::BOOL:
				return Value(pos < bytes.size() && bytes[pos++] != 0);
			case Value::Type::INT:
				return Value(int64_t(u64()));
			case Value::Type::FLOAT: {
				const uint64_t bits = u64();
				double f;
				std::memcpy(&f, &bits, sizeof(f));
				return Value(f);
			}
			case Value::Type::STRING:
				return Value(text());
			case Value::Type::STRING_NAME:
				return Value::string_name(text());
			case Value::Type::PACKED_BYTE_ARRAY: {
				// A byte array has the same layout as text, a count and then raw bytes, so text()
				// can read it.
				const std::string s = text();
				return Value(std::vector<uint8_t>(s.begin(), s.end()));
			}
			case Value::Type::PACKED_STRING_ARRAY: {
				std::vector<std::string> strings(u64());
				for (std::string &s : strings) {
					s = text();
				}
				return Value(strings);
			}
			case Value::Type::DICTIONARY: {
				std::vector<std::pair<Value, Value>> entries;
				// Stops at the first failed read, so a count larger than the remaining data does
				// not keep the loop running.
				for (uint64_t n = u64(); n > 0 && !failed; n--) {
					Value key = value();
					entries.push_back({ key, value() });
				}
				return Value::dictionary(entries);
			}
			case Value::Type::ARRAY: {
				std::vector<Value> items;
				for (uint64_t n = u64(); n > 0 && !failed; n--) {
					items.push_back(value());
				}
				return Value::array(items);
			}
			default:
				// The length of an unknown type's payload is not known, so nothing after it could
				// be located.
				failed = true;
				return Value();
		}
	}
};

// The properties the binary saver stores: those with storage usage, the class's own after its parents'.
static std::vector<std::string> stored_properties(const ClassInfo *p_class) {
	std::vector<const ClassInfo *> chain;
	for (const ClassInfo *c = p_class; c; c = c->parent) {
		// Inserting at the front turns the walk from class to root around. For C derived from B
		// derived from A, the chain is A, B, C.
		chain.insert(chain.begin(), c);
	}
	std::vector<std::string> names;
	for (const ClassInfo *c : chain) {
		for (const PropertyBinding &p : c->properties) {
			// Tests one bit, so other usage flags don't matter: 6 & 2 is 2 and the property is
			// stored, 4 & 2 is 0 and it is not.
			if (p.record.usage & PROPERTY_USAGE_STORAGE) {
				names.push_back(p.record.name);
			}
		}
	}
	return names;
}

static std::string lower_extension(const std::string &p_path) {
	const size_t slash = p_path.find_last_of('/');
	const size_t dot = p_path.find_last_of('.');
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
		return std::string();
	}
	std::string ext = p_path.substr(dot + 1);
	for (char &c : ext) {
		c = char(std::tolower(uint8_t(c)));
	}
	return ext;
}

// ResourceFormatSaverBinary::save.
static int64_t save_binary(HostObject *p_resource, const std::string &p_path) {
	const Object resource(p_resource);
	std::vector<uint8_t> out(MAGIC, MAGIC + 4);
	put_text(out, resource.get_class());
	const std::vector<std::string> names = stored_properties(p_resource->get_class_info());
	put_u64(out, names.size());
	for (const std::string &name : names) {
		put_text(out, name);
		if (!put_value(out, resource.get(name))) {
			return ERR_INVALID_PARAMETER;
		}
	}
	// The closing marker lets load_binary reject a file whose end was cut off.
	out.insert(out.end(), MAGIC, MAGIC + 4);
	if (!write_bytes(p_path, out)) {
		engine_error("Cannot create file '" + p_path + "'.");
		return ERR_CANT_OPEN;
	}
	return OK;
}

// ResourceSaver::save: the first saver that takes the resource and the path's extension. The binary saver takes
// an extension class under "res" only (Resource::get_base_extension); the text saver ("tres") is not modelled.
static int64_t save(HostObject *p_resource, const std::string &p_path) {
	if (!p_resource || !p_resource->is_class("Resource")) {
		engine_error("Can't save empty resource to path '" + p_path + "'.");
		return ERR_INVALID_PARAMETER;
	}
	if (p_path.empty()) {
		engine_error("Can't save resource to empty path. Provide non-empty path or a Resource with non-empty resource_path.");
		return ERR_INVALID_PARAMETER;
	}
	const std::string extension = lower_extension(p_path);
	if (extension == "tres") {
		engine_error("stand-in: the text resource saver is not modelled");
		return ERR_FILE_UNRECOGNIZED;
	}
	// Other extensions, an empty one included, fail with the code alone and no engine_error.
	if (extension != "res") {
		return ERR_FILE_UNRECOGNIZED;
	}
	return save_binary(p_resource, p_path);
}

// ResourceFormatLoaderBinary::load: the class instantiated, its stored properties set in file order.
static Value load_binary(const std::string &p_path) {
	std::vector<uint8_t> bytes;
	if (!read_bytes(p_path, bytes)) {
		engine_error("Cannot open file '" + p_path + "'.");
		return Value(int64_t(ERR_CANT_OPEN));
	}
	// The minimum of 8 is two markers of 4 bytes. Without it a file holding just the four marker
	// bytes would match as both start and end.
	if (bytes.size() < 8 || std::memcmp(bytes.data(), MAGIC, 4) != 0 || std::memcmp(bytes.data() + bytes.size() - 4, MAGIC, 4) != 0) {
		engine_error("Unrecognized binary resource file: '" + p_path + "'.");
		return Value(int64_t(ERR_FILE_UNRECOGNIZED));
	}
	// Starts at 4, just past the opening marker.
	Reader reader{ bytes, 4 };
	const std::string class_name = reader.text();
	Object resource = Object::create(class_name);
	// A class that cannot be created is reported as corrupt too, just like an unreadable name.
	if (reader.failed || !resource) {
		return Value(int64_t(ERR_FILE_CORRUPT));
	}
	for (uint64_t n = reader.u64(); n > 0 && !reader.failed; n--) {
		const std::string name = reader.text();
		const Value value = reader.value();
		// Keeps a placeholder from being set as a property. Properties set earlier don't matter
		// then, as the half-filled object is dropped with the error below.
		if (!reader.failed) {
			resource.set(name, value);
		}
	}
	if (reader.failed) {
		return Value(int64_t(ERR_FILE_CORRUPT));
	}
	return Value(resource);
}

static HostObject *saver_object = nullptr;

HostObject *resource_saver_singleton() {
	return saver_object;
}

void declare_resource_saver_classes() {
	ClassInfo &saver = declare_engine_class("ResourceSaver", "Object", nullptr);
	declare_engine_method(saver, "save", 2983274697u, { 2303056517u }, GDEXTENSION_VARIANT_TYPE_INT,
			{ { "resource", GDEXTENSION_VARIANT_TYPE_OBJECT }, { "path", GDEXTENSION_VARIANT_TYPE_STRING }, { "flags", GDEXTENSION_VARIANT_TYPE_INT } },
			GDEXTENSION_METHOD_FLAGS_DEFAULT,
			[](HostObject *, const void *const *p_args, void *r_ret) {
				// Turns a missing argument slot into null, which save reports as an empty
				// resource. The flags argument is not read.
				HostObject *resource = p_args[0] ? *reinterpret_cast<HostObject *const *>(p_args[0]) : nullptr;
				*reinterpret_cast<int64_t *>(r_ret) = save(resource, string_utf8(p_args[1]));
			});
	// Having ResourceFormatLoader as its parent lets the binary loader pass the class check in
	// add_loader and use the default virtuals declared there.
	declare_engine_class("ResourceFormatLoaderBinary", "ResourceFormatLoader", nullptr);
}

// Has to run after resource_loader_setup, because add_engine_loader locks the ResourceLoader
// singleton's mutex. The binary loader thereby comes after the text loader in the list.
void resource_saver_setup() {
	saver_object = new HostObject(find_class_info("ResourceSaver"));
	mark_persistent(saver_object);
	EngineFormatLoader *binary = new EngineFormatLoader(find_class_info("ResourceFormatLoaderBinary"));
	binary->extensions = { "res" };
	// Accepts every type hint, so the .res extension alone decides whether this loader takes a
	// path.
	binary->handles_type = [](const std::string &) { return true; };
	// Original path and cache mode are dropped: load_binary always reads the file, and caching is
	// left to run_load.
	binary->load = [](const std::string &p_path, const std::string &, int64_t) { return load_binary(p_path); };
	add_engine_loader(binary);
}

} // namespace internal
} // namespace corvane_host
