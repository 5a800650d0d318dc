#pragma once

// The one engine a fuzz target runs for its whole life, started with the library of this build.

#include <string>

namespace fuzz_engine {

// Opens the library and enters every level; exits the process if that fails.
void start();
// A scratch directory of this process, for files the loaders read.
const std::string &scratch_directory();
// Aborts with the message when a run reported a failure, so libFuzzer keeps the input.
void check(const std::string &p_failure);

} // namespace fuzz_engine
