// Models the engine's Variant (24 bytes: type tag and payload; a RefCounted inside is referenced), its conversions
// and stringify: core/variant/variant.cpp, variant_internal.h, core/extension/gdextension_interface.cpp.
#include "internal.h"

#include <cstdlib>

namespace corvane_host {
namespace internal {

// Implements the tagged Variant: its lifetime, its text form and its conversions to and from plain
// types. A type tag decides which payload is live, and the functions switch on it, handing
// strings, arrays and dictionaries to their own construct, copy and destroy functions. Objects are
// special, as a reference is counted only for those marked ref_counted. An extension asks a getter
// for a converter and receives a template instance that forwards to construct_from_variant or
// construct_variant_from. Variants and values are built in raw memory, and whoever receives them
// must destroy them; a new type has to be added to each of these switches.
static VariantStorage &var(void *p) {
	return *reinterpret_cast<VariantStorage *>(p);
}
static const VariantStorage &var(const void *p) {
	return *reinterpret_cast<const VariantStorage *>(p);
}

void variant_new_nil(void *r_dest) {
	new (r_dest) VariantStorage();
}

// The type is set to OBJECT in all cases. With a null object, or when the reference cannot be
// taken, the function ends before obj and id are stored, so no uncounted pointer is kept.
void variant_from_object(void *r_dest, HostObject *p_object) {
	VariantStorage *v = new (r_dest) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_OBJECT;
	if (p_object) {
		if (p_object->ref_counted && !ref_init_ref(p_object)) {
			return;
		}
		v->o.obj = p_object;
		// The id is kept beside the pointer so that variant_stringify can later ask whether the
		// object still exists.
		v->o.id = p_object->instance_id;
	}
}

HostObject *variant_object(const void *p_self) {
	const VariantStorage &v = var(p_self);
	return v.type == GDEXTENSION_VARIANT_TYPE_OBJECT ? v.o.obj : nullptr;
}

// r_dest must be raw memory: what it held before is overwritten without being released. Payloads
// with their own storage go through their copy function, which works on the memory inside the new
// Variant.
void variant_new_copy(void *r_dest, const void *p_src) {
	const VariantStorage &src = var(p_src);
	switch (src.type) {
		case GDEXTENSION_VARIANT_TYPE_STRING: {
			VariantStorage *v = new (r_dest) VariantStorage();
			v->type = src.type;
			string_copy_construct(v->mem, src.mem);
		} break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY: {
			VariantStorage *v = new (r_dest) VariantStorage();
			v->type = src.type;
			byte_array_copy_construct(v->mem, src.mem);
		} break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY: {
			VariantStorage *v = new (r_dest) VariantStorage();
			v->type = src.type;
			string_array_copy_construct(v->mem, src.mem);
		} break;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY: {
			VariantStorage *v = new (r_dest) VariantStorage();
			v->type = src.type;
			dictionary_copy_construct(v->mem, src.mem);
		} break;
		case GDEXTENSION_VARIANT_TYPE_ARRAY: {
			VariantStorage *v = new (r_dest) VariantStorage();
			v->type = src.type;
			array_copy_construct(v->mem, src.mem);
		} break;
		case GDEXTENSION_VARIANT_TYPE_OBJECT: {
			// A copy of an object Variant references again (its id says it is a RefCounted).
			VariantStorage *v = new (r_dest) VariantStorage();
			v->type = src.type;
			// The new reference is taken before the pointer is stored. If that fails, the copy
			// stays an OBJECT without an object, and destroying it releases nothing.
			if (src.o.obj && src.o.obj->ref_counted && !ref_reference(src.o.obj)) {
				break;
			}
			v->o = src.o;
		} break;
		default:
			// Numbers, bools, nil and StringNames are copied whole. A StringName needs no count,
			// because its interned data stays in the name table.
			new (r_dest) VariantStorage(src);
			break;
	}
}

// Undoes what the construct and copy functions took. The types without a case, StringName among
// them, own nothing that needs releasing.
void variant_destroy(void *p_self) {
	VariantStorage &v = var(p_self);
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			string_destroy(v.mem);
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			byte_array_destroy(v.mem);
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			string_array_destroy(v.mem);
			break;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			dictionary_destroy(v.mem);
			break;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			array_destroy(v.mem);
			break;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			// A plain object belongs to someone else and is left alone; only a counted one gives
			// back the reference this Variant took.
			if (v.o.obj && v.o.obj->ref_counted) {
				ref_release(v.o.obj);
			}
			break;
		default:
			break;
	}
	// Resetting to nil makes a second destroy harmless and leaves storage that a new Variant may
	// be built in.
	v.type = GDEXTENSION_VARIANT_TYPE_NIL;
	v.o.obj = nullptr;
	v.o.id = 0;
}

GDExtensionVariantType variant_type(const void *p_self) {
	return GDExtensionVariantType(var(p_self).type);
}

std::string variant_type_name(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_NIL:
			return "Nil";
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return "bool";
		case GDEXTENSION_VARIANT_TYPE_INT:
			return "int";
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return "float";
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return "String";
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return "StringName";
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return "Object";
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return "PackedByteArray";
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return "PackedStringArray";
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return "Dictionary";
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return "Array";
		default:
			return "type " + itos(p_type);
	}
}

