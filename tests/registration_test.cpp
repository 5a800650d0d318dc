// The six classes as the engine's class database records them: parents and creation flags, the
// script-visible methods and properties of AudioStreamOggOpus, and the engine virtuals each class
// answers for with the engine's hashes.
#include <corvane_host/testing.h>

#include <string>
#include <vector>

using namespace corvane_host;

namespace {

class RegistrationTest : public EngineTest {};

struct ClassCase {
	std::string name;
	std::string parent;
	std::vector<std::string> overrides; // in the engine's slot order
};

void PrintTo(const ClassCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

const std::vector<std::string> STREAM_OVERRIDES = { "_instantiate_playback", "_get_stream_name", "_get_length", "_is_monophonic", "_get_bpm", "_get_beat_count",
	"_get_tags", "_get_parameter_list", "_has_loop", "_get_bar_beats" };
const std::vector<std::string> PLAYBACK_OVERRIDES = { "_start", "_stop", "_is_playing", "_get_loop_count", "_get_playback_position", "_seek",
	"_tag_used_streams", "_set_parameter", "_get_parameter", "_mix_resampled", "_get_stream_sampling_rate" };

const std::vector<ClassCase> CLASSES = {
	{ "AudioStreamOggOpus", "AudioStream", STREAM_OVERRIDES },
	{ "AudioStreamPlaybackOggOpus", "AudioStreamPlaybackResampled", PLAYBACK_OVERRIDES },
	{ "ResourceFormatLoaderOggOpus", "ResourceFormatLoader", { "_get_recognized_extensions", "_handles_type", "_get_resource_type", "_load" } },
	{ "AudioStreamFLAC", "AudioStream", STREAM_OVERRIDES },
	{ "AudioStreamPlaybackFLAC", "AudioStreamPlaybackResampled", PLAYBACK_OVERRIDES },
	{ "ResourceFormatLoaderFLAC", "ResourceFormatLoader", { "_get_recognized_extensions", "_handles_type", "_get_resource_type", "_load" } },
};

class ClassRegistration : public EngineTest, public ::testing::WithParamInterface<ClassCase> {};

std::vector<std::string> names(const std::vector<VirtualRecord> &p_virtuals) {
	std::vector<std::string> out;
	for (const VirtualRecord &v : p_virtuals) {
		out.push_back(v.name);
	}
	return out;
}

} // namespace

TEST_F(RegistrationTest, SixClassesInTheirOrder) {
	std::vector<std::string> expected;
	for (const ClassCase &c : CLASSES) {
		expected.push_back(c.name);
	}
	EXPECT_EQ(class_db::extension_classes(), expected);
}

TEST_P(ClassRegistration, IsAnOrdinaryExposedClassOfItsEngineBase) {
	const ClassCase &c = GetParam();
	const ClassRecord *record = class_db::find_class(c.name);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->parent, c.parent);
	EXPECT_TRUE(record->from_extension);
	EXPECT_FALSE(record->is_virtual);
	EXPECT_FALSE(record->is_abstract);
	EXPECT_TRUE(record->is_exposed);
	EXPECT_FALSE(record->is_runtime);
	EXPECT_TRUE(record->instantiable);
}

// Asked the way the engine asks (by name and the engine's hash), each class answers for exactly
// its overrides; every other engine virtual keeps the engine's default.
TEST_P(ClassRegistration, AnswersForExactlyItsOverridesWithTheEnginesHashes) {
	const ClassCase &c = GetParam();
	EXPECT_EQ(names(class_db::overridden_virtuals(c.name)), c.overrides);
	// A hash that is not the engine's is refused, as godot-cpp refuses it.
	for (const VirtualRecord &v : class_db::overridden_virtuals(c.name)) {
		SCOPED_TRACE(v.name);
		EXPECT_FALSE(class_db::class_overrides(c.name, v.name, v.hash + 1));
	}
}

TEST_P(ClassRegistration, OnlyTheStreamsBindScriptMethodsOrProperties) {
	const ClassCase &c = GetParam();
	const ClassRecord *record = class_db::find_class(c.name);
	ASSERT_NE(record, nullptr);
	const bool stream = c.parent == "AudioStream";
	EXPECT_EQ(record->methods.empty(), !stream);
	EXPECT_EQ(record->properties.empty(), !stream);
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassRegistration, ::testing::ValuesIn(CLASSES),
		[](const ::testing::TestParamInfo<ClassCase> &p_info) { return p_info.param.name; });

// ---- AudioStreamOggOpus, script-visible ----

