// ResourceFormatLoaderOggOpus, what only it answers. What both loaders share is in
// resource_format_loader_test.cpp.

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

using corvane_host::Object;
using corvane_host::Value;

namespace {

class OggOpusLoaderTest : public corvane_host::EngineTest {};

// The engine never asks with an empty type; this loader answers it as it answers any of its own.
TEST_F(OggOpusLoaderTest, HandlesAnEmptyType) {
	EXPECT_TRUE(Object::create("ResourceFormatLoaderOggOpus").call_virtual("_handles_type", Value::string_name("")).as_bool());
}

} // namespace
