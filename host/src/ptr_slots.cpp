// Models the ptr functions of the value types (constructors, destructors, operators, builtin methods) and a ptrcall's
// typed slots: core/variant/variant_construct.cpp, variant_destruct.cpp, variant_op.cpp, variant_call.cpp, method_ptrcall.h.
#include "internal.h"

#include <cstring>

namespace corvane_host {
namespace internal {

// Any type other than STRING_NAME is read as a String, so callers must pass only those two types.
// A name without data reads as empty text; the static object lets that case return a reference
// that outlives the call.
static const std::u32string &text_of(GDExtensionVariantType p_type, const void *p_value) {
	if (p_type == GDEXTENSION_VARIANT_TYPE_STRING_NAME) {
		static const std::u32string empty;
		const NameData *d = reinterpret_cast<const StringNameStorage *>(p_value)->data;
		return d ? d->text : empty;
	}
	return string_text(p_value);
}

// The evaluator signature has no room for operand types or for the sense of the comparison, so
// they are template arguments and each combination becomes a plain function pointer.
template <GDExtensionVariantType A, GDExtensionVariantType B, bool EQUAL>
static void text_compare(GDExtensionConstTypePtr p_left, GDExtensionConstTypePtr p_right, GDExtensionTypePtr r_result) {
	// Both sides are reduced to UTF-32 text, so a String and a StringName with the same characters
	// are equal.
	const bool same = text_of(A, p_left) == text_of(B, p_right);
	*reinterpret_cast<uint8_t *>(r_result) = EQUAL ? same : !same;
}

static GDExtensionPtrOperatorEvaluator gde_variant_get_ptr_operator_evaluator(GDExtensionVariantOperator p_operator, GDExtensionVariantType p_a, GDExtensionVariantType p_b) {
	constexpr auto S = GDEXTENSION_VARIANT_TYPE_STRING;
	constexpr auto N = GDEXTENSION_VARIANT_TYPE_STRING_NAME;
	const bool equal = p_operator == GDEXTENSION_VARIANT_OP_EQUAL;
	// Only equality and inequality over the four String and StringName pairings are served.
	// NOT_EQUAL on a String and a StringName, for example, yields text_compare<S, N, false>.
	// Everything else reaches the error below and returns null.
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

// Ptr constructors, numbered as the engine numbers them (extension_api.json "constructors").
static void ctor_string_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	// As in each constructor here, p_base is raw memory that receives a new value; nothing already
	// there is destroyed.
	string_construct(p_base, std::u32string());
}
static void ctor_string_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	string_copy_construct(p_base, p_args[0]);
}
static void ctor_string_from_name(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	// The name's text passes through UTF-8 on its way to the String.
	string_construct_utf8(p_base, string_name_utf8(p_args[0]));
}
static void ctor_name_default(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *) {
	// The default name carries no data pointer, which text_of reads as empty text.
	new (p_base) StringNameStorage();
}
static void ctor_name_copy(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	new (p_base) StringNameStorage(*reinterpret_cast<const StringNameStorage *>(p_args[0]));
}
static void ctor_name_from_string(GDExtensionUninitializedTypePtr p_base, const GDExtensionConstTypePtr *p_args) {
	// The text goes through intern_name, and the new storage points at the entry it returns;
	// dtor_name later clears the pointer without freeing that entry.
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

// Index 0 builds a default value and ignores the arguments, and index 1 copies args[0]. Index 2
// exists only for String and StringName, where it converts from the other of the two. An unlisted
// type or index is reported and gives null, so the caller must check before calling the result.
static GDExtensionPtrConstructor gde_variant_get_ptr_constructor(GDExtensionVariantType p_type, int32_t p_constructor) {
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
		// Null is an ordinary answer here, so no error is reported, unlike in the operator and
		// constructor getters.
		default:
			return nullptr;
	}
}

// Null means the type has no method table; the caller below treats that like an unknown method
// name.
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
	const std::string method = string_name_utf8_ptr(p_method);
	const std::vector<BuiltinMethodEntry> *entries = builtins_of(p_type);
	if (entries) {
		for (const BuiltinMethodEntry &e : *entries) {
			if (method == e.name) {
				// The first entry with the right name decides, and a wrong hash ends the search.
				// The hash is widened to 64 bits before comparing because values such as
				// 3918633141 do not fit a signed 32-bit integer and would turn negative there.
				if (int64_t(e.hash) != p_hash) {
					engine_error("Error getting method " + method + ", hash mismatch.");
					return nullptr;
				}
				return e.function;
			}
		}
	}
	// Reached when the type has no table or the table lacks the name; the message is the same as
	// for a wrong hash.
	engine_error("Error getting method " + method + ", hash mismatch.");
	return nullptr;
}

