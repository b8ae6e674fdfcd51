// Reading the bench tools' text files line by line: the openings, the labelled
// positions and the game records all come as one item a line, may have been
// written on Windows, and may carry blank lines and '#' comments between items.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// Every item of the file, in order, as parse(line, item) reads it. False, with
// `error` saying why ("cannot read FILE", or "FILE:N: WHAT: LINE" for the first
// line parse refuses), when the file cannot be read or a line is not an item:
// a reader that skipped it would leave the figures one item short unseen.
template <class Item, class Parse>
bool readEvery(const std::string& path, const char* what, Parse parse, std::vector<Item>& items,
               std::string& error) {
    items.clear();
    bool refused = false;
    const bool read = forEach(path, [&](const std::string& line, int number) {
        Item item;
        if (!parse(line, item)) {
            error = path + ":" + std::to_string(number) + ": " + what + ": " + line;
            refused = true;
            return false;
        }
        items.push_back(std::move(item));
        return true;
    });
    if (!read)
        error = "cannot read " + path;
    return read && !refused;
}

} // namespace kelmo::lines
