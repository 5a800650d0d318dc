// Models the engine's Variant (24 bytes: type tag and payload; a RefCounted inside is referenced),
// its conversions and stringify, and the ptr constructor/destructor/builtin tables: core/variant/variant.cpp, variant_internal.h, variant_call.cpp.
#include "internal.h"

#include "corvane_host/output.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

namespace corvane_host {
namespace internal {

// Views raw memory as a VariantStorage without checking anything, so p must already hold a
// constructed Variant. Functions that fill an r_dest use placement new instead, because that
// memory is still uninitialised.
static VariantStorage &var(void *p) {
	return *reinterpret_cast<VariantStorage *>(p);
}
static const VariantStorage &var(const void *p) {
	return *reinterpret_cast<const VariantStorage *>(p);
}

// The destination counts as raw memory, so nothing is destroyed first. Calling this over a live
// String or Object Variant would drop its payload without releasing it; such a Variant has to go
// through variant_destroy before.
void variant_new_nil(void *r_dest) {
	new (r_dest) VariantStorage();
}

// Builds an Object Variant in uninitialised memory and, for a RefCounted, takes a reference that
// variant_destroy later gives back. A null p_object still yields type Object with a null pointer,
// which is not the same as Nil: it stringifies as "<Object#null>" and not as "<null>".
void variant_from_object(void *r_dest, HostObject *p_object) {
	VariantStorage *v = new (r_dest) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_OBJECT;
	if (p_object) {
		// When no reference can be taken, the pointer must not be stored, because variant_destroy
		// would then release a reference this Variant never had. The result is an Object Variant
		// that holds null.
		if (p_object->ref_counted && !ref_init_ref(p_object)) {
			return;
		}
		v->o.obj = p_object;
		// The id is kept beside the pointer so that variant_stringify can ask object_from_id
		// whether an object without a reference count still exists.
		v->o.id = p_object->instance_id;
	}
}

// Returns the stored pointer without taking a reference. Null means either a Variant of another
// type or an Object Variant that holds null.
HostObject *variant_object(const void *p_self) {
	const VariantStorage &v = var(p_self);
	return v.type == GDEXTENSION_VARIANT_TYPE_OBJECT ? v.o.obj : nullptr;
}

// Copies p_src into uninitialised memory. Types whose payload lives in mem go through their own
// copy constructor, so that the copy and the source can each be passed to variant_destroy; a byte
// copy would have the same payload released twice.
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
			// As in variant_from_object, a refused reference leaves the copy as an Object Variant
			// with a null pointer and id 0. The pointer and id are copied after the reference is
			// held, so the later ref_release is matched by a successful ref_reference.
			if (src.o.obj && src.o.obj->ref_counted && !ref_reference(src.o.obj)) {
				break;
			}
			v->o = src.o;
		} break;
		default:
			// A plain struct copy is enough for Nil, bool, int and float, and also for StringName,
			// whose payload is a pointer to interned text that variant_destroy does not release. A
			// new type that owns memory needs its own case above and in variant_destroy.
			new (r_dest) VariantStorage(src);
			break;
	}
}

// Releases what the payload owns and leaves a Nil Variant behind. The cases must stay in step with
// variant_new_copy: a type copied by a special constructor there needs its destroy call here.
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
			if (v.o.obj && v.o.obj->ref_counted) {
				ref_release(v.o.obj);
			}
			break;
		default:
			break;
	}
	// Resetting the tag makes a second variant_destroy take the default branch, so it releases
	// nothing twice. It also lets the memory be reused as a valid Nil Variant.
	v.type = GDEXTENSION_VARIANT_TYPE_NIL;
	v.o.obj = nullptr;
	v.o.id = 0;
}

GDExtensionVariantType variant_type(const void *p_self) {
	return GDExtensionVariantType(var(p_self).type);
}

// Gives the script-level name of a type, with bool, int and float in lower case. A type outside
// the list is named by its enum number, so Vector2 comes back as "type 5".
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
	// Walking single bytes is correct for UTF-8 input: the bytes of a multi-byte character all
	// have the high bit set, so none can be mistaken for a quote, backslash, newline or tab, and
	// they pass through unchanged.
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

