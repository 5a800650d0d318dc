// Models the engine's Dictionary (insertion-ordered, String and StringName keys alike) and Array
// (optionally typed), both shared by copies: core/variant/dictionary.cpp, array.cpp, gdextension_interface.cpp.
#include "internal.h"

#include <memory>

namespace corvane_host {
namespace internal {

// ---- Keys and elements ----

static bool string_like(GDExtensionVariantType p_type) {
	// Holds for the two types whose keys are compared by their text.
	return p_type == GDEXTENSION_VARIANT_TYPE_STRING || p_type == GDEXTENSION_VARIANT_TYPE_STRING_NAME;
}

// Any type other than String is read as a StringName, so callers test string_like first.
static std::string text(const VariantStorage &p_value) {
	return p_value.type == GDEXTENSION_VARIANT_TYPE_STRING ? string_utf8(p_value.mem) : string_name_utf8(p_value.mem);
}

// Dictionary keys compare as the engine's StringLikeVariantComparator: a String and a StringName
// with the same text are one key.
static bool same_key(const VariantStorage &p_a, const VariantStorage &p_b) {
	// This has to come before the type check: String "hp" and StringName "hp" differ in type and
	// would be rejected there, yet they are the same key.
	if (string_like(GDExtensionVariantType(p_a.type)) && string_like(GDExtensionVariantType(p_b.type))) {
		return text(p_a) == text(p_b);
	}
	// No numeric conversion takes place, so the int 1 and the float 1.0 are two separate keys.
	if (p_a.type != p_b.type) {
		return false;
	}
	switch (p_a.type) {
		case GDEXTENSION_VARIANT_TYPE_NIL:
			return true;
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return p_a.b == p_b.b;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return p_a.i == p_b.i;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return p_a.f == p_b.f;
		// Objects match by identity, the same pointer, whatever their contents.
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return p_a.o.obj == p_b.o.obj;
		// A key type needs a case of its own above; without one it compares unequal even to
		// itself.
		default:
			return false;
	}
}

// Owns one variant: each constructor initialises the storage and the destructor releases it.
// Copying is deleted because a bytewise copy would have the same variant destroyed twice.
struct Slot {
	VariantStorage value;
	Slot() { variant_new_nil(&value); }
	explicit Slot(const void *p_source) { variant_new_copy(&value, p_source); }
	~Slot() { variant_destroy(&value); }
	Slot(const Slot &) = delete;
	Slot &operator=(const Slot &) = delete;
};

// The body that copies of one Dictionary share. The count starts at 1 for the container that
// creates it and is changed without the mutex, which guards the entry list.
struct DictionaryData {
	std::atomic<int> refs{ 1 };
	std::mutex mutex;
	// Kept in insertion order and searched linearly. Each Slot has its own heap allocation, so a
	// pointer to a value stays valid when the vector reallocates.
	std::vector<std::pair<std::unique_ptr<Slot>, std::unique_ptr<Slot>>> entries;
};

// The body that copies of one Array share, with the element type in it, so typing one copy types
// them all.
struct ArrayData {
	std::atomic<int> refs{ 1 };
	std::mutex mutex;
	std::vector<std::unique_ptr<Slot>> items;
	// Kept apart from element_type so that an array typed as NIL can still be told from an untyped
	// one.
	bool typed = false;
	GDExtensionVariantType element_type = GDEXTENSION_VARIANT_TYPE_NIL;
};

// What occupies the caller's 8 bytes: a single pointer to the shared body, null once the container
// has been destroyed.
struct ContainerStorage {
	void *data = nullptr;
};
// Extensions reserve this size for either container, so a build with pointers of another size
// stops here.
static_assert(sizeof(ContainerStorage) == 8, "Dictionary and Array are 8 bytes");

// Borrows the shared body without touching its count.
static DictionaryData *dict(const void *p_self) {
	return static_cast<DictionaryData *>(reinterpret_cast<const ContainerStorage *>(p_self)->data);
}
static ArrayData *array(const void *p_self) {
	return static_cast<ArrayData *>(reinterpret_cast<const ContainerStorage *>(p_self)->data);
}

// ---- Dictionary ----

void dictionary_construct(void *r_dest, const std::vector<std::pair<Value, Value>> &p_entries) {
	DictionaryData *d = new DictionaryData;
	for (const std::pair<Value, Value> &entry : p_entries) {
		// Pairs are appended as given, without a same_key check; of two equal keys, operator[]
		// finds the first.
		d->entries.emplace_back(std::make_unique<Slot>(entry.first.variant_ptr()), std::make_unique<Slot>(entry.second.variant_ptr()));
	}
	// Placement new treats r_dest as raw memory: whatever was there before is not released.
	new (r_dest) ContainerStorage{ d };
}

void dictionary_copy_construct(void *r_dest, const void *p_src) {
	DictionaryData *d = dict(p_src);
	// Relaxed order is enough here, since the source container already holds a reference that
	// keeps the body alive.
	d->refs.fetch_add(1, std::memory_order_relaxed);
	new (r_dest) ContainerStorage{ d };
}

void dictionary_destroy(void *p_self) {
	DictionaryData *d = dict(p_self);
	// fetch_sub returns the count before the decrement. With two copies, the first destroy sees 2
	// and leaves the body, the second sees 1 and deletes it. The acquire-release order makes other
	// threads' earlier writes visible before the delete.
	if (d && d->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		delete d;
	}
	// With the pointer cleared, destroying the same storage again does nothing.
	reinterpret_cast<ContainerStorage *>(p_self)->data = nullptr;
}

// Copies each pair while the lock is held, so the returned list keeps its order and length when
// the dictionary changes later.
std::vector<std::pair<Value, Value>> dictionary_entries(const void *p_self) {
	DictionaryData *d = dict(p_self);
	std::lock_guard<std::mutex> lock(d->mutex);
	std::vector<std::pair<Value, Value>> entries;
	for (const auto &entry : d->entries) {
		VariantStorage key;
		VariantStorage value;
		variant_new_copy(&key, &entry.first->value);
		variant_new_copy(&value, &entry.second->value);
		entries.emplace_back(Value::from_variant(&key), Value::from_variant(&value));
	}
	return entries;
}

// Dictionary::operator[]: a missing key gets a nil entry at the end.
static GDExtensionVariantPtr gde_dictionary_operator_index(GDExtensionTypePtr p_self, GDExtensionConstVariantPtr p_key) {
	DictionaryData *d = dict(p_self);
	std::lock_guard<std::mutex> lock(d->mutex);
	const VariantStorage &key = *static_cast<const VariantStorage *>(p_key);
	for (const auto &entry : d->entries) {
		if (same_key(entry.first->value, key)) {
			// The lock ends with this return: it covers finding the entry, not what the caller
			// then does through the pointer.
			return &entry.second->value;
		}
	}
	// Even a plain read of a missing key therefore grows the dictionary, for example from 2
	// entries to 3. The key is copied, so the caller keeps its own.
	d->entries.emplace_back(std::make_unique<Slot>(p_key), std::make_unique<Slot>());
	return &d->entries.back().second->value;
}

static void builtin_dictionary_size(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	DictionaryData *d = dict(p_base);
	std::lock_guard<std::mutex> lock(d->mutex);
	*static_cast<int64_t *>(r_return) = int64_t(d->entries.size());
}

static void builtin_dictionary_has(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return, int) {
	DictionaryData *d = dict(p_base);
	std::lock_guard<std::mutex> lock(d->mutex);
	const VariantStorage &key = *static_cast<const VariantStorage *>(p_args[0]);
	bool found = false;
	for (const auto &entry : d->entries) {
		// Once found is true the comparison is skipped. Unlike operator[], a miss adds no entry.
		found = found || same_key(entry.first->value, key);
	}
	*static_cast<uint8_t *>(r_return) = found;
}

const std::vector<BuiltinMethodEntry> &dictionary_builtins() {
	// Built on the first call and kept for the rest of the program, so the returned reference
	// stays valid.
	static const std::vector<BuiltinMethodEntry> entries = {
		{ "size", 3173160232u, &builtin_dictionary_size },
		{ "has", 3680194679u, &builtin_dictionary_has },
	};
	return entries;
}

// ---- Array ----

void array_construct(void *r_dest, const std::vector<Value> &p_items) {
	// The new array is untyped whatever the items are; their types are not compared.
	ArrayData *a = new ArrayData;
	for (const Value &item : p_items) {
		a->items.push_back(std::make_unique<Slot>(item.variant_ptr()));
	}
	new (r_dest) ContainerStorage{ a };
}

// Both containers then see the same items and typing: a push_back through one changes the size of
// the other.
void array_copy_construct(void *r_dest, const void *p_src) {
	ArrayData *a = array(p_src);
	a->refs.fetch_add(1, std::memory_order_relaxed);
	new (r_dest) ContainerStorage{ a };
}

void array_destroy(void *p_self) {
	ArrayData *a = array(p_self);
	// The same countdown as for dictionaries: the holder that sees 1 deletes the body.
	if (a && a->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		delete a;
	}
	reinterpret_cast<ContainerStorage *>(p_self)->data = nullptr;
}

std::vector<Value> array_items(const void *p_self) {
	ArrayData *a = array(p_self);
	std::lock_guard<std::mutex> lock(a->mutex);
	std::vector<Value> items;
	for (const auto &item : a->items) {
		VariantStorage copy;
		variant_new_copy(&copy, &item->value);
		items.push_back(Value::from_variant(&copy));
	}
	return items;
}

// NIL is the answer for an untyped array.
GDExtensionVariantType array_element_type(const void *p_self) {
	ArrayData *a = array(p_self);
	return a->typed ? a->element_type : GDEXTENSION_VARIANT_TYPE_NIL;
}

static GDExtensionVariantPtr gde_array_operator_index(GDExtensionTypePtr p_self, GDExtensionInt p_index) {
	ArrayData *a = array(p_self);
	std::lock_guard<std::mutex> lock(a->mutex);
	// Both ends are checked before the cast to size_t, which would turn -1 into a huge index. With
	// 3 items, 0 to 2 pass, while -1 and 3 give an error and null.
	if (p_index < 0 || p_index >= int64_t(a->items.size())) {
		engine_error("Index p_index = " + itos(p_index) + " is out of bounds (size() = " + itos(int64_t(a->items.size())) + ").");
		return nullptr;
	}
	return &a->items[size_t(p_index)]->value;
}

// Array::set_typed: only an empty, untyped array can be made typed.
static void gde_array_set_typed(GDExtensionTypePtr p_self, GDExtensionVariantType p_type, GDExtensionConstStringNamePtr, GDExtensionConstVariantPtr) {
	ArrayData *a = array(p_self);
	std::lock_guard<std::mutex> lock(a->mutex);
	// Tested before the typed flag, so a typed array that has items gets this message, not the one
	// about setting the type once.
	if (!a->items.empty()) {
		engine_error("Type can only be set when array is empty.");
		return;
	}
	if (a->typed) {
		engine_error("Type can only be set once.");
		return;
	}
	a->typed = true;
	a->element_type = p_type;
}

static void builtin_array_size(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *, GDExtensionTypePtr r_return, int) {
	ArrayData *a = array(p_base);
	std::lock_guard<std::mutex> lock(a->mutex);
	*static_cast<int64_t *>(r_return) = int64_t(a->items.size());
}

// A typed array refuses an element of another type, as ContainerTypeValidate does.
static void builtin_array_push_back(GDExtensionTypePtr p_base, const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr, int) {
	ArrayData *a = array(p_base);
	std::lock_guard<std::mutex> lock(a->mutex);
	const GDExtensionVariantType type = variant_type(p_args[0]);
	// The match is exact: an int is refused by a float array, and nil by an array of any other
	// type.
	if (a->typed && type != a->element_type) {
		engine_error("Attempted to push_back a variable of type '" + variant_type_name(type) + "' into a TypedArray of type '" + variant_type_name(a->element_type) + "'.");
		return;
	}
	a->items.push_back(std::make_unique<Slot>(p_args[0]));
}

const std::vector<BuiltinMethodEntry> &array_builtins() {
	// push_back and append share one handler, so they follow the same type check.
	static const std::vector<BuiltinMethodEntry> entries = {
		{ "size", 3173160232u, &builtin_array_size },
		{ "push_back", 3316032543u, &builtin_array_push_back },
		{ "append", 3316032543u, &builtin_array_push_back },
	};
	return entries;
}

void register_container_interface(InterfaceTable &r_table) {
	add_function(r_table, "dictionary_operator_index", &gde_dictionary_operator_index);
	add_function(r_table, "array_operator_index", &gde_array_operator_index);
	add_function(r_table, "array_set_typed", &gde_array_set_typed);
}

} // namespace internal
} // namespace corvane_host
