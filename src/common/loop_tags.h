#pragma once

// Loop points a file names in its comments, as RPG Maker soundtracks write them and SDL_mixer
// reads them: LOOPSTART, with LOOPEND (the first sample after the loop) or LOOPLENGTH, each a
// sample position at the stream's rate, or with ':' a time, MM:SS.sss or HH:MM:SS.sss. Both
// streams and the editor's importer read them from a stream's tags through here.

#include "clamp_time.h"

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace godot {

struct LoopTags {
	// A usable LOOPSTART: without one, the other two mean nothing.
	bool found = false;
	int64_t start = 0;
	// The first sample after the loop; -1 when the file names none and the loop runs to the end.
	int64_t end = -1;
};

namespace loop_tags_detail {

constexpr int64_t MOST = std::numeric_limits<int64_t>::max();

inline bool is_digits(const std::string &p_text) {
	if (p_text.empty()) {
		return false;
	}
	for (const char c : p_text) {
		if (c < '0' || c > '9') {
			return false;
		}
	}
	return true;
}

// Digits as a number; past what any file holds it saturates, which is beyond the data anyway.
inline int64_t digits_value(const std::string &p_digits) {
	int64_t value = 0;
	for (const char c : p_digits) {
		if (value > (MOST - 9) / 10) {
			return MOST;
		}
		value = value * 10 + (c - '0');
	}
	return value;
}

// A tag's text as samples at p_rate; false when it is neither a whole number nor a time. A sign
// in front makes it negative, which r_negative says. Parsed by hand: strtod would follow the
// process's locale for the decimal point.
inline bool parse_value(const std::string &p_text, double p_rate, int64_t &r_samples, bool &r_negative) {
	const size_t first = p_text.find_first_not_of(" \t");
	if (first == std::string::npos) {
		return false;
	}
	std::string text = p_text.substr(first, p_text.find_last_not_of(" \t") + 1 - first);
	r_negative = text[0] == '-';
	if (r_negative) {
		text.erase(0, 1);
	}
	if (text.find(':') == std::string::npos) {
		if (!is_digits(text)) {
			return false;
		}
		r_samples = digits_value(text);
		return true;
	}
	// [HH:]MM:SS[.fraction]
	double seconds = 0.0;
	size_t fields = 0;
	size_t at = 0;
	for (;;) {
		const size_t colon = text.find(':', at);
		const std::string field = text.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
		fields++;
		if (colon != std::string::npos) {
			if (!is_digits(field)) {
				return false;
			}
			seconds = (seconds + static_cast<double>(digits_value(field))) * 60.0;
			at = colon + 1;
			continue;
		}
		const size_t dot = field.find('.');
		const std::string whole = field.substr(0, dot);
		const std::string fraction = dot == std::string::npos ? std::string("0") : field.substr(dot + 1);
		if (fields > 3 || !is_digits(whole) || !is_digits(fraction)) {
			return false;
		}
		double part = 0.0;
		for (size_t i = fraction.size(); i-- > 0;) {
			part = (part + (fraction[i] - '0')) / 10.0;
		}
		seconds += static_cast<double>(digits_value(whole)) + part;
		break;
	}
	const double samples = std::round(seconds * p_rate);
	r_samples = samples < 9.0e18 ? static_cast<int64_t>(samples) : MOST;
	return true;
}

inline void warn(const char *p_field, const std::string &p_text, const char *p_reason) {
	const std::string message = std::string("Ignored loop tag ") + p_field + "=\"" + p_text + "\": " + p_reason + ".";
	WARN_PRINT(message.c_str());
}

// The tag's text, when the tags hold the field (keyed lower-cased, as set_data fills them).
inline bool text_of(const Dictionary &p_tags, const char *p_key, std::string &r_text) {
	Dictionary tags = p_tags;
	if (!tags.has(p_key)) {
		return false;
	}
	const Variant value = tags[p_key];
	if (value.get_type() == Variant::STRING) {
		r_text = String(value).utf8().get_data();
	} else if (value.get_type() == Variant::INT) {
		r_text = std::to_string(static_cast<int64_t>(value));
	} else {
		// Only a script puts anything else there.
		r_text = "(not text)";
	}
	return true;
}

} // namespace loop_tags_detail

// The loop points in p_tags, in samples at p_rate, for data of p_length seconds. A field that is
// not a number, is negative, lies beyond the data, or ends the loop at or before its start is
// ignored with one warning naming it (none with p_warn false). LOOPEND, when there, is read
// instead of LOOPLENGTH.
inline LoopTags read_loop_tags(const Dictionary &p_tags, double p_rate, double p_length, bool p_warn = true) {
	using namespace loop_tags_detail;
	const auto warn = [p_warn](const char *p_field, const std::string &p_text, const char *p_reason) {
		if (p_warn) {
			loop_tags_detail::warn(p_field, p_text, p_reason);
		}
	};
	LoopTags points;
	const int64_t total = p_length > 0.0 && p_rate > 0.0 ? std::llround(p_length * p_rate) : 0;
	std::string text;
	if (!text_of(p_tags, "loopstart", text)) {
		return points;
	}
	int64_t start = 0;
	bool negative = false;
	if (!parse_value(text, p_rate, start, negative)) {
		warn("LOOPSTART", text, "not a sample position or a time");
		return points;
	}
	if (negative) {
		warn("LOOPSTART", text, "negative");
		return points;
	}
	// The loop's first sample must be one the data has.
	if (start >= total) {
		warn("LOOPSTART", text, "beyond the end of the data");
		return points;
	}
	points.found = true;
	points.start = start;

	const bool by_end = text_of(p_tags, "loopend", text);
	if (!by_end && !text_of(p_tags, "looplength", text)) {
		return points;
	}
	const char *field = by_end ? "LOOPEND" : "LOOPLENGTH";
	int64_t value = 0;
	if (!parse_value(text, p_rate, value, negative)) {
		warn(field, text, "not a sample position or a time");
		return points;
	}
	if (negative) {
		warn(field, text, "negative");
		return points;
	}
	const int64_t end = by_end ? value : (value > MOST - start ? MOST : start + value);
	if (end > total) {
		warn(field, text, "beyond the end of the data");
	} else if (end <= start) {
		warn(field, text, "ends the loop at or before LOOPSTART");
	} else {
		points.end = end;
	}
	return points;
}

// Seconds that a playback turns back into sample p_samples at p_rate. Playbacks take a time's
// sample as floor(time × rate), and the plain quotient comes back one short for some samples.
inline double loop_tag_seconds(int64_t p_samples, double p_rate) {
	double seconds = static_cast<double>(p_samples) / p_rate;
	while (static_cast<int64_t>(p_rate * seconds) < p_samples) {
		seconds = std::nextafter(seconds, std::numeric_limits<double>::infinity());
	}
	return seconds;
}

// The loop as the streams' settings hold it: loop_offset and loop_end in seconds within 0 and
// p_length, loop_end 0.0 where the file names no end.
struct LoopTimes {
	double offset = 0.0;
	double end = 0.0;
};

inline LoopTimes loop_tag_times(const LoopTags &p_points, double p_rate, double p_length) {
	LoopTimes times;
	times.offset = clamp_time(loop_tag_seconds(p_points.start, p_rate), p_length);
	times.end = p_points.end < 0 ? 0.0 : clamp_time(loop_tag_seconds(p_points.end, p_rate), p_length);
	return times;
}

} // namespace godot
