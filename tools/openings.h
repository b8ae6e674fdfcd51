// The openings files that kelmo-match and kelmo-pro-bench --selfplay play from:
// one opening a line in the offset notation command-line managers read, `dx,dy`
// pairs relative to the centre (10,10) of a 20 x 20 board in move order, black first. Commas and
// blanks both separate ("-1,3, -3,-2, 3,-3" is three stones). Header-only and
// engine-free, like the referee it takes the grid from.
#pragma once

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "line_file.h"
#include "referee.h"

namespace kelmo::openings {

// An opening is laid on a 20 x 20 board around its centre; a tool that plays
// another size moves it to that board's centre.
constexpr int BOARD = 20;
constexpr int CENTRE = BOARD / 2;

// The squares (y * GRID + x, referee.h's grid) of one opening line on the 20 x
// 20 board; false for a line with anything but whole numbers in it, an odd
// count of them, a square off the board or the same square twice. An opening
// set up wrong would play every game of it from a position nobody chose, so
// nothing is read past or wrapped round the edge.
inline bool parseLine(const std::string& line, std::vector<int>& squares) {
    squares.clear();
    std::vector<int> numbers;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(", \t\r", at);
        if (at == std::string::npos)
            break;
        const std::size_t end = std::min(line.find_first_of(", \t\r", at), line.size());
        int value;
        const auto [stop, error] = std::from_chars(line.data() + at, line.data() + end, value);
        if (error != std::errc() || stop != line.data() + end)
            return false;
        numbers.push_back(value);
        at = end;
    }
    if (numbers.empty() || numbers.size() % 2 != 0)
        return false;
    std::vector<bool> taken(referee::GRID * referee::GRID, false);
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
        const int x = CENTRE + numbers[i], y = CENTRE + numbers[i + 1];
        if (x < 0 || x >= BOARD || y < 0 || y >= BOARD)
            return false;
        const int square = y * referee::GRID + x;
        if (taken[static_cast<std::size_t>(square)])
            return false;
        taken[static_cast<std::size_t>(square)] = true;
        squares.push_back(square);
    }
    return true;
}

// Every opening of the file, in order; blank lines and '#' comments are passed
// over. False, with `error` saying why, when the file cannot be read or a line
// is not an opening: a match over the rest would quietly leave one out.
inline bool readFile(const std::string& path, std::vector<std::vector<int>>& openings, std::string& error) {
    return lines::readEvery(path, "not an opening", parseLine, openings, error);
}

} // namespace kelmo::openings