// Turns a Variant into UTF-8 text. Top-level text comes back bare, while text inside an array or
// dictionary is quoted, so the String a prints as a and an Array holding it prints as ["a"].
// Nested containers work because Value::stringify leads back here.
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
			// A RefCounted is kept alive by the reference this Variant holds, so the id lookup
			// matters for other objects, which the Variant merely points at.
			if (!v.o.obj->ref_counted && !object_from_id(v.o.id)) {
				return "<Freed Object>";
			}
			return object_to_string(v.o.obj);
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY: {
			std::string s = "[";
			const std::vector<uint8_t> bytes = byte_array_bytes(v.mem);
			for (size_t i = 0; i < bytes.size(); i++) {
				// The separator goes before each element except the first, so the bytes 1, 2 and
				// 255 print as "[1, 2, 255]" and an empty array as "[]".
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
			// Entries print in the order dictionary_entries returns them. The pairs "a" to 1 and 2
			// to "b" give { "a": 1, 2: "b" }. Quoting depends on Type::STRING, so a StringName key
			// or value stays unquoted. An empty dictionary prints its braces with two spaces
			// between them, one from each end piece.
			for (const std::pair<Value, Value> &entry : dictionary_entries(v.mem)) {
				const Value &key = entry.first;
				const Value &value = entry.second;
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
			// Types without a case above print their name in angle brackets, so a Vector2 gives
			// "<type 5>".
			return "<" + variant_type_name(GDExtensionVariantType(v.type)) + ">";
	}
}

// ---- Variant conversions (Variant::operator T) ----

static bool to_bool(const VariantStorage &v) {
	// Truth means nonzero for numbers and nonempty for text and containers. The String "0" is
	// therefore true, because its content is not parsed. An Object is true when its pointer is
	// set; whether the object still exists is not looked up here.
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
			// A StringName with a null data pointer is the empty name, the state that a default
			// constructed StringNameStorage and dtor_name both leave.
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

static int64_t to_int(const VariantStorage &v) {
	// Converts without reporting failure: a type that has no int form gives 0, which cannot be
	// told apart from a real 0. Callers that care should ask can_convert_strict first.
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return v.b ? 1 : 0;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return v.i;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			// The cast drops the fraction towards zero, so 2.7 gives 2 and -2.7 gives -2.
			return int64_t(v.f);
		case GDEXTENSION_VARIANT_TYPE_STRING:
			// strtoll reads the longest leading decimal number and ignores the rest: "12abc" gives
			// 12 and "abc" gives 0. Values beyond the 64-bit range are clamped to its limits.
			return std::strtoll(string_utf8(v.mem).c_str(), nullptr, 10);
		default:
			return 0;
	}
}

static double to_float(const VariantStorage &v) {
	// Mirrors to_int, with 0.0 for types that have no number form. Large ints can lose precision,
	// since a double holds whole numbers exactly only up to 2^53.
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
static void construct_from_variant(GDExtensionVariantType p_type, void *r_value, const VariantStorage &v) {
	// r_value gets the raw C layout of p_type: one byte for bool, eight for int and float, a bare
	// pointer for Object, and the engine-side struct for the rest. Nothing is destroyed first, so
	// a live value there has to be destroyed by the caller, as slot_from_variant does. The source
	// v is left unchanged.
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
				string_copy_construct(r_value, v.mem);
			} else {
				// Any other type becomes its printed text, so int 5 gives "5" and Nil gives
				// "<null>". A String is kept out of this path and copied directly, which avoids a
				// round trip through UTF-8.
				string_construct_utf8(r_value, variant_stringify(&v));
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			if (v.type == GDEXTENSION_VARIANT_TYPE_STRING_NAME) {
				new (r_value) StringNameStorage(*reinterpret_cast<const StringNameStorage *>(v.mem));
			} else if (v.type == GDEXTENSION_VARIANT_TYPE_STRING) {
				// The text must be interned here, because a StringNameStorage holds only a pointer
				// into the name table and not the characters. Types other than the two text types
				// give the empty name.
				new (r_value) StringNameStorage{ intern_name(string_text(v.mem)) };
			} else {
				new (r_value) StringNameStorage();
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			*reinterpret_cast<HostObject **>(r_value) = v.type == GDEXTENSION_VARIANT_TYPE_OBJECT ? v.o.obj : nullptr;
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			// A container is copied only from a Variant of exactly the same type. Any other source
			// gives an empty container and no error; the three cases below follow the same rule.
			if (v.type == GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY) {
				byte_array_copy_construct(r_value, v.mem);
			} else {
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
		// Nothing is written for a type without a case, so r_value stays as the caller left it.
		default:
			break;
	}
}

// Constructs a Variant into uninitialised memory from a T (VariantTypeConstructor<T>::variant_from_type).
static void construct_variant_from(GDExtensionVariantType p_type, void *r_variant, const void *p_value) {
	// Object is split off before the shared placement new, since variant_from_object constructs
	// the whole Variant itself and may have to leave the pointer null. p_value is the address of
	// an object pointer, not the object, hence the extra dereference.
	if (p_type == GDEXTENSION_VARIANT_TYPE_OBJECT) {
		variant_from_object(r_variant, *reinterpret_cast<HostObject *const *>(p_value));
		return;
	}
	VariantStorage *v = new (r_variant) VariantStorage();
	// The tag is set before the payload is built, so each case below must fill the payload that
	// matches p_type. The default branch undoes the tag, so that variant_destroy does not act on a
	// payload that was never constructed.
	v->type = p_type;
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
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

// Answers whether a value may be passed where p_to is wanted, and is narrower than what
// construct_from_variant will do. bool, int and float convert among themselves, and String and
// StringName convert both ways. String to int is refused here, although to_int would parse it.
bool can_convert_strict(GDExtensionVariantType p_from, GDExtensionVariantType p_to) {
	// Nil as the target stands for "accepts any type", so it always succeeds. Nil as the source is
	// handled next and fits only an Object, as a null object.
	if (p_from == p_to || p_to == GDEXTENSION_VARIANT_TYPE_NIL) {
		return true;
	}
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

// Gives both text types a common UTF-32 form so that they can be compared directly. It returns a
// reference, so the empty text used for a null StringName has to be static to outlive the call.
static const std::u32string &text_of(GDExtensionVariantType p_type, const void *p_value) {
	if (p_type == GDEXTENSION_VARIANT_TYPE_STRING_NAME) {
		static const std::u32string empty;
		const NameData *d = reinterpret_cast<const StringNameStorage *>(p_value)->data;
		return d ? d->text : empty;
	}
	return string_text(p_value);
}

template <GDExtensionVariantType A, GDExtensionVariantType B, bool EQUAL>
static void text_compare(GDExtensionConstTypePtr p_left, GDExtensionConstTypePtr p_right, GDExtensionTypePtr r_result) {
	// Characters are compared and not name pointers, because one side may be a String that was
	// never interned. The bool result is written as a single byte, the typed form of bool used
	// across this interface.
	const bool same = text_of(A, p_left) == text_of(B, p_right);
	*reinterpret_cast<uint8_t *>(r_result) = EQUAL ? same : !same;
}

// Returns a function specialised for the operand pair, so the types are resolved once and later
// calls take only the two operands and the result. Equality and inequality on String and
// StringName, in any combination, are covered; other requests report an error and return null.
static GDExtensionPtrOperatorEvaluator gde_variant_get_ptr_operator_evaluator(GDExtensionVariantOperator p_operator, GDExtensionVariantType p_a, GDExtensionVariantType p_b) {
	constexpr auto S = GDEXTENSION_VARIANT_TYPE_STRING;
	constexpr auto N = GDEXTENSION_VARIANT_TYPE_STRING_NAME;
	const bool equal = p_operator == GDEXTENSION_VARIANT_OP_EQUAL;
	if (p_operator == GDEXTENSION_VARIANT_OP_EQUAL || p_operator == GDEXTENSION_VARIANT_OP_NOT_EQUAL) {
		if (p_a == S && p_b == S) {
			return equal ? &text_compare<S, S, true> : &text_compare<S, S, false>;
		}
		if (p_a == N && p_b == N) {
			return equal ? &text_compare<N, N, true> : &text_compare<N, N, false>;
		}
		if (p_a == S && p_b == N) {
			return equal ? &text_compare<S, N, true> : &text_compare<S, N, false>;
		}
		if (p_a == N && p_b == S) {
			return equal ? &text_compare<N, S, true> : &text_compare<N, S, false>;
		}
	}
	engine_error("stand-in: operator " + itos(p_operator) + " on " + variant_type_name(p_a) + " and " + variant_type_name(p_b) + " is not modelled");
	return nullptr;
}

// The wrappers from here on adapt the internal functions to the exact GDExtension signatures. An
// "Uninitialized" pointer in a signature means the result is constructed in raw memory, and the
// caller has to destroy it afterwards.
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
static GDExtensionBool gde_variant_booleanize(GDExtensionConstVariantPtr p_self) {
	return to_bool(var(p_self));
}
static void gde_variant_stringify(GDExtensionConstVariantPtr p_self, GDExtensionUninitializedStringPtr r_ret) {
	string_construct_utf8(r_ret, variant_stringify(p_self));
}
static GDObjectInstanceID gde_variant_get_object_instance_id(GDExtensionConstVariantPtr p_self) {
	const VariantStorage &v = var(p_self);
	// Returns 0 for a Variant that is not an Object; an Object Variant holding null also has id 0.
	return v.type == GDEXTENSION_VARIANT_TYPE_OBJECT ? v.o.id : 0;
}
static void gde_variant_get_type_name(GDExtensionVariantType p_type, GDExtensionUninitializedStringPtr r_ret) {
	string_construct_utf8(r_ret, variant_type_name(p_type));
}

template <GDExtensionVariantType T>
static void from_type(GDExtensionUninitializedVariantPtr r_variant, GDExtensionTypePtr p_value) {
	// T is fixed at compile time because the function pointer given to the extension has no type
	// parameter. Each type therefore needs its own instance, which the two getters below pick
	// from.
	construct_variant_from(T, r_variant, p_value);
}
template <GDExtensionVariantType T>
static void to_type(GDExtensionUninitializedTypePtr r_value, GDExtensionVariantPtr p_variant) {
	// The reverse of from_type: the Variant is read and stays owned by the caller, who has to
	// destroy both it and the constructed value.
	construct_from_variant(T, r_value, var(p_variant));
}

static GDExtensionVariantFromTypeConstructorFunc gde_get_variant_from_type_constructor(GDExtensionVariantType p_type) {
	// A type added to construct_variant_from stays unreachable for extensions until it has a case
	// here too.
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
		// Nil has no separate typed value to convert, and VARIANT_MAX is the enum's end marker, so
		// both get the invalid type message. Real types without a conversion get their own
		// message, which names the type.
		case GDEXTENSION_VARIANT_TYPE_NIL:
		case GDEXTENSION_VARIANT_TYPE_VARIANT_MAX:
			engine_error("Getting Variant conversion function with invalid type");
			return nullptr;
		default:
			engine_error("stand-in: no Variant conversion modelled for " + variant_type_name(p_type));
			return nullptr;
	}
}

static GDExtensionTypeFromVariantConstructorFunc gde_get_variant_to_type_constructor(GDExtensionVariantType p_type) {
	// Lists the same types as gde_get_variant_from_type_constructor, so a type that can be put
	// into a Variant can also be read back. Keep the two lists equal.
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

// Ptr constructors, numbered as the engine numbers them (extension_api.json "constructors").
static void ctor_string_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	// Constructors receive raw memory in p_base and an array of argument pointers. The default
	// constructors leave that array unnamed because they take no arguments, so a caller may pass
	// anything there.
	string_construct(p_base, std::u32string());
}
static void ctor_string_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	string_copy_construct(p_base, p_args[0]);
}
static void ctor_string_from_name(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	// Goes through UTF-8 text, so the new String owns its characters and does not depend on the
	// interned name.
	string_construct_utf8(p_base, string_name_utf8(p_args[0]));
}
static void ctor_name_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	new (p_base) StringNameStorage();
}
static void ctor_name_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	new (p_base) StringNameStorage(*reinterpret_cast<const StringNameStorage *>(p_args[0]));
}
static void ctor_name_from_string(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	// intern_name turns the String's text into the name data that the new StringName points at.
	new (p_base) StringNameStorage{ intern_name(string_text(p_args[0])) };
}
static void ctor_bytes_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	byte_array_construct(p_base, {});
}
static void ctor_bytes_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	byte_array_copy_construct(p_base, p_args[0]);
}
static void ctor_strings_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	string_array_construct(p_base, {});
}
static void ctor_strings_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	string_array_copy_construct(p_base, p_args[0]);
}

