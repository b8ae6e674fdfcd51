// The game records kelmo-match --record writes and kelmo-pro-bench --fit reads:
// one game a line,
//
//   game N opening O first A: A wins | x,y x,y ...
//
// the game's number, its opening's, the brain that moved first from it and the
// result, then every stone in the order played, the opening's first (black
// first). Writer and reader live together so that neither drifts from the
// other. Header-only and engine-free, like the referee it takes the notation from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "line_file.h"
#include "referee.h"

namespace kelmo::records {

// The record line of a game, without its line end.
inline std::string format(int game, int opening, char first, const std::string& result,
                          const std::vector<int>& stones) {
    std::string line = "game " + std::to_string(game) + " opening " + std::to_string(opening) + " first ";
    line += first;
    line += ": ";
    line += result;
    line += " |";
    for (int square : stones) {
        line += ' ';
        line += referee::squareText(square);
    }
    return line;
}

// The stones of one record line as squares y * GRID + x (referee.h); false for a line that
// is not a game or names a square off the board or twice.
inline bool parse(const std::string& line, std::vector<int>& moves) {
    moves.clear();
    const std::size_t bar = line.find('|');
    if (line.rfind("game ", 0) != 0 || bar == std::string::npos)
        return false;
    return referee::parseMoveList(line.substr(bar + 1), moves) && !moves.empty();
}

// Every game of the file, in order, and how many lines were not games. A
// record is written a game at a time while the match runs, so a match killed
// midway leaves a cut line at the end: a line that does not read is counted,
// not fatal. Blank lines and '#' comments are passed over. False, with `error`
// saying why, when the file cannot be read.
inline bool readFile(const std::string& path, std::vector<std::vector<int>>& games, int& refused,
                     std::string& error) {
    games.clear();
    refused = 0;
    const bool read = lines::forEach(path, [&](const std::string& line, int) {
        std::vector<int> moves;
        if (parse(line, moves))
            games.push_back(std::move(moves));
        else
            ++refused;
        return true;
    });
    if (!read)
        error = "cannot read " + path;
    return read;
}

} // namespace kelmo::records
