// The allocator of the tests that make the library's allocations fail or watch them. Such a
// test links failing_allocator.cpp with malloc, calloc and free wrapped
// (pincel_failing_allocator in tests/CMakeLists.txt), so every block the library asks for
// or gives back passes here; the test's own containers allocate through operator new and
// are not seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace testing_support {

struct Allocations {
    // A request fails when it is for exactly `fail_size` bytes (0: none is) or for more
    // than `fail_above` (0: every one is).
    size_t fail_size = 0;
    size_t fail_above = SIZE_MAX;
    size_t last = 0;  // the bytes of the latest request
    // While `watching`: every request's bytes in order, and the blocks had and not freed.
    bool watching = false;
    std::vector<size_t> sizes;
    std::set<void *> live;
};

Allocations &allocations();

// Allocations as they were at the start, both on the way in and on the way out.
struct AllocationScope {
    AllocationScope() { allocations() = {}; }
    ~AllocationScope() { allocations() = {}; }
    AllocationScope(const AllocationScope &) = delete;
    AllocationScope &operator=(const AllocationScope &) = delete;
};

}  // namespace testing_support
