// ResourceFormatLoaderFLAC, what only it answers. What both loaders share is in
// resource_format_loader_test.cpp.

#include <corvane_host/testing.h>

#include <gtest/gtest.h>

using corvane_host::Object;
using corvane_host::Value;

namespace {

class FlacLoaderTest : public corvane_host::EngineTest {};

// The engine never asks with an empty type; this loader handles only the types it names.
TEST_F(FlacLoaderTest, DoesNotHandleAnEmptyType) {
	EXPECT_FALSE(Object::create("ResourceFormatLoaderFLAC").call_virtual("_handles_type", Value::string_name("")).as_bool());
}

} // namespace
