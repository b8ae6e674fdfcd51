// Referee boards of any size from small ASCII diagrams, for the rules' tests. The
// engine's diagram parser (tests/support/board_diagram.h) sets up its own 20 x 20
// board with the brain's and the opponent's stones; the referee needs black and white
// on N x N, and marks for the squares a case asks about.
//
// One row per line: 'X' black, 'O' white, '.' empty, '*' the empty square the case
// plays or asks about, '#' an empty square the case expects to be forbidden for
// black. Blanks are skipped and so are lines without cells; the first cell stands on
// (originX, originY).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "referee_rules.h"

namespace kelmo::test {

struct RuleDiagram {
    referee::Board board;
    int marked = -1;           // the '*' square, -1 without one
    std::vector<int> flagged;  // the '#' squares, ascending
};

inline RuleDiagram ruleDiagram(int size, std::string_view text, int originX = 0, int originY = 0) {
    RuleDiagram d{referee::Board(size), -1, {}};
    int y = originY;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        int x = originX;
        for (char c : text.substr(start, end - start)) {
            if (c == ' ' || c == '\t' || c == '\r')
                continue;
            if (!d.board.contains(x, y)) {
                ADD_FAILURE() << "diagram cell '" << c << "' at " << x << "," << y << " is off the " << size
                              << " x " << size << " board";
                return d;
            }
            switch (c) {
            case 'X': d.board.set(x, y, referee::Colour::Black); break;
            case 'O': d.board.set(x, y, referee::Colour::White); break;
            case '.': break;
            case '*': d.marked = d.board.square(x, y); break;
            case '#': d.flagged.push_back(d.board.square(x, y)); break;
            default: ADD_FAILURE() << "diagram character '" << c << "' is no cell"; return d;
            }
            ++x;
        }
        if (x != originX)
            ++y;
        start = end + 1;
    }
    std::sort(d.flagged.begin(), d.flagged.end());
    return d;
}

// The board with black and white swapped.
inline referee::Board swapColours(const referee::Board& board) {
    referee::Board swapped(board.size());
    for (int s = 0; s < board.squares(); ++s)
        swapped.set(s, referee::opponent(board.at(s)));
    return swapped;
}

// The board as rows of 'X', 'O' and '.', for failure messages.
inline std::string diagramText(const referee::Board& board) {
    std::string text;
    for (int y = 0; y < board.size(); ++y) {
        for (int x = 0; x < board.size(); ++x)
            text += board.at(x, y) == referee::Colour::Black ? 'X' : board.at(x, y) == referee::Colour::White ? 'O' : '.';
        text += '\n';
    }
    return text;
}

} // namespace kelmo::test
