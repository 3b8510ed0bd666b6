#include "store/memory_reuse.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qx {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest the library takes
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

}  // namespace qx
