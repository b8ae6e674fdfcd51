// Process entry of the pro brain: the same protocol front end as the exact
// brain's, in its GUI-friendly loop, over the pro brain's own move choice. Any
// command-line arguments (a GUI passes its own) are ignored.
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "brain/pro_brain.h"
#include "protocol/command_loop.h"

int main() {
#if defined(__GLIBC__)
    // The search runs on a thread of its own, and glibc would give that thread
    // a heap arena of its own: 64 MiB of address space reserved at its first
    // allocation, which managers that judge peak virtual memory would count
    // against max_memory. One arena for the process keeps the reserve out.
    mallopt(M_ARENA_MAX, 1);
#endif
    std::ios::sync_with_stdio(false);
    // The brain holds its tables through a pointer; the object itself is small.
    kelmo::ProBrain brain;
    return kelmo::runCommandLoop(std::cin, std::cout, brain);
}
