#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>

#include <cstddef>

namespace godot {

// A counted reference to a RefCounted object; the last one destroys it.
template <typename T>
class Ref {
	T *reference = nullptr;

	void ref(T *p_reference) {
		if (p_reference == reference) {
			return;
		}
		// Take the new reference first: the old object may be what keeps the new one alive.
		if (p_reference) {
			p_reference->reference();
		}
		unref();
		reference = p_reference;
	}

	void ref_pointer(T *p_reference) {
		if (p_reference && p_reference->init_ref()) {
			reference = p_reference;
		}
	}

public:
	Ref() = default;
	Ref(std::nullptr_t) {}
	Ref(T *p_reference) { ref_pointer(p_reference); }
	Ref(const Ref &p_from) { ref(p_from.reference); }
	Ref(Ref &&p_from) :
			reference(p_from.reference) {
		p_from.reference = nullptr;
	}
	template <typename T_Other>
	Ref(const Ref<T_Other> &p_from) { ref(dynamic_cast<T *>(p_from.ptr())); }
	~Ref() { unref(); }

	Ref &operator=(const Ref &p_from) {
		ref(p_from.reference);
		return *this;
	}
	Ref &operator=(Ref &&p_from) {
		if (this != &p_from) {
			T *taken = p_from.reference;
			p_from.reference = nullptr;
			unref();
			reference = taken;
		}
		return *this;
	}

	// Adopts an object whose reference the caller already holds (an engine Ref result).
	static Ref _gde_internal_constructor(T *p_reference) {
		Ref r;
		r.reference = p_reference;
		return r;
	}

	void instantiate() {
		unref();
		ref_pointer(memnew(T));
	}

	void unref() {
		if (reference && reference->unreference()) {
			memdelete(reference);
		}
		reference = nullptr;
	}

	bool is_valid() const { return reference != nullptr; }
	bool is_null() const { return reference == nullptr; }

	T *ptr() const { return reference; }
	T *operator->() const { return reference; }
	T &operator*() const { return *reference; }

	bool operator==(const T *p_ptr) const { return reference == p_ptr; }
	bool operator!=(const T *p_ptr) const { return reference != p_ptr; }
	bool operator==(const Ref &p_other) const { return reference == p_other.reference; }
	bool operator!=(const Ref &p_other) const { return reference != p_other.reference; }
};

} // namespace godot