static void ctor_dictionary_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	dictionary_construct(p_base, {});
}
static void ctor_dictionary_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	dictionary_copy_construct(p_base, p_args[0]);
}
static void ctor_array_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	array_construct(p_base, {});
}
static void ctor_array_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	array_copy_construct(p_base, p_args[0]);
}

static GDExtensionPtrConstructor gde_variant_get_ptr_constructor(GDExtensionVariantType p_type, int32_t p_constructor) {
	// In the types handled here index 0 is the default constructor and index 1 the copy. Index 2
	// exists for the two text types and converts from the other one: String from StringName, and
	// StringName from String. An index or type outside this reports an error and returns null.
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			if (p_constructor == 0) {
				return &ctor_string_default;
			} else if (p_constructor == 1) {
				return &ctor_string_copy;
			} else if (p_constructor == 2) {
				return &ctor_string_from_name;
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			if (p_constructor == 0) {
				return &ctor_name_default;
			} else if (p_constructor == 1) {
				return &ctor_name_copy;
			} else if (p_constructor == 2) {
				return &ctor_name_from_string;
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			if (p_constructor == 0) {
				return &ctor_bytes_default;
			} else if (p_constructor == 1) {
				return &ctor_bytes_copy;
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			if (p_constructor == 0) {
				return &ctor_strings_default;
			} else if (p_constructor == 1) {
				return &ctor_strings_copy;
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			if (p_constructor == 0) {
				return &ctor_dictionary_default;
			} else if (p_constructor == 1) {
				return &ctor_dictionary_copy;
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			if (p_constructor == 0) {
				return &ctor_array_default;
			} else if (p_constructor == 1) {
				return &ctor_array_copy;
			}
			break;
		default:
			break;
	}
	engine_error("stand-in: no ptr constructor " + itos(p_constructor) + " modelled for " + variant_type_name(p_type));
	return nullptr;
}

static void dtor_string(GDExtensionTypePtr p_base) {
	string_destroy(p_base);
}
static void dtor_name(GDExtensionTypePtr p_base) {
	reinterpret_cast<StringNameStorage *>(p_base)->data = nullptr; // interned names stay
}
static void dtor_bytes(GDExtensionTypePtr p_base) {
	byte_array_destroy(p_base);
}
static void dtor_strings(GDExtensionTypePtr p_base) {
	string_array_destroy(p_base);
}
static void dtor_dictionary(GDExtensionTypePtr p_base) {
	dictionary_destroy(p_base);
}
static void dtor_array(GDExtensionTypePtr p_base) {
	array_destroy(p_base);
}

// Trivially destructible types have no destructor, as in the engine.
static GDExtensionPtrDestructor gde_variant_get_ptr_destructor(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return &dtor_string;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return &dtor_name;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return &dtor_bytes;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return &dtor_strings;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return &dtor_dictionary;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return &dtor_array;
		// bool, int, float and Object land here, as does any type not listed. Null is a normal
		// answer meaning there is nothing to run, so no error is reported.
		default:
			return nullptr;
	}
}

// Picks the method table for a type, or null when the type has none, which the caller must check
// before looping.
static const std::vector<BuiltinMethodEntry> *builtins_of(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return &string_builtins();
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return &string_name_builtins();
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return &byte_array_builtins();
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return &string_array_builtins();
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return &dictionary_builtins();
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return &array_builtins();
		default:
			return nullptr;
	}
}

// The engine refuses a hash that is not the method's current one (no compatibility list for builtins).
static GDExtensionPtrBuiltInMethod gde_variant_get_ptr_builtin_method(GDExtensionVariantType p_type, GDExtensionConstStringNamePtr p_method, GDExtensionInt p_hash) {
	// The name is turned into text once and compared with each entry in order, so the first entry
	// with that name decides. A wrong hash ends the search at once, without trying later entries.
	const std::string method = string_name_utf8_ptr(p_method);
	const std::vector<BuiltinMethodEntry> *entries = builtins_of(p_type);
	if (entries) {
		for (const BuiltinMethodEntry &e : *entries) {
			if (method == e.name) {
				if (int64_t(e.hash) != p_hash) {
					engine_error("Error getting method " + method + ", hash mismatch.");
					return nullptr;
				}
				return e.function;
			}
		}
	}
	// Reached when the type has no table or the table has no such name. Both get the same text as
	// a real hash mismatch, so this message alone does not tell the cases apart.
	engine_error("Error getting method " + method + ", hash mismatch.");
	return nullptr;
}

// Extensions look these functions up by name and cast the result to the type that belongs to that
// name. The string and the signature must therefore agree: a mismatch would still compile on the
// extension side and fail when called.
void register_variant_interface(InterfaceTable &r_table) {
	add_function(r_table, "variant_new_copy", &gde_variant_new_copy);
	add_function(r_table, "variant_new_nil", &gde_variant_new_nil);
	add_function(r_table, "variant_destroy", &gde_variant_destroy);
	add_function(r_table, "variant_get_type", &gde_variant_get_type);
	add_function(r_table, "variant_can_convert_strict", &gde_variant_can_convert_strict);
	add_function(r_table, "variant_get_ptr_operator_evaluator", &gde_variant_get_ptr_operator_evaluator);
	add_function(r_table, "variant_booleanize", &gde_variant_booleanize);
	add_function(r_table, "variant_stringify", &gde_variant_stringify);
	add_function(r_table, "variant_get_object_instance_id", &gde_variant_get_object_instance_id);
	add_function(r_table, "variant_get_type_name", &gde_variant_get_type_name);
	add_function(r_table, "get_variant_from_type_constructor", &gde_get_variant_from_type_constructor);
	add_function(r_table, "get_variant_to_type_constructor", &gde_get_variant_to_type_constructor);
	add_function(r_table, "variant_get_ptr_constructor", &gde_variant_get_ptr_constructor);
	add_function(r_table, "variant_get_ptr_destructor", &gde_variant_get_ptr_destructor);
	add_function(r_table, "variant_get_ptr_builtin_method", &gde_variant_get_ptr_builtin_method);
}

// ---- Ptrcall slots ----

PtrSlot::Kind slot_kind(GDExtensionVariantType p_type) {
	// Maps a type to the storage its ptrcall argument or return value needs. Nil and types not
	// listed become VARIANT, so such a value travels as a whole Variant.
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return PtrSlot::BOOL;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return PtrSlot::INT;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return PtrSlot::FLOAT;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return PtrSlot::STRING;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return PtrSlot::STRING_NAME;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return PtrSlot::OBJECT;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return PtrSlot::PACKED_BYTE_ARRAY;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return PtrSlot::PACKED_STRING_ARRAY;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return PtrSlot::DICTIONARY;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return PtrSlot::ARRAY;
		default:
			return PtrSlot::VARIANT;
	}
}

// The inverse of slot_kind for the ten typed kinds. It is not an inverse for the rest: VOID,
// POINTER and VARIANT give Nil, and slot_kind(Nil) gives VARIANT. Callers therefore deal with
// those three kinds before asking.
static GDExtensionVariantType kind_type(PtrSlot::Kind p_kind) {
	switch (p_kind) {
		case PtrSlot::BOOL:
			return GDEXTENSION_VARIANT_TYPE_BOOL;
		case PtrSlot::INT:
			return GDEXTENSION_VARIANT_TYPE_INT;
		case PtrSlot::FLOAT:
			return GDEXTENSION_VARIANT_TYPE_FLOAT;
		case PtrSlot::STRING:
			return GDEXTENSION_VARIANT_TYPE_STRING;
		case PtrSlot::STRING_NAME:
			return GDEXTENSION_VARIANT_TYPE_STRING_NAME;
		case PtrSlot::OBJECT:
			return GDEXTENSION_VARIANT_TYPE_OBJECT;
		case PtrSlot::PACKED_BYTE_ARRAY:
			return GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY;
		case PtrSlot::PACKED_STRING_ARRAY:
			return GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY;
		case PtrSlot::DICTIONARY:
			return GDEXTENSION_VARIANT_TYPE_DICTIONARY;
		case PtrSlot::ARRAY:
			return GDEXTENSION_VARIANT_TYPE_ARRAY;
		default:
			return GDEXTENSION_VARIANT_TYPE_NIL;
	}
}

PtrSlot::PtrSlot(Kind p_kind, bool p_engine_ref) :
		kind(p_kind), engine_ref(p_engine_ref) {
	// Zeroing first gives bool, int, float, Object and pointer slots their start values: false, 0,
	// 0.0 and null. The remaining kinds except VOID are then constructed in place, because a
	// ptrcall may assign to the slot, and that needs a live value there.
	memset(data, 0, sizeof(data));
	switch (kind) {
		case STRING:
			string_construct(data, std::u32string());
			break;
		case STRING_NAME:
			new (data) StringNameStorage();
			break;
		case PACKED_BYTE_ARRAY:
			byte_array_construct(data, {});
			break;
		case PACKED_STRING_ARRAY:
			string_array_construct(data, {});
			break;
		case DICTIONARY:
			dictionary_construct(data, {});
			break;
		case ARRAY:
			array_construct(data, {});
			break;
		case VARIANT:
			variant_new_nil(data);
			break;
		default:
			break;
	}
}

// Destroys by kind, the counterpart of the constructor. STRING_NAME has no case since its name
// data is interned and not owned by the slot.
PtrSlot::~PtrSlot() {
	switch (kind) {
		case STRING:
			string_destroy(data);
			break;
		case PACKED_BYTE_ARRAY:
			byte_array_destroy(data);
			break;
		case PACKED_STRING_ARRAY:
			string_array_destroy(data);
			break;
		case DICTIONARY:
			dictionary_destroy(data);
			break;
		case ARRAY:
			array_destroy(data);
			break;
		case VARIANT:
			variant_destroy(data);
			break;
		case OBJECT: {
			HostObject *object = *reinterpret_cast<HostObject **>(data);
			// The mark is fetched before the test, so the call happens even when object is null or
			// engine_ref is already set. If engine_ref and the mark both hold, the reference is
			// still released just once.
			const bool marked = take_ref_slot_mark(data);
			if (object && (engine_ref || marked)) {
				ref_release(object);
			}
		} break;
		default:
			break;
	}
}

static void destroy_typed(PtrSlot::Kind p_kind, void *p) {
	switch (p_kind) {
		case PtrSlot::STRING:
			string_destroy(p);
			break;
		case PtrSlot::PACKED_BYTE_ARRAY:
			byte_array_destroy(p);
			break;
		case PtrSlot::PACKED_STRING_ARRAY:
			string_array_destroy(p);
			break;
		case PtrSlot::DICTIONARY:
			dictionary_destroy(p);
			break;
		case PtrSlot::ARRAY:
			array_destroy(p);
			break;
		case PtrSlot::VARIANT:
			variant_destroy(p);
			break;
		default:
			break;
	}
}

// Replaces the slot's value with p_variant converted to the slot's kind. The old value is
// destroyed before the source is read, so p_variant must not point into this slot. VOID and
// POINTER slots are left untouched and return false.
bool slot_from_variant(PtrSlot &r_slot, const void *p_variant) {
	switch (r_slot.kind) {
		case PtrSlot::VOID:
			return false;
		case PtrSlot::POINTER:
			return false;
		case PtrSlot::VARIANT:
			// The destroy must come first, because variant_new_copy treats its target as raw
			// memory and would otherwise leak the old payload.
			variant_destroy(r_slot.data);
			variant_new_copy(r_slot.data, p_variant);
			return true;
		default:
			destroy_typed(r_slot.kind, r_slot.data);
			// The conversion is the lenient one: no can_convert_strict check is made, and true is
			// returned even when the source type does not fit. The String "12" put into an INT
			// slot stores 12, and "abc" stores 0.
			construct_from_variant(kind_type(r_slot.kind), r_slot.data, var(p_variant));
			return true;
	}
}

// Builds a Variant in uninitialised memory from the slot, which keeps its own value. VOID and
// POINTER have no Variant form and give Nil; PtrSlot::get handles them before it comes here.
void slot_to_variant(const PtrSlot &p_slot, void *r_variant) {
	switch (p_slot.kind) {
		case PtrSlot::VOID:
		case PtrSlot::POINTER:
			variant_new_nil(r_variant);
			break;
		case PtrSlot::VARIANT:
			variant_new_copy(r_variant, p_slot.data);
			break;
		default:
			construct_variant_from(kind_type(p_slot.kind), r_variant, p_slot.data);
			break;
	}
}

bool PtrSlot::set(const Value &p_value) {
	// A native pointer cannot live in a Variant, so it bypasses slot_from_variant and is written
	// straight into the slot. A Value of any other type is refused with false, leaving the old
	// pointer in place.
	if (kind == POINTER) {
		if (p_value.type() != Value::Type::POINTER) {
			return false;
		}
		*reinterpret_cast<void **>(data) = p_value.as_pointer();
		return true;
	}
	return slot_from_variant(*this, p_value.variant_ptr());
}

Value PtrSlot::get() const {
	if (kind == POINTER) {
		return Value::pointer(*reinterpret_cast<void *const *>(data));
	}
	if (kind == VOID) {
		return Value();
	}
	// v is a temporary Variant whose payload from_variant takes over. It is left as Nil
	// afterwards, which is why no variant_destroy follows.
	VariantStorage v;
	slot_to_variant(*this, &v);
	return Value::from_variant(&v);
}

} // namespace internal

