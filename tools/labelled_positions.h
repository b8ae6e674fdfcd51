// The rows of a labelled-positions file, as the bench tools read them, and the
// replay of a claimed winning line on a plain grid. A row is
//
//   KIND x,y x,y ... | best X,Y | lose X,Y | ...
//
// KIND "win", "defend" or "quiet", the stones in the order played (the first
// player's first), then labels; only "best" and "lose" are read here, and a
// defend row must name its losing move. Header-only and engine-free, like the
// referee it builds on.
#pragma once

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "line_file.h"
#include "referee.h"

namespace kelmo::labelled {

enum Kind { WIN, DEFEND, QUIET, KIND_NB };
inline constexpr const char* KIND_NAMES[KIND_NB] = {"win", "defend", "quiet"};

struct Row {
    Kind kind = QUIET;
    std::vector<int> moves;  // squares y * GRID + x (referee.h), in the order played
    int lose = -1;           // defend rows: the move that let the opponent win
    int best = -1;           // the labelling search's move, -1 when the row names none
    std::string text;        // the row as read, for reports
};

// False for a blank line, a comment ('#'), a kind the format does not have, a
// square that does not read as one on the board, or a defend row without its
// losing move.
inline bool parseRow(const std::string& line, Row& row) {
    row = Row{};
    const std::size_t bar = line.find('|');
    std::istringstream head(line.substr(0, bar));
    std::string kind;
    if (!(head >> kind))
        return false;
    const auto named = std::find_if(std::begin(KIND_NAMES), std::end(KIND_NAMES),
                                    [&](const char* name) { return kind == name; });
    if (named == std::end(KIND_NAMES))
        return false;
    row.kind = static_cast<Kind>(named - std::begin(KIND_NAMES));
    std::string stones;
    std::getline(head, stones);
    if (!referee::parseMoveList(stones, row.moves))
        return false;
    if (bar != std::string::npos) {
        std::istringstream labels(line.substr(bar + 1));
        for (std::string word; labels >> word;) {
            if (word == "lose" && labels >> word && !referee::parseMoveSquare(word, row.lose))
                return false;
            if (word == "best" && labels >> word && !referee::parseMoveSquare(word, row.best))
                return false;
        }
    }
    if (row.kind == DEFEND && row.lose < 0)
        return false;
    row.text = line;
    return true;
}

// Every row of the file, in order; blank lines and '#' comments are passed
// over. False, with `error` saying why, when the file cannot be read or a line
// is not a row: figures over the rest would quietly leave it out.
inline bool readFile(const std::string& path, std::vector<Row>& rows, std::string& error) {
    return lines::readEvery(path, "not a labelled row", parseRow, rows, error);
}

// True when a line of `length` squares, the side to move's first, replays after
// the stones: each move on an empty square, colours alternating, the last stone
// completing five and no earlier one.
inline bool lineReplays(const std::vector<int>& moves, const int* line, int length) {
    constexpr int SQUARES = referee::GRID * referee::GRID;
    std::vector<int> cells(SQUARES, -1);
    for (std::size_t i = 0; i < moves.size(); ++i)
        cells[static_cast<std::size_t>(moves[i])] = static_cast<int>(i % 2);
    int player = static_cast<int>(moves.size() % 2);
    for (int i = 0; i < length; ++i) {
        const int s = line[i];
        if (s < 0 || s >= SQUARES || cells[static_cast<std::size_t>(s)] != -1)
            return false;
        cells[static_cast<std::size_t>(s)] = player;
        if (referee::completesFive(cells, s) != (i == length - 1))
            return false;
        player ^= 1;
    }
    return length % 2 == 1;
}

} // namespace kelmo::labelled
