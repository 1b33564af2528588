/* Preloaded into a program under test to make one allocation fail: every malloc or
 * calloc of exactly PINCEL_TEST_FAILING_SIZE bytes gives null, so that a program's
 * out-of-memory path can be reached without exhausting the machine. The rest go on to the
 * C library's allocator; in the sanitizer build to the sanitizer's, so that its leak
 * checker sees those paths (its runtime then must not insist on coming first). */
#include <stdlib.h>

#if PINCEL_SANITIZED
#define NEXT_MALLOC __interceptor_malloc
#define NEXT_CALLOC __interceptor_calloc
#else
#define NEXT_MALLOC __libc_malloc
#define NEXT_CALLOC __libc_calloc
#endif

extern void *NEXT_MALLOC(size_t size);
extern void *NEXT_CALLOC(size_t count, size_t size);

static size_t failing_size(void) {
    /* getenv allocates nothing, so it is safe to call from inside malloc. */
    const char *text = getenv("PINCEL_TEST_FAILING_SIZE");
    return text ? strtoul(text, NULL, 10) : 0;
}

void *malloc(size_t size) {
    if (size != 0 && size == failing_size()) return NULL;
    return NEXT_MALLOC(size);
}

void *calloc(size_t count, size_t size) {
    if (count != 0 && size != 0 && count * size == failing_size()) return NULL;
    return NEXT_CALLOC(count, size);
}