// ---- Value ----

using namespace internal;

// Like var, but for the byte buffer inside a Value. It has no const overload, so the const
// accessors below cast constness away and then only read.
static VariantStorage &vs(unsigned char *p) {
	return *reinterpret_cast<VariantStorage *>(p);
}

Value::Value() {
	variant_new_nil(storage);
}

Value::Value(bool p_value) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_BOOL;
	v->b = p_value;
}

Value::Value(int p_value) :
		Value(int64_t(p_value)) {
}

Value::Value(unsigned int p_value) :
		Value(int64_t(p_value)) {
}

// Unsigned values above the signed maximum do not fit and wrap when cast: 2^64 - 1 is stored as
// -1. The unsigned int overload above cannot hit this, because its whole range fits in 64 signed
// bits.
Value::Value(uint64_t p_value) :
		Value(int64_t(p_value)) {
}

Value::Value(int64_t p_value) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_INT;
	v->i = p_value;
}

Value::Value(double p_value) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_FLOAT;
	v->f = p_value;
}

// This overload is needed so that string literals become Strings. Without it, a const char pointer
// would prefer the built-in conversion to bool over the one to std::string. Null is taken as the
// empty string.
Value::Value(const char *p_utf8) :
		Value(std::string(p_utf8 ? p_utf8 : "")) {
}