// String::c_escape().quote(), enough for stringify_variant_clean.
static std::string quoted(const std::string &p_text) {
	std::string out = "\"";
	for (char c : p_text) {
		switch (c) {
			case '\\':
				out += "\\\\";
				break;
			case '"':
				out += "\\\"";
				break;
			case '\n':
				out += "\\n";
				break;
			case '\t':
				out += "\\t";
				break;
			default:
				out.push_back(c);
		}
	}
	return out + "\"";
}

// A string at the top level is returned bare, while one inside a container is quoted, so the
// string a prints as a but an array holding it prints as ["a"]. Nested containers recurse through
// Value::stringify.
std::string variant_stringify(const void *p_self) {
	const VariantStorage &v = var(p_self);
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_NIL:
			return "<null>";
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return v.b ? "true" : "false";
		case GDEXTENSION_VARIANT_TYPE_INT:
			return itos(v.i);
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return num_real(v.f);
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return string_utf8(v.mem);
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return string_name_utf8(v.mem);
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			if (!v.o.obj) {
				return "<Object#null>";
			}
			// A Variant does not keep a plain object alive, so its saved id is looked up and a
			// miss is reported as freed. A counted object skips the lookup, since the Variant's
			// own reference holds it.
			if (!v.o.obj->ref_counted && !object_from_id(v.o.id)) {
				return "<Freed Object>";
			}
			return object_to_string(v.o.obj);
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY: {
			std::string s = "[";
			const std::vector<uint8_t> bytes = byte_array_bytes(v.mem);
			for (size_t i = 0; i < bytes.size(); i++) {
				// The separator precedes every element but the first, so the bytes 1 and 2 give
				// "[1, 2]" and an empty array gives "[]".
				s += (i ? ", " : "") + itos(bytes[i]);
			}
			return s + "]";
		}
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY: {
			std::string s = "[";
			const std::vector<std::string> strings = string_array_strings(v.mem);
			for (size_t i = 0; i < strings.size(); i++) {
				s += (i ? ", " : "") + quoted(strings[i]);
			}
			return s + "]";
		}
		// stringify_variant_clean quotes the strings inside containers.
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY: {
			std::string s = "{ ";
			bool first = true;
			for (const std::pair<Value, Value> &entry : dictionary_entries(v.mem)) {
				const Value &key = entry.first;
				const Value &value = entry.second;
				// Only STRING keys and values are quoted; a StringName stays bare. The key "a"
				// with the value 1 gives { "a": 1 }. An empty dictionary keeps both inner spaces,
				// one from each brace.
				s += std::string(first ? "" : ", ") + (key.type() == Value::Type::STRING ? quoted(key.stringify()) : key.stringify()) + ": " + (value.type() == Value::Type::STRING ? quoted(value.stringify()) : value.stringify());
				first = false;
			}
			return s + " }";
		}
		case GDEXTENSION_VARIANT_TYPE_ARRAY: {
			std::string s = "[";
			bool first = true;
			for (const Value &item : array_items(v.mem)) {
				s += std::string(first ? "" : ", ") + (item.type() == Value::Type::STRING ? quoted(item.stringify()) : item.stringify());
				first = false;
			}
			return s + "]";
		}
		default:
			// A type without a case prints its number, for example "<type 5>".
			return "<" + variant_type_name(GDExtensionVariantType(v.type)) + ">";
	}
}

