// libFuzzer's entry point; the build names the check that this target runs.
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    pincel_fuzz::PINCEL_FUZZ_CHECK(data, size);
    return 0;
}