Value::Value(const std::string &p_utf8) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_STRING;
	string_construct_utf8(v->mem, p_utf8);
}

// An empty Object gives an Object Variant holding null, not Nil, so type() still reports OBJECT.
Value::Value(const Object &p_object) {
	variant_from_object(storage, reinterpret_cast<HostObject *>(p_object.ptr()));
}

Value::Value(const std::vector<uint8_t> &p_bytes) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY;
	byte_array_construct(v->mem, p_bytes);
}

Value::Value(const std::vector<std::string> &p_strings) {
	VariantStorage *v = new (storage) VariantStorage();
	v->type = GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY;
	string_array_construct(v->mem, p_strings);
}

// The factories start from a Nil Value, which owns nothing, so the tag can be changed and the
// payload constructed in place without destroying anything first. Named functions are used for
// types where a constructor overload would not show which type is meant.
Value Value::dictionary(const std::vector<std::pair<Value, Value>> &p_entries) {
	Value value;
	VariantStorage &v = vs(value.storage);
	v.type = GDEXTENSION_VARIANT_TYPE_DICTIONARY;
	dictionary_construct(v.mem, p_entries);
	return value;
}

Value Value::array(const std::vector<Value> &p_items) {
	Value value;
	VariantStorage &v = vs(value.storage);
	v.type = GDEXTENSION_VARIANT_TYPE_ARRAY;
	array_construct(v.mem, p_items);
	return value;
}