void register_ptr_function_interface(InterfaceTable &r_table) {
	add_function(r_table, "variant_get_ptr_operator_evaluator", &gde_variant_get_ptr_operator_evaluator);
	add_function(r_table, "variant_get_ptr_constructor", &gde_variant_get_ptr_constructor);
	add_function(r_table, "variant_get_ptr_destructor", &gde_variant_get_ptr_destructor);
	add_function(r_table, "variant_get_ptr_builtin_method", &gde_variant_get_ptr_builtin_method);
}

// ---- Ptrcall slots ----

PtrSlot::Kind slot_kind(GDExtensionVariantType p_type) {
	// Chooses the slot layout for a declared type. VOID and POINTER are not produced here, since
	// no Variant type maps to them; code that needs such a slot must name the kind itself.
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
		// Types without a layout of their own, NIL included, travel as a whole Variant.
		default:
			return PtrSlot::VARIANT;
	}
}

// The reverse of slot_kind for the ten kinds with their own type. VOID, POINTER and VARIANT all
// fall to NIL, so slot_from_variant and slot_to_variant deal with those three before calling this.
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
	// Zeroing is the whole initialisation for the kinds without a case below: false, 0, 0.0 or a
	// null pointer. The others get a real empty value built on top, so the destructor and
	// slot_from_variant find something valid to destroy.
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

// Undoes the constructor's switch by kind, so kind must not change during the slot's life.
// STRING_NAME needs no case because interned names are not freed.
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
			// The mark is taken before the test, so the call happens even when the object is null
			// or engine_ref is already set. If both engine_ref and the mark apply, still only one
			// reference is released.
			const bool marked = take_ref_slot_mark(data);
			if (object && (engine_ref || marked)) {
				ref_release(object);
			}
		} break;
		default:
			break;
	}
}

// Ends the value in a slot that is about to be overwritten. It covers the destructor's kinds
// except OBJECT, so replacing an object pointer releases no reference here.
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

// Replaces the slot's value with one made from the Variant and returns whether it could. The slot
// keeps its kind, so the Variant is turned into that kind's type. VOID and POINTER have no such
// conversion and are left untouched.
bool slot_from_variant(PtrSlot &r_slot, const void *p_variant) {
	switch (r_slot.kind) {
		case PtrSlot::VOID:
			return false;
		case PtrSlot::POINTER:
			return false;
		case PtrSlot::VARIANT:
			// The old value is ended first because the copy is built as if on raw memory.
			// p_variant must therefore not point into this same slot, or it would be read after
			// its destruction.
			variant_destroy(r_slot.data);
			variant_new_copy(r_slot.data, p_variant);
			return true;
		default:
			destroy_typed(r_slot.kind, r_slot.data);
			// kind_type names the type to extract, so an INT slot is filled as
			// GDEXTENSION_VARIANT_TYPE_INT whatever the Variant holds.
			construct_from_variant(kind_type(r_slot.kind), r_slot.data, *reinterpret_cast<const VariantStorage *>(p_variant));
			return true;
	}
}

void slot_to_variant(const PtrSlot &p_slot, void *r_variant) {
	// r_variant must be raw memory. It is constructed on every path, as nil for VOID and POINTER,
	// so the caller always has a valid Variant afterwards. The slot keeps its own value.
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
	// Raw pointers have no Variant form and are handled before the general path, which would
	// refuse them. A Value of another type is rejected without changing the slot; a VOID slot gets
	// its false from slot_from_variant.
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
	// POINTER is read directly, since slot_to_variant would turn it into nil and lose the address.
	if (kind == POINTER) {
		return Value::pointer(*reinterpret_cast<void *const *>(data));
	}
	if (kind == VOID) {
		return Value();
	}
	// v starts without a value and slot_to_variant constructs it, so every remaining kind uses the
	// same conversion to a Value.
	VariantStorage v;
	slot_to_variant(*this, &v);
	return Value::from_variant(&v);
}

} // namespace internal
} // namespace corvane_host
