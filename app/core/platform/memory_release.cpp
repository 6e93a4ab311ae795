/*
 * Asks glibc to trim its heap with no extra padding kept; elsewhere the body is empty.
 */
#include "app/core/platform/memory_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vo {

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace vo
