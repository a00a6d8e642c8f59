#pragma once

// Gives the memory the C library keeps free back to the system (glibc's malloc_trim; nothing
// elsewhere). For idle moments after a large piece of work that freed about as much as it
// kept, such as opening a long chat: otherwise the process stays that much bigger for good.
void releaseFreedMemory();
