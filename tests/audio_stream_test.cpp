// Both stream resources as the engine and scripts use them: what set_data keeps and learns, the
// loop settings and their clamping, the `changed` signal, properties and Variant calls. The cases
// only one format has are beside this in its own file.

#include "support/formats.h"

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using corvane_host::CallResult;
using corvane_host::ClassRecord;
using corvane_host::Object;
using corvane_host::PropertyRecord;
using corvane_host::Value;
namespace class_db = corvane_host::class_db;
namespace output = corvane_host::output;

namespace {

class AudioStreamTest : public corvane_host::EngineTest, public ::testing::WithParamInterface<Format> {
protected:
	// A tone of p_seconds on p_channels channels.
	std::vector<uint8_t> file(double p_seconds, int p_channels = 1) const {
		return GetParam().make(static_cast<size_t>(GetParam().rate * p_seconds), p_channels);
	}

	// set_data, and how many times it emitted `changed`.
	static int set_data(const Object &p_stream, const std::vector<uint8_t> &p_bytes) {
		p_stream.reset_changed_count();
		p_stream.call("set_data", p_bytes);
		return p_stream.changed_count();
	}

	// Every fact the stream learned from its data is 0, and it has no length.
	void expect_no_facts(const Object &p_stream) const {
		for (const std::string &getter : GetParam().facts) {
			EXPECT_EQ(p_stream.call(getter).as_int(), 0) << getter;
		}
		EXPECT_EQ(p_stream.call_virtual("_get_length").as_float(), 0.0);
		EXPECT_FALSE(p_stream.call("is_valid").as_bool());
	}
};

TEST_P(AudioStreamTest, ANewResourceIsEmptyAndInvalid) {
	Object stream = Object::create(GetParam().stream_class);
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream.call("get_data").as_bytes(), std::vector<uint8_t>());
	expect_no_facts(stream);
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 0.0);
	EXPECT_EQ(stream.call("get_loop_end").as_float(), 0.0);
	EXPECT_EQ(stream.call_virtual("_get_stream_name").as_string(), GetParam().stream_name);
	EXPECT_EQ(stream.changed_count(), 0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamTest, AMonoFileOfTwoSecondsLastsTwoSeconds) {
	const std::vector<uint8_t> bytes = file(2.0);
	Object stream = Object::create(GetParam().stream_class);
	EXPECT_EQ(set_data(stream, bytes), 1);
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 2.0);
	EXPECT_EQ(stream.call("get_channel_count").as_int(), 1);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamTest, EmptyDataIsInvalidWithoutAMessage) {
	Object stream = make_stream(GetParam().stream_class, file(1.0, 2));
	ASSERT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_EQ(set_data(stream, {}), 1);
	EXPECT_EQ(stream.call("get_data").as_bytes(), std::vector<uint8_t>());
	expect_no_facts(stream);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// Bytes that are not the format after valid ones: kept, invalid, every fact gone, one line.
TEST_P(AudioStreamTest, InvalidDataIsKeptAndPrintsItsLine) {
	Object stream = make_stream(GetParam().stream_class, file(1.0, 2));
	const std::vector<uint8_t> bytes = GetParam().invalid();
	EXPECT_EQ(set_data(stream, bytes), 1);
	EXPECT_EQ(output::take_printerr(), GetParam().invalid_lines);
	EXPECT_EQ(stream.call("get_data").as_bytes(), bytes);
	expect_no_facts(stream);
}

// The loop end as the offset: a script sets data first; a saved resource restores it first.
TEST_P(AudioStreamTest, LoopOffsetAndEndAreClampedToTheLengthAtTheTimeTheyAreSet) {
	struct Case {
		double length; // 0.0: no data
		double asked;
		double stored;
	};
	const Case cases[] = {
		{ 2.0, -1.0, 0.0 },
		{ 2.0, 0.0, 0.0 },
		{ 2.0, 0.5, 0.5 },
		{ 2.0, 1.25, 1.25 },
		{ 2.0, 2.0, 2.0 },
		{ 2.0, 3.0, 2.0 },
		{ 2.0, 1e9, 2.0 },
		{ 0.0, 1.5, 0.0 },
		{ 0.0, -1.5, 0.0 },
		// Not a position: a playback would turn it into a sample index.
		{ 2.0, std::numeric_limits<double>::quiet_NaN(), 0.0 },
		{ 2.0, std::numeric_limits<double>::infinity(), 2.0 },
		{ 2.0, -std::numeric_limits<double>::infinity(), 0.0 },
	};
	const std::vector<uint8_t> two_seconds = file(2.0);
	Object stream = Object::create(GetParam().stream_class);
	for (const char *setting : { "loop_offset", "loop_end" }) {
		for (const Case &c : cases) {
			SCOPED_TRACE(std::string(setting) + " " + std::to_string(c.length) + " " + std::to_string(c.asked));
			set_data(stream, c.length > 0.0 ? two_seconds : std::vector<uint8_t>());
			stream.reset_changed_count();
			stream.call(std::string("set_") + setting, c.asked);
			EXPECT_EQ(stream.call(std::string("get_") + setting).as_float(), c.stored);
			EXPECT_EQ(stream.changed_count(), 1);
		}
	}
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_P(AudioStreamTest, NewDataNeitherResetsNorReclampsTheLoopSettings) {
	Object stream = make_stream(GetParam().stream_class, file(2.0));
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 1.8);
	stream.call("set_loop_end", 1.9);
	set_data(stream, file(1.0));
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 1.0);
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 1.8);
	EXPECT_EQ(stream.call("get_loop_end").as_float(), 1.9);
	EXPECT_TRUE(stream.call("has_loop").as_bool());
	for (const std::vector<uint8_t> &bytes : { GetParam().invalid(), std::vector<uint8_t>() }) {
		set_data(stream, bytes);
		output::clear_printerr();
		EXPECT_EQ(stream.call("get_loop_offset").as_float(), 1.8);
		EXPECT_EQ(stream.call("get_loop_end").as_float(), 1.9);
		EXPECT_TRUE(stream.call("has_loop").as_bool());
	}
}

