// The sanitizer build's way to make one allocation fail: preloaded ahead of the sanitizer's
// runtime (which then must not insist on coming first), every malloc or calloc of exactly
// PINCEL_TEST_FAILING_SIZE bytes gives null and the rest go on to the sanitizer's own, so
// that its leak checker sees the viewers' out-of-memory paths.
#include <cstddef>
#include <cstdlib>

extern "C" {

void *__interceptor_malloc(size_t size);
void *__interceptor_calloc(size_t count, size_t size);

namespace {

// getenv allocates nothing, so it is safe to call from inside malloc.
size_t failing_size() {
    const char *text = std::getenv("PINCEL_TEST_FAILING_SIZE");
    return text ? std::strtoul(text, nullptr, 10) : 0;
}

}  // namespace

void *malloc(size_t size) noexcept {
    if (size != 0 && size == failing_size()) return nullptr;
    return __interceptor_malloc(size);
}

void *calloc(size_t count, size_t size) noexcept {
    if (count != 0 && size != 0 && count * size == failing_size()) return nullptr;
    return __interceptor_calloc(count, size);
}
}
