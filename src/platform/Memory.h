#pragma once

namespace platform {

// Gives the free pages of the process's heap back to the system. The allocator keeps what was
// freed for reuse, in one pool per thread that allocated it: after a big structure is freed, the
// memory it held would stay resident. Costs a walk of the free lists: call it off the main
// thread, after freeing much at once.
void giveBackFreeMemory();

} // namespace platform