Value Value::string_name(const std::string &p_utf8) {
	Value value;
	VariantStorage &v = vs(value.storage);
	v.type = GDEXTENSION_VARIANT_TYPE_STRING_NAME;
	string_name_construct_utf8(v.mem, p_utf8);
	return value;
}

Value Value::pointer(void *p_pointer) {
	Value value;
	// The pointer lives beside the Variant storage, which stays Nil. So type() answers POINTER
	// while variant_type() answers Nil. The pointer is not owned and is never freed here.
	value.is_pointer = true;
	value.native_pointer = p_pointer;
	return value;
}

Value Value::from_variant(GDExtensionVariantPtr p_variant) {
	Value value;
	// Takes the payload over by moving its bytes; no copy is made and no reference count changes.
	// Overwriting value.storage is fine because it is Nil at this point. The source then becomes
	// Nil, so a later variant_destroy on it does not release the payload a second time.
	memcpy(value.storage, p_variant, sizeof(value.storage));
	new (p_variant) VariantStorage();
	return value;
}

Value::Value(const Value &p_other) :
		native_pointer(p_other.native_pointer), is_pointer(p_other.is_pointer) {
	variant_new_copy(storage, p_other.storage);
}

Value::Value(Value &&p_other) noexcept :
		native_pointer(p_other.native_pointer), is_pointer(p_other.is_pointer) {
	// Same byte move as in from_variant: the source must be reset, or both destructors would
	// release one payload. The pointer fields are merely copied, so a moved-from pointer Value
	// still reads as that pointer, which is harmless as it is not owned.
	memcpy(storage, p_other.storage, sizeof(storage));
	new (p_other.storage) VariantStorage();
}

