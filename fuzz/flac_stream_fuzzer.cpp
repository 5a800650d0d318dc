// The input's file bytes go to AudioStreamFLAC.set_data; a valid stream is then played under
// the input's control program.
#include "fuzz_driver.h"
#include "fuzz_engine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_engine::start();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_engine::check(fuzz_driver::run_stream_input("AudioStreamFLAC", p_data, p_size));
	return 0;
}
