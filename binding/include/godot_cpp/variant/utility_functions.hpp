#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <array>
#include <cstddef>

namespace godot {

class UtilityFunctions {
	static void printerr_internal(const Variant **p_args, int p_arg_count);

public:
	// One line on the engine's error output: each value as text, with nothing between them.
	template <typename... Args>
	static void printerr(const Variant &p_arg1, const Args &...p_args) {
		const std::array<Variant, 1 + sizeof...(Args)> values{ { p_arg1, Variant(p_args)... } };
		std::array<const Variant *, 1 + sizeof...(Args)> args;
		for (size_t i = 0; i < values.size(); i++) {
			args[i] = &values[i];
		}
		printerr_internal(args.data(), static_cast<int>(args.size()));
	}
};

} // namespace godot