namespace {

struct MethodCase {
	std::string name;
	std::vector<std::string> argument_names;
	std::vector<GDExtensionVariantType> argument_types;
	std::vector<GDExtensionClassMethodArgumentMetadata> argument_metadata;
	bool has_return;
	GDExtensionVariantType return_type;
	GDExtensionClassMethodArgumentMetadata return_metadata;
	bool is_const;
	bool is_static = false;
	std::string return_class = "";
};

constexpr auto NONE = GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
constexpr auto INT32 = GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT32;
constexpr auto DOUBLE = GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE;
constexpr auto NIL = GDEXTENSION_VARIANT_TYPE_NIL;
constexpr auto BOOL = GDEXTENSION_VARIANT_TYPE_BOOL;
constexpr auto INT = GDEXTENSION_VARIANT_TYPE_INT;
constexpr auto FLOAT = GDEXTENSION_VARIANT_TYPE_FLOAT;
constexpr auto BYTES = GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY;
constexpr auto STRING = GDEXTENSION_VARIANT_TYPE_STRING;
constexpr auto OBJECT = GDEXTENSION_VARIANT_TYPE_OBJECT;
constexpr auto DICTIONARY = GDEXTENSION_VARIANT_TYPE_DICTIONARY;

const std::vector<MethodCase> OGG_OPUS_METHODS = {
	{ "load_from_buffer", { "stream_data" }, { BYTES }, { NONE }, true, OBJECT, NONE, false, true, "AudioStreamOggOpus" },
	{ "load_from_file", { "path" }, { STRING }, { NONE }, true, OBJECT, NONE, false, true, "AudioStreamOggOpus" },
	{ "set_data", { "data" }, { BYTES }, { NONE }, false, NIL, NONE, false },
	{ "get_data", {}, {}, {}, true, BYTES, NONE, true },
	{ "is_valid", {}, {}, {}, true, BOOL, NONE, true },
	{ "get_channel_count", {}, {}, {}, true, INT, INT32, true },
	{ "set_loop", { "enabled" }, { BOOL }, { NONE }, false, NIL, NONE, false },
	{ "has_loop", {}, {}, {}, true, BOOL, NONE, true },
	{ "set_loop_offset", { "seconds" }, { FLOAT }, { DOUBLE }, false, NIL, NONE, false },
	{ "get_loop_offset", {}, {}, {}, true, FLOAT, DOUBLE, true },
	{ "set_bpm", { "bpm" }, { FLOAT }, { DOUBLE }, false, NIL, NONE, false },
	{ "get_bpm", {}, {}, {}, true, FLOAT, DOUBLE, true },
	{ "set_beat_count", { "count" }, { INT }, { INT32 }, false, NIL, NONE, false },
	{ "get_beat_count", {}, {}, {}, true, INT, INT32, true },
	{ "set_bar_beats", { "count" }, { INT }, { INT32 }, false, NIL, NONE, false },
	{ "get_bar_beats", {}, {}, {}, true, INT, INT32, true },
	{ "set_tags", { "tags" }, { DICTIONARY }, { NONE }, false, NIL, NONE, false },
	{ "get_tags", {}, {}, {}, true, DICTIONARY, NONE, true },
};

} // namespace

TEST_F(RegistrationTest, OggOpusMethodsWithTheirArgumentsInOrder) {
	const ClassRecord *record = class_db::find_class("AudioStreamOggOpus");
	ASSERT_NE(record, nullptr);
	ASSERT_EQ(record->methods.size(), OGG_OPUS_METHODS.size());
	for (size_t i = 0; i < OGG_OPUS_METHODS.size(); i++) {
		const MethodCase &expected = OGG_OPUS_METHODS[i];
		const MethodRecord &m = record->methods[i];
		SCOPED_TRACE(expected.name);
		EXPECT_EQ(m.name, expected.name);
		ASSERT_EQ(m.arguments.size(), expected.argument_names.size());
		for (size_t a = 0; a < m.arguments.size(); a++) {
			EXPECT_EQ(m.arguments[a].name, expected.argument_names[a]);
			EXPECT_EQ(m.arguments[a].type, expected.argument_types[a]);
			EXPECT_EQ(m.arguments[a].metadata, expected.argument_metadata[a]);
		}
		EXPECT_EQ(m.has_return_value, expected.has_return);
		if (expected.has_return) {
			EXPECT_EQ(m.return_value.type, expected.return_type);
			EXPECT_EQ(m.return_value.metadata, expected.return_metadata);
			EXPECT_EQ(m.return_value.class_name, expected.return_class);
		}
		EXPECT_EQ(m.is_const(), expected.is_const);
		EXPECT_EQ((m.flags & GDEXTENSION_METHOD_FLAG_STATIC) != 0, expected.is_static);
		EXPECT_EQ(m.flags & GDEXTENSION_METHOD_FLAG_VARARG, 0u);
		EXPECT_TRUE(m.has_call_func);
		EXPECT_TRUE(m.has_ptrcall_func);
		EXPECT_EQ(m.default_argument_count, 0u);
	}
}

TEST_F(RegistrationTest, OggOpusPropertiesWithTheirHintsAndUsage) {
	const ClassRecord *record = class_db::find_class("AudioStreamOggOpus");
	ASSERT_NE(record, nullptr);
	struct PropertyCase {
		std::string name;
		GDExtensionVariantType type;
		uint32_t hint;
		std::string hint_string;
		uint32_t usage;
		std::string setter, getter;
	};
	const std::vector<PropertyCase> expected = {
		{ "data", BYTES, 0, "", 2, "set_data", "get_data" },
		{ "loop", BOOL, 0, "", 6, "set_loop", "has_loop" },
		{ "loop_offset", FLOAT, 1, "0,36000,0.001,suffix:s", 6, "set_loop_offset", "get_loop_offset" },
		{ "bpm", FLOAT, 1, "0,400,0.01,or_greater", 6, "set_bpm", "get_bpm" },
		{ "beat_count", INT, 1, "0,512,1,or_greater", 6, "set_beat_count", "get_beat_count" },
		{ "bar_beats", INT, 1, "2,32,1,or_greater", 6, "set_bar_beats", "get_bar_beats" },
		{ "tags", DICTIONARY, 0, "", 2, "set_tags", "get_tags" },
	};
	ASSERT_EQ(record->properties.size(), expected.size());
	for (size_t i = 0; i < expected.size(); i++) {
		const PropertyRecord &p = record->properties[i];
		SCOPED_TRACE(expected[i].name);
		EXPECT_EQ(p.name, expected[i].name);
		EXPECT_EQ(p.type, expected[i].type);
		EXPECT_EQ(p.hint, expected[i].hint);
		EXPECT_EQ(p.hint_string, expected[i].hint_string);
		EXPECT_EQ(p.usage, expected[i].usage);
		EXPECT_EQ(p.setter, expected[i].setter);
		EXPECT_EQ(p.getter, expected[i].getter);
		EXPECT_EQ(p.class_name, "");
	}
}
