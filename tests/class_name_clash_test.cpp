// An engine that already has a class of one of the library's names (a fork's own FLAC module, or
// the library loaded a second time): that format is left to it with one line, the other goes on,
// and nothing of either is corrupted or left behind at quit.
#include "support/formats.h"

#include <corvane_host/testing.h>

#include <ostream>
#include <string>
#include <vector>

using namespace corvane_host;

namespace {

struct ClashCase {
	const Format *left_alone;
	const Format *kept;
	// Which of the left-alone format's classes the engine has.
	const char *Format::*engine_class;
};

void PrintTo(const ClashCase &p_case, std::ostream *p_os) {
	*p_os << p_case.left_alone->*p_case.engine_class;
}

std::string importer_class(const Format &p_format) {
	return std::string("ResourceImporter") + p_format.name;
}

// What the library registers for the format it keeps, in an editor run.
std::vector<std::string> kept_classes(const Format &p_format) {
	return { p_format.stream_class, p_format.playback_class, p_format.loader_class, importer_class(p_format), "CorvaneWaveform", "CorvaneEditorPlugin" };
}

// The library's loaders among the engine's.
std::vector<std::string> extension_loader_classes() {
	std::vector<std::string> names;
	for (const Object &loader : resource_loader::loaders()) {
		if (class_db::find_class(loader.get_class())->from_extension) {
			names.push_back(loader.get_class());
		}
	}
	return names;
}

EngineOptions editor_with(const std::vector<std::string> &p_engine_classes) {
	EngineOptions options;
	options.run = Run::EDITOR;
	for (const std::string &name : p_engine_classes) {
		options.engine_classes.push_back({ name, "RefCounted" });
	}
	return options;
}

std::string clash_line(const std::string &p_class, const Format &p_format) {
	return "corvane: the engine already has a class named " + p_class + "; " + p_format.stream_name + " support is left to it";
}

class ClassNameClash : public ::testing::TestWithParam<ClashCase> {};

} // namespace

TEST_P(ClassNameClash, LeavesThatFormatToTheEngineWithOneLineAndKeepsTheOther) {
	const ClashCase &c = GetParam();
	const std::string engine_class = c.left_alone->*c.engine_class;
	{
		Engine engine(editor_with({ engine_class }));
		ASSERT_TRUE(start(engine, library_path()));
		EXPECT_EQ(output::take_printerr(), std::vector<std::string>{ clash_line(engine_class, *c.left_alone) });
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
		EXPECT_TRUE(output::extension_errors().empty());

		EXPECT_EQ(class_db::extension_classes(), kept_classes(*c.kept));
		EXPECT_EQ(extension_loader_classes(), std::vector<std::string>{ c.kept->loader_class });
		const ClassRecord *record = class_db::find_class(engine_class);
		ASSERT_NE(record, nullptr);
		EXPECT_FALSE(record->from_extension);
		EXPECT_EQ(record->parent, "RefCounted");
		EXPECT_TRUE(record->methods.empty());

		Object kept = Object::create(c.kept->stream_class);
		kept.call("set_data", c.kept->make(4800, 2));
		EXPECT_TRUE(kept.call("is_valid").as_bool());
		EXPECT_EQ(output::printerr_lines(), std::vector<std::string>());
	}
	// Quitting frees and unregisters only what the library registered.
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassNameClash,
		::testing::Values(ClashCase{ &FLAC, &OGG_OPUS, &Format::stream_class }, ClashCase{ &FLAC, &OGG_OPUS, &Format::playback_class },
				ClashCase{ &FLAC, &OGG_OPUS, &Format::loader_class }, ClashCase{ &OGG_OPUS, &FLAC, &Format::stream_class },
				ClashCase{ &OGG_OPUS, &FLAC, &Format::playback_class }, ClashCase{ &OGG_OPUS, &FLAC, &Format::loader_class }),
		[](const ::testing::TestParamInfo<ClashCase> &p_info) { return std::string(p_info.param.left_alone->*p_info.param.engine_class); });

// A second copy of the library meets every name taken: it registers nothing and says so per format.
TEST(ClassNameClashBoth, AnEngineWithBothFormatsGetsNothingButTheTwoLines) {
	{
		Engine engine(editor_with({ "AudioStreamOggOpus", "AudioStreamFLAC" }));
		ASSERT_TRUE(start(engine, library_path()));
		EXPECT_EQ(output::take_printerr(), (std::vector<std::string>{ clash_line("AudioStreamOggOpus", OGG_OPUS), clash_line("AudioStreamFLAC", FLAC) }));
		EXPECT_EQ(class_db::extension_classes(), std::vector<std::string>{ "CorvaneEditorPlugin" });
		EXPECT_EQ(extension_loader_classes(), std::vector<std::string>());
	}
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
}