// ---- Variant conversions (Variant::operator T) ----

static bool to_bool(const VariantStorage &v) {
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return v.b != 0;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return v.i != 0;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return v.f != 0.0;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return !string_text(v.mem).empty();
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			// Empty names are stored as null, so the pointer alone answers the question.
			return reinterpret_cast<const StringNameStorage *>(v.mem)->data != nullptr;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return v.o.obj != nullptr;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return !byte_array_bytes(v.mem).empty();
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return !string_array_strings(v.mem).empty();
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return !dictionary_entries(v.mem).empty();
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return !array_items(v.mem).empty();
		default:
			return false;
	}
}

// Floats lose their fraction towards zero: -2.7 gives -2. Strings are read as decimal up to the
// first character that does not fit, so "12abc" gives 12 and "abc" gives 0, and strtoll clamps
// values out of range. A StringName is not parsed and gives 0.
static int64_t to_int(const VariantStorage &v) {
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return v.b ? 1 : 0;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return v.i;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return int64_t(v.f);
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return std::strtoll(string_utf8(v.mem).c_str(), nullptr, 10);
		default:
			return 0;
	}
}

// Strings go through strtod, which also reads exponents and stops at the first unfit character:
// "1e3x" gives 1000. As in to_int, types without a case give zero.
static double to_float(const VariantStorage &v) {
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return v.b ? 1.0 : 0.0;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return double(v.i);
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return v.f;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return std::strtod(string_utf8(v.mem).c_str(), nullptr);
		default:
			return 0.0;
	}
}

// Constructs a T into uninitialised memory from a Variant (VariantTypeConstructor<T>::type_from_variant).
void construct_from_variant(GDExtensionVariantType p_type, void *r_value, const VariantStorage &v) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			*reinterpret_cast<uint8_t *>(r_value) = to_bool(v);
			break;
		case GDEXTENSION_VARIANT_TYPE_INT:
			*reinterpret_cast<int64_t *>(r_value) = to_int(v);
			break;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			*reinterpret_cast<double *>(r_value) = to_float(v);
			break;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			if (v.type == GDEXTENSION_VARIANT_TYPE_STRING) {
				// Shares the existing block instead of going through UTF-8 and back.
				string_copy_construct(r_value, v.mem);
			} else {
				// Other types take their printed form, so the integer 5 becomes "5" and nil
				// becomes "<null>".
				string_construct_utf8(r_value, variant_stringify(&v));
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			if (v.type == GDEXTENSION_VARIANT_TYPE_STRING_NAME) {
				new (r_value) StringNameStorage(*reinterpret_cast<const StringNameStorage *>(v.mem));
			} else if (v.type == GDEXTENSION_VARIANT_TYPE_STRING) {
				// The text may be new to the name table, so it is interned here; the branch above
				// can copy the pointer as it is.
				new (r_value) StringNameStorage{ intern_name(string_text(v.mem)) };
			} else {
				new (r_value) StringNameStorage();
			}
			break;
		// Writes the bare pointer and takes no reference, so the object must be kept alive by the
		// Variant or another holder while the pointer is in use.
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			*reinterpret_cast<HostObject **>(r_value) = v.type == GDEXTENSION_VARIANT_TYPE_OBJECT ? v.o.obj : nullptr;
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			if (v.type == GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY) {
				byte_array_copy_construct(r_value, v.mem);
			} else {
				// A mismatch builds an empty array instead of leaving raw memory, because the
				// caller will later destroy what it finds there. The other containers below follow
				// the same rule.
				byte_array_construct(r_value, {});
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			if (v.type == GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY) {
				string_array_copy_construct(r_value, v.mem);
			} else {
				string_array_construct(r_value, {});
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			if (v.type == GDEXTENSION_VARIANT_TYPE_DICTIONARY) {
				dictionary_copy_construct(r_value, v.mem);
			} else {
				dictionary_construct(r_value, {});
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			if (v.type == GDEXTENSION_VARIANT_TYPE_ARRAY) {
				array_copy_construct(r_value, v.mem);
			} else {
				array_construct(r_value, {});
			}
			break;
		// For types that are not modelled nothing is written, so r_value stays uninitialised.
		default:
			break;
	}
}

// Constructs a Variant into uninitialised memory from a T (VariantTypeConstructor<T>::variant_from_type).
void construct_variant_from(GDExtensionVariantType p_type, void *r_variant, const void *p_value) {
	// Objects leave early, because variant_from_object builds the whole Variant itself and takes
	// the reference. The value is a pointer to an object pointer, hence the extra dereference.
	if (p_type == GDEXTENSION_VARIANT_TYPE_OBJECT) {
		variant_from_object(r_variant, *reinterpret_cast<HostObject *const *>(p_value));
		return;
	}
	VariantStorage *v = new (r_variant) VariantStorage();
	v->type = p_type;
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			// A bool arrives as one byte, and any byte other than zero counts as true.
			v->b = *reinterpret_cast<const uint8_t *>(p_value) != 0;
			break;
		case GDEXTENSION_VARIANT_TYPE_INT:
			v->i = *reinterpret_cast<const int64_t *>(p_value);
			break;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			v->f = *reinterpret_cast<const double *>(p_value);
			break;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			string_copy_construct(v->mem, p_value);
			break;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			new (v->mem) StringNameStorage(*reinterpret_cast<const StringNameStorage *>(p_value));
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			byte_array_copy_construct(v->mem, p_value);
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			string_array_copy_construct(v->mem, p_value);
			break;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			dictionary_copy_construct(v->mem, p_value);
			break;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			array_copy_construct(v->mem, p_value);
			break;
		default:
			// The tag was set before the switch, so it is taken back here; otherwise the Variant
			// would claim a payload that was not constructed.
			v->type = GDEXTENSION_VARIANT_TYPE_NIL;
			break;
	}
}

static bool modelled(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
		case GDEXTENSION_VARIANT_TYPE_INT:
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
		case GDEXTENSION_VARIANT_TYPE_STRING:
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return true;
		default:
			return false;
	}
}

