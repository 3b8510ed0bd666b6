#pragma once

namespace qx {

// A long range's readings are copied into each chart update and let go at the next one:
// tens of megabytes at a time. By default the C library hands blocks that large back to the
// system at once, and the next update faults them in again page by page, which costs far
// more than the copy itself (20 times more on a virtual machine). This keeps them for
// reuse instead: blocks up to 32 MB come from the heap, and up to 128 MB freed at its top
// stay with the program. Called once at start-up.
void keep_freed_memory_for_reuse();

}  // namespace qx