TEST_P(AudioStreamTest, EverySetterEmitsChangedOnEveryCall) {
	const std::vector<uint8_t> bytes = file(1.0);
	Object stream = Object::create(GetParam().stream_class);
	stream.call("set_data", bytes);
	stream.call("set_data", bytes);
	EXPECT_EQ(stream.changed_count(), 2);
	stream.call("set_loop", true);
	stream.call("set_loop", true);
	EXPECT_EQ(stream.changed_count(), 4);
	EXPECT_TRUE(stream.call("has_loop").as_bool());
	stream.call("set_loop_offset", 0.25);
	stream.call("set_loop_offset", 0.25);
	EXPECT_EQ(stream.changed_count(), 6);
	stream.call("set_loop", false);
	EXPECT_EQ(stream.changed_count(), 7);
	EXPECT_FALSE(stream.call("has_loop").as_bool());
	stream.call("set_loop_end", 0.5);
	stream.call("set_loop_end", 0.5);
	EXPECT_EQ(stream.changed_count(), 9);
	stream.call("set_data", GetParam().invalid());
	EXPECT_EQ(stream.changed_count(), 10);
	output::clear_printerr();
}

// What the engine asks of any stream: its name, and that players may overlap its playbacks.
TEST_P(AudioStreamTest, FixedAnswersOfTheVirtuals) {
	for (const std::vector<uint8_t> &bytes : { std::vector<uint8_t>(), file(1.0), file(1.0, 2) }) {
		Object stream = make_stream(GetParam().stream_class, bytes);
		EXPECT_FALSE(stream.call_virtual("_is_monophonic").as_bool());
		EXPECT_EQ(stream.call_virtual("_get_bpm").as_float(), 0.0);
		EXPECT_EQ(stream.call_virtual("_get_beat_count").as_int(), 0);
		EXPECT_EQ(stream.call_virtual("_get_stream_name").as_string(), GetParam().stream_name);
	}
}