// Stricter than the conversions above. INT to FLOAT is allowed, but STRING to INT is refused
// although to_int would parse it, and INT to STRING is refused although it could be printed.
// Containers convert only to their own type or to NIL.
bool can_convert_strict(GDExtensionVariantType p_from, GDExtensionVariantType p_to) {
	// A target of NIL accepts every source type.
	if (p_from == p_to || p_to == GDEXTENSION_VARIANT_TYPE_NIL) {
		return true;
	}
	// Nil as a source fits only an object, where it becomes a null pointer.
	if (p_from == GDEXTENSION_VARIANT_TYPE_NIL) {
		return p_to == GDEXTENSION_VARIANT_TYPE_OBJECT;
	}
	switch (p_to) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return p_from == GDEXTENSION_VARIANT_TYPE_INT || p_from == GDEXTENSION_VARIANT_TYPE_FLOAT;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return p_from == GDEXTENSION_VARIANT_TYPE_BOOL || p_from == GDEXTENSION_VARIANT_TYPE_FLOAT;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return p_from == GDEXTENSION_VARIANT_TYPE_BOOL || p_from == GDEXTENSION_VARIANT_TYPE_INT;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return p_from == GDEXTENSION_VARIANT_TYPE_STRING_NAME;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return p_from == GDEXTENSION_VARIANT_TYPE_STRING;
		default:
			return false;
	}
}

// ---- Interface functions ----

static GDExtensionBool gde_variant_can_convert_strict(GDExtensionVariantType p_from, GDExtensionVariantType p_to) {
	return can_convert_strict(p_from, p_to);
}

// This and the next wrappers give the internal functions the exact parameter types of the
// extension interface, so that their addresses can go into the table.
static void gde_variant_new_copy(GDExtensionUninitializedVariantPtr r_dest, GDExtensionConstVariantPtr p_src) {
	variant_new_copy(r_dest, p_src);
}
static void gde_variant_new_nil(GDExtensionUninitializedVariantPtr r_dest) {
	variant_new_nil(r_dest);
}
static void gde_variant_destroy(GDExtensionVariantPtr p_self) {
	variant_destroy(p_self);
}
static GDExtensionVariantType gde_variant_get_type(GDExtensionConstVariantPtr p_self) {
	return variant_type(p_self);
}

