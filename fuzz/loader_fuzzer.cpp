// The input is written to a file named for one of the loaders' extensions and loaded by path.
#include "fuzz_driver.h"
#include "fuzz_engine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_engine::start();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_engine::check(fuzz_driver::run_loader_input(fuzz_engine::scratch_directory(), p_data, p_size));
	return 0;
}
