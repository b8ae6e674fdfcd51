// Reading the bench tools' text files line by line: the openings, the labelled
// positions and the game records all come as one item a line, may have been
// written on Windows, and may carry blank lines and '#' comments between items.
#pragma once

#include <fstream>
#include <string>

namespace kelmo::lines {

// True for a line that holds no item: only blanks, or a comment ('#' as its
// first non-blank character).
inline bool isBlankOrComment(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

// Calls take(line, number) for each line of the file that holds an item, in
// order, numbered from 1 as an editor counts them, without the CR a Windows
// line end leaves; stops early when take returns false. False when the file
// cannot be read.
template <class Take>
bool forEach(const std::string& path, Take take) {
    std::ifstream in(path);
    if (!in)
        return false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!isBlankOrComment(line) && !take(line, number))
            break;
    }
    return true;
}

// The message a reader gives for a line it refuses: "FILE:N: WHAT: LINE".
inline std::string refusal(const std::string& path, int number, const char* what, const std::string& line) {
    return path + ":" + std::to_string(number) + ": " + what + ": " + line;
}

} // namespace kelmo::lines
