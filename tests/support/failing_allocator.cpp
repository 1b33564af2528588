/*
 * Stands in for malloc, calloc and free under the linker's wrap option, where the __real_ names
 * reach the true allocator. Each request goes through refused(), which notes its size and decides,
 * and a granted block then goes through had(), which records it until it is freed.
 */
#include "support/failing_allocator.h"

namespace testing_support {

Allocations &allocations() {
    static Allocations a;
    return a;
}

namespace {

bool refused(size_t bytes) {
    Allocations &a = allocations();
    // Noted before the decision, so refused requests are recorded too.
    a.last = bytes;
    if (a.watching) a.sizes.push_back(bytes);
    return (a.fail_size != 0 && bytes == a.fail_size) || bytes > a.fail_above;
}

void *had(void *p) {
    if (p && allocations().watching) allocations().live.insert(p);
    return p;
}

}  // namespace

}  // namespace testing_support

extern "C" {

void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void __real_free(void *p);

void *__wrap_malloc(size_t size) {
    using namespace testing_support;
    return refused(size) ? nullptr : had(__real_malloc(size));
}

void *__wrap_calloc(size_t count, size_t size) {
    using namespace testing_support;
    return refused(count * size) ? nullptr : had(__real_calloc(count, size));
}

void __wrap_free(void *p) {
    // Erasing a block that was had before watching began does nothing.
    if (testing_support::allocations().watching) testing_support::allocations().live.erase(p);
    __real_free(p);
}

}  // extern "C"
