// gtest helpers: a fixture that starts the stand-in engine with the built library
// (CORVANE_LIBRARY_PATH) before each test and tears it down after.
//
//   class MyTest : public corvane_host::EngineTest {};
//   TEST_F(MyTest, Length) {
//       corvane_host::Object stream = corvane_host::Object::create("AudioStreamOggOpus");
//       stream.call("set_data", bytes);
//       EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 2.0);
//       EXPECT_EQ(corvane_host::output::take_printerr(), std::vector<std::string>{});
//   }
#pragma once

#include "class_db.h"
#include "editor_help.h"
#include "engine.h"
#include "object.h"
#include "output.h"
#include "resource_loader.h"
#include "value.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvane_host {

inline std::string library_path() {
#ifdef CORVANE_LIBRARY_PATH
	return CORVANE_LIBRARY_PATH;
#else
	return std::string();
#endif
}

class EngineTest : public ::testing::Test {
protected:
	// Override to present another engine (version, hidden interface functions).
	virtual EngineOptions engine_options() const { return EngineOptions(); }
	// Override to stop after open_library (no level entered) or to change the path.
	virtual bool initialize_levels() const { return true; }

	void SetUp() override {
		engine = std::make_unique<Engine>(engine_options());
		ASSERT_TRUE(engine->open_library(library_path())) << "library: " << library_path();
		if (initialize_levels()) {
			engine->initialize_all();
		}
		output::clear_all();
	}

	// Objects the test still holds must be released before this runs (keep them local to the
	// test body, or reset them). Fails the test when the stand-in recorded engine errors the
	// test did not clear, leaked objects at shutdown included.
	void TearDown() override {
		engine.reset();
		EXPECT_EQ(output::engine_errors(), std::vector<std::string>());
	}

	std::unique_ptr<Engine> engine;
};

} // namespace corvane_host