Value &Value::operator=(const Value &p_other) {
	if (this != &p_other) {
		// The copy is complete before the old payload is destroyed, so p_other is read while
		// everything it may depend on still exists. The bytes then move into storage, and the
		// local is deliberately not destroyed, since its payload now belongs to this Value.
		VariantStorage copy;
		variant_new_copy(&copy, p_other.storage);
		variant_destroy(storage);
		memcpy(storage, &copy, sizeof(storage));
		native_pointer = p_other.native_pointer;
		is_pointer = p_other.is_pointer;
	}
	return *this;
}

Value &Value::operator=(Value &&p_other) noexcept {
	// Without this check, a self-move would destroy the payload first and then copy the resulting
	// Nil, losing the value.
	if (this != &p_other) {
		variant_destroy(storage);
		memcpy(storage, p_other.storage, sizeof(storage));
		new (p_other.storage) VariantStorage();
		native_pointer = p_other.native_pointer;
		is_pointer = p_other.is_pointer;
	}
	return *this;
}

Value::~Value() {
	variant_destroy(storage);
}

Value::Type Value::type() const {
	// Has to be tested first, because a pointer Value keeps Nil in its storage and would otherwise
	// be reported as NIL. Variant types without a Type of their own also come out as NIL.
	if (is_pointer) {
		return Type::POINTER;
	}
	switch (internal::variant_type(storage)) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return Type::BOOL;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return Type::INT;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return Type::FLOAT;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return Type::STRING;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return Type::STRING_NAME;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return Type::OBJECT;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return Type::PACKED_BYTE_ARRAY;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return Type::PACKED_STRING_ARRAY;
		case GDEXTENSION_VARIANT_TYPE_DICTIONARY:
			return Type::DICTIONARY;
		case GDEXTENSION_VARIANT_TYPE_ARRAY:
			return Type::ARRAY;
		default:
			return Type::NIL;
	}
}

GDExtensionVariantType Value::variant_type() const {
	// The internal:: prefix is required: inside the class the bare name would find this member and
	// not the free function.
	return internal::variant_type(storage);
}

// Reports a mismatch but does not throw or stop. The accessors that call it go on to return a
// neutral value such as false, 0 or an empty container, so a wrong read shows up as an error
// message plus that default.
static void wrong_type(const Value &p_value, const char *p_wanted) {
	engine_error(std::string("stand-in: Value read as ") + p_wanted + " but holds " + variant_type_name(p_value.variant_type()) + " (" + p_value.stringify() + ")");
}

