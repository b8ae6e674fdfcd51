// Process entry of the pro brain: the same protocol front end as the exact
// brain's, over the pro brain's own move choice. `--params FILE` plays with
// other tuning numbers than the built-in ones (a tuning match's challenger).
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "alphabeta/pro_params.h"
#include "brain/pro_brain.h"
#include "protocol/command_loop.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // The brain holds its tables through a pointer; the object itself is small.
    kelmo::ProBrain brain;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) != "--params")
            continue;
        std::ifstream file(argv[i + 1], std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        kelmo::ProParams params;
        std::string error;
        if (!file || !kelmo::readProParams(text.str(), params, error)) {
            std::cerr << argv[i + 1] << ": " << (file ? error : "cannot be read") << '\n';
            return 2;
        }
        brain.setParams(params);
    }
    return kelmo::runCommandLoop(std::cin, std::cout, brain);
}
