// Process entry of the pro brain: the same protocol front end as the exact
// brain's, in its GUI-friendly loop, over the pro brain's own move choice.
// `--params FILE` plays with other tuning numbers than the built-in ones (a
// tuning match's challenger); any other command-line argument (a GUI passes its
// own) is ignored.
#include <iostream>
#include <string>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "alphabeta/pro_params.h"
#include "brain/pro_brain.h"
#include "protocol/command_loop.h"

int main(int argc, char** argv) {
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
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--params")
            continue;
        kelmo::ProParams params;
        std::string error;
        if (!kelmo::readProParamsFile(argv[i + 1], params, error)) {
            std::cerr << argv[i + 1] << ": " << error << '\n';
            return 2;
        }
        brain.setParams(params);
    }
    return kelmo::runCommandLoop(std::cin, std::cout, brain);
}