bool Value::as_bool() const {
	if (type() != Type::BOOL) {
		wrong_type(*this, "bool");
		return false;
	}
	return vs(const_cast<unsigned char *>(storage)).b != 0;
}

// Strict on purpose of the stored type: a bool or float is an error here, with no conversion
// through to_int.
int64_t Value::as_int() const {
	if (type() != Type::INT) {
		wrong_type(*this, "int");
		return 0;
	}
	return vs(const_cast<unsigned char *>(storage)).i;
}

double Value::as_float() const {
	const VariantStorage &v = vs(const_cast<unsigned char *>(storage));
	// An int is accepted and widened, so a stored 3 reads as 3.0 without an error. This is the one
	// numeric accessor that takes a second type.
	if (type() == Type::INT) {
		return double(v.i);
	}
	if (type() != Type::FLOAT) {
		wrong_type(*this, "float");
		return 0.0;
	}
	return v.f;
}

// Reads either text type. Other values are an error and give an empty string; stringify is the
// call that turns any value into text.
std::string Value::as_string() const {
	const VariantStorage &v = vs(const_cast<unsigned char *>(storage));
	if (type() == Type::STRING) {
		return string_utf8(v.mem);
	}
	if (type() == Type::STRING_NAME) {
		return string_name_utf8(v.mem);
	}
	wrong_type(*this, "String");
	return std::string();
}

Object Value::as_object() const {
	// Nil counts as "no object" and returns an empty Object without an error, while other types
	// that are not objects are reported.
	if (type() == Type::NIL) {
		return Object();
	}
	if (type() != Type::OBJECT) {
		wrong_type(*this, "Object");
		return Object();
	}
	return Object(variant_object(storage));
}

std::vector<uint8_t> Value::as_bytes() const {
	if (type() != Type::PACKED_BYTE_ARRAY) {
		wrong_type(*this, "PackedByteArray");
		return {};
	}
	return byte_array_bytes(vs(const_cast<unsigned char *>(storage)).mem);
}

std::vector<std::string> Value::as_strings() const {
	if (type() != Type::PACKED_STRING_ARRAY) {
		wrong_type(*this, "PackedStringArray");
		return {};
	}
	return string_array_strings(vs(const_cast<unsigned char *>(storage)).mem);
}

std::vector<std::pair<Value, Value>> Value::as_dictionary() const {
	if (type() != Type::DICTIONARY) {
		wrong_type(*this, "Dictionary");
		return {};
	}
	return dictionary_entries(vs(const_cast<unsigned char *>(storage)).mem);
}

Value Value::get(const std::string &p_key) const {
	// as_dictionary reports an error and returns no entries when this is not a Dictionary, so the
	// loop is skipped and Nil comes back. A missing key gives Nil as well, which looks the same as
	// a key that stores Nil.
	for (const std::pair<Value, Value> &entry : as_dictionary()) {
		// The type is checked before as_string because as_string would report an error for an int
		// or other non-text key. String and StringName keys with the same text both match, and the
		// first one found wins.
		if ((entry.first.type() == Type::STRING || entry.first.type() == Type::STRING_NAME) && entry.first.as_string() == p_key) {
			return entry.second;
		}
	}
	return Value();
}

std::vector<Value> Value::as_array() const {
	if (type() != Type::ARRAY) {
		wrong_type(*this, "Array");
		return {};
	}
	return array_items(vs(const_cast<unsigned char *>(storage)).mem);
}

GDExtensionVariantType Value::array_element_type() const {
	if (type() != Type::ARRAY) {
		wrong_type(*this, "Array");
		return GDEXTENSION_VARIANT_TYPE_NIL;
	}
	return internal::array_element_type(vs(const_cast<unsigned char *>(storage)).mem);
}

void *Value::as_pointer() const {
	// Unlike the other accessors this reports nothing on a mismatch, so null can mean a null
	// pointer or a Value that is no pointer at all.
	return is_pointer ? native_pointer : nullptr;
}

bool Value::shares_storage_with(const Value &p_other) const {
	if (type() != Type::PACKED_BYTE_ARRAY || p_other.type() != Type::PACKED_BYTE_ARRAY) {
		return false;
	}
	const void *a = byte_array_block(vs(const_cast<unsigned char *>(storage)).mem);
	const void *b = byte_array_block(vs(const_cast<unsigned char *>(p_other.storage)).mem);
	// Sharing means both arrays point at the same memory block, not that their bytes are equal.
	// Null is excluded because two arrays without a block would otherwise compare as shared.
	return a != nullptr && a == b;
}

std::string Value::stringify() const {
	// The Variant storage of a pointer Value is Nil and would print as "<null>", so the address is
	// formatted here. Its exact look depends on the platform's %p.
	if (is_pointer) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%p", native_pointer);
		return buf;
	}
	return variant_stringify(storage);
}

// Writes the type name and the text, for example int(5). Because variant_type ignores is_pointer,
// a pointer Value is labelled Nil, with the address in the brackets.
void PrintTo(const Value &p_value, std::ostream *p_os) {
	*p_os << variant_type_name(p_value.variant_type()) << "(" << p_value.stringify() << ")";
}

} // namespace corvane_host