// The interface expects a plain function pointer without a type argument, so the type is fixed at
// compile time and each Variant type gets its own instance.
template <GDExtensionVariantType T>
static void from_type(GDExtensionUninitializedVariantPtr r_variant, GDExtensionTypePtr p_value) {
	construct_variant_from(T, r_variant, p_value);
}
template <GDExtensionVariantType T>
static void to_type(GDExtensionUninitializedTypePtr r_value, GDExtensionVariantPtr p_variant) {
	// The source Variant is only read, and it remains the caller's to destroy.
	construct_from_variant(T, r_value, var(p_variant));
}

// The switch turns a run-time type into the matching template instance. Callers must be ready for
// null, which comes with a recorded engine error.
static GDExtensionVariantFromTypeConstructorFunc gde_get_variant_from_type_constructor(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return &from_type<GDEXTENSION_VARIANT_TYPE_BOOL>;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return &from_type<GDEXTENSION_VARIANT_TYPE_INT>;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return &from_type<GDEXTENSION_VARIANT_TYPE_FLOAT>;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return &from_type<GDEXTENSION_VARIANT_TYPE_STRING>;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return &from_type<GDEXTENSION_VARIANT_TYPE_STRING_NAME>;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return &from_type<GDEXTENSION_VARIANT_TYPE_OBJECT>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return &from_type<GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return &from_type<GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY>;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return &from_type<GDEXTENSION_VARIANT_TYPE_DICTIONARY>;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return &from_type<GDEXTENSION_VARIANT_TYPE_ARRAY>;
		// These two are no convertible types at all and get a different message from real types
		// that merely have no conversion here.
		case GDEXTENSION_VARIANT_TYPE_NIL:
		case GDEXTENSION_VARIANT_TYPE_VARIANT_MAX:
			engine_error("Getting Variant conversion function with invalid type");
			return nullptr;
		default:
			engine_error("stand-in: no Variant conversion modelled for " + variant_type_name(p_type));
			return nullptr;
	}
}

// The opposite direction, with the same list of types. Keep both lists in step with the switches
// in construct_from_variant and construct_variant_from: an instance for a type they lack would
// leave its target unwritten or nil.
static GDExtensionTypeFromVariantConstructorFunc gde_get_variant_to_type_constructor(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return &to_type<GDEXTENSION_VARIANT_TYPE_BOOL>;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return &to_type<GDEXTENSION_VARIANT_TYPE_INT>;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return &to_type<GDEXTENSION_VARIANT_TYPE_FLOAT>;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return &to_type<GDEXTENSION_VARIANT_TYPE_STRING>;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return &to_type<GDEXTENSION_VARIANT_TYPE_STRING_NAME>;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return &to_type<GDEXTENSION_VARIANT_TYPE_OBJECT>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return &to_type<GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return &to_type<GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY>;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return &to_type<GDEXTENSION_VARIANT_TYPE_DICTIONARY>;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return &to_type<GDEXTENSION_VARIANT_TYPE_ARRAY>;
		case GDEXTENSION_VARIANT_TYPE_NIL:
		case GDEXTENSION_VARIANT_TYPE_VARIANT_MAX:
			engine_error("Getting Variant conversion function with invalid type");
			return nullptr;
		default:
			engine_error("stand-in: no Variant conversion modelled for " + variant_type_name(p_type));
			return nullptr;
	}
}

void register_variant_interface(InterfaceTable &r_table) {
	add_function(r_table, "variant_new_copy", &gde_variant_new_copy);
	add_function(r_table, "variant_new_nil", &gde_variant_new_nil);
	add_function(r_table, "variant_destroy", &gde_variant_destroy);
	add_function(r_table, "variant_get_type", &gde_variant_get_type);
	add_function(r_table, "variant_can_convert_strict", &gde_variant_can_convert_strict);
	add_function(r_table, "get_variant_from_type_constructor", &gde_get_variant_from_type_constructor);
	add_function(r_table, "get_variant_to_type_constructor", &gde_get_variant_to_type_constructor);
}

} // namespace internal
} // namespace corvane_host
