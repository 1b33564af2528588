/* Preloaded into a program under test to make one allocation fail: every malloc or
 * calloc of exactly PINCEL_TEST_FAILING_SIZE bytes gives null, so that a program's
 * out-of-memory path can be reached without exhausting the machine. */
#include <stdlib.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);

static size_t failing_size(void) {
    /* getenv allocates nothing, so it is safe to call from inside malloc. */
    const char *text = getenv("PINCEL_TEST_FAILING_SIZE");
    return text ? strtoul(text, NULL, 10) : 0;
}

void *malloc(size_t size) {
    if (size != 0 && size == failing_size()) return NULL;
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size) {
    if (count != 0 && size != 0 && count * size == failing_size()) return NULL;
    return __libc_calloc(count, size);
}
