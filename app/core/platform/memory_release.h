#pragma once

// Gives the allocator's free pages back to the system. Closing a screen frees
// its widgets and pictures, but the C library keeps most of what was freed in
// its heap for later; this hands the unused pages back, so the resident size
// follows what is in use. A no-op where the C library cannot.

namespace vo {

void releaseFreeMemory();

} // namespace vo