// The resource keeps the array it was given and hands out copies that share its bytes.
TEST_P(AudioStreamTest, GetDataSharesTheStoredBytes) {
	const Value given(file(1.0));
	Object stream = Object::create(GetParam().stream_class);
	stream.call("set_data", given);
	const Value first = stream.call("get_data");
	const Value second = stream.call("get_data");
	EXPECT_TRUE(first.shares_storage_with(given));
	EXPECT_TRUE(second.shares_storage_with(first));
}

// Scripts and resource files reach the resource through Variant calls and its properties.
TEST_P(AudioStreamTest, PropertiesSetInSavedOrderRestoreTheResource) {
	const std::vector<uint8_t> bytes = file(2.0);
	Object stream = Object::create(GetParam().stream_class);
	stream.set("data", bytes);
	stream.set("loop", true);
	stream.set("loop_offset", 1.25);
	stream.set("loop_end", 1.75);
	EXPECT_EQ(stream.get("data").as_bytes(), bytes);
	EXPECT_TRUE(stream.get("loop").as_bool());
	EXPECT_EQ(stream.get("loop_offset").as_float(), 1.25);
	EXPECT_EQ(stream.get("loop_end").as_float(), 1.75);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 2.0);
	EXPECT_EQ(stream.changed_count(), 4);
}

// As a .res file saves a resource and loads it back: every stored property read in the class's
// order, then set in that order on a new one. The data comes before the loop settings, whose
// clamping needs its length.
TEST_P(AudioStreamTest, ASavedResourceComesBackWithItsValues) {
	Object saved = make_stream(GetParam().stream_class, file(2.0));
	saved.set("loop", true);
	saved.set("loop_offset", 1.25);
	saved.set("loop_end", 1.75);
	saved.set("bpm", 96.0);
	const ClassRecord *record = class_db::find_class(GetParam().stream_class);
	ASSERT_NE(record, nullptr);
	std::vector<std::pair<std::string, Value>> stored;
	for (const PropertyRecord &property : record->properties) {
		if (property.usage & 2) { // PROPERTY_USAGE_STORAGE
			stored.emplace_back(property.name, saved.get(property.name));
		}
	}
	Object loaded = Object::create(GetParam().stream_class);
	for (const auto &[name, value] : stored) {
		loaded.set(name, value);
	}
	for (const auto &[name, value] : stored) {
		EXPECT_EQ(loaded.get(name).stringify(), value.stringify()) << name;
	}
	EXPECT_EQ(loaded.get("loop_end").as_float(), 1.75);
}

TEST_P(AudioStreamTest, VariantCallsConvertArgumentsAsTheEngineAllows) {
	Object stream = make_stream(GetParam().stream_class, file(2.0));
	EXPECT_TRUE(stream.variant_call_args("set_loop_offset", { Value(1) }).ok());
	EXPECT_EQ(stream.variant_call("get_loop_offset").as_float(), 1.0);
	EXPECT_TRUE(stream.variant_call_args("set_loop", { Value(1) }).ok());
	EXPECT_TRUE(stream.variant_call("has_loop").as_bool());
	EXPECT_EQ(stream.variant_call("get_channel_count").as_int(), 1);

	struct Case {
		std::string method;
		std::vector<Value> args;
		GDExtensionCallErrorType error;
		int32_t argument;
		int32_t expected;
	};
	const std::vector<Case> cases = {
		{ "set_loop_offset", { Value("far") }, GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, 0, GDEXTENSION_VARIANT_TYPE_FLOAT },
		{ "set_data", { Value(3) }, GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, 0, GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY },
		{ "set_loop", {}, GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, 0, 1 },
		{ "is_valid", { Value(true) }, GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, 0, 0 },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.method);
		stream.reset_changed_count();
		const CallResult r = stream.variant_call_args(c.method, c.args);
		EXPECT_EQ(r.error.error, c.error);
		EXPECT_EQ(r.error.argument, c.argument);
		EXPECT_EQ(r.error.expected, c.expected);
		EXPECT_EQ(stream.changed_count(), 0);
	}
	// The refused calls changed nothing.
	EXPECT_EQ(stream.call("get_loop_offset").as_float(), 1.0);
	EXPECT_TRUE(stream.call("is_valid").as_bool());
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioStreamTest, ::testing::ValuesIn(formats()), format_test_name);

} // namespace
