// What a referee checks on a plain grid: that a reply is a move line on
// the board (on any board size as well), and when a stone completes five in
// freestyle; and the grid's size and its "x,y" notation both ways, which every
// tool talking to a brain writes and reads. Tests and bench tools that keep their
// own copy of a game's board use it, independently of the engine; the other
// rules and sizes are in referee_rules.h. Header-only and free of GoogleTest, so that the bench tools can
// use it as well.
#pragma once

#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>
#include <span>
#include <vector>

namespace kelmo::referee {

// The grid the tools number squares on, y * GRID + x: the pro brain's, which
// holds every board a tool plays (up to 22 x 22; a 20 x 20 game in its
// top-left corner).
constexpr int GRID = 22;

// Reads a reply "x,y" (nothing after it) into the square y * size + x of a
// size x size board; false for anything else or a square off the board.
inline bool parseMoveSquare(const std::string& text, int size, int& square) {
    int x, y;
    char extra;
    if (std::sscanf(text.c_str(), "%d,%d%c", &x, &y, &extra) != 2 || x < 0 || x >= size || y < 0 || y >= size)
        return false;
    square = y * size + x;
    return true;
}

// The same on the whole grid: the square y * GRID + x.
inline bool parseMoveSquare(const std::string& text, int& square) { return parseMoveSquare(text, GRID, square); }

// The squares of a list of moves "x,y x,y ...", in order; false for a word
// that is not a square on the board or a square named twice (a board set up
// from it would hold one stone less than the list says).
inline bool parseMoveList(const std::string& text, std::vector<int>& moves) {
    moves.clear();
    std::istringstream in(text);
    std::vector<bool> taken(GRID * GRID, false);
    for (std::string word; in >> word;) {
        int square;
        if (!parseMoveSquare(word, square) || taken[static_cast<std::size_t>(square)])
            return false;
        taken[static_cast<std::size_t>(square)] = true;
        moves.push_back(square);
    }
    return true;
}

// The square y * GRID + x as the protocol writes it, "x,y".
inline std::string squareText(int square) {
    std::string text = std::to_string(square % GRID);
    // Appended piece by piece: a chain of string sums trips a false overlap warning.
    text += ',';
    text += std::to_string(square / GRID);
    return text;
}

// True when the stone on square (y * GRID + x) is one of five or more stones of
// its owner in an unbroken row, column or diagonal. cells holds one value per
// square, row by row; equal values mean the same owner. The square must hold a
// stone: the value there names the owner whose row is measured.
inline bool completesFive(std::span<const int> cells, int square) {
    if (square < 0 || cells.size() < static_cast<std::size_t>(GRID * GRID) || square >= GRID * GRID)
        return false;
    static constexpr int STEPS[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    const int owner = cells[static_cast<std::size_t>(square)];
    const int x = square % GRID, y = square / GRID;
    for (const auto& step : STEPS) {
        int run = 1;
        for (int sense : {1, -1}) {
            int cx = x + sense * step[0], cy = y + sense * step[1];
            while (cx >= 0 && cx < GRID && cy >= 0 && cy < GRID &&
                   cells[static_cast<std::size_t>(cy * GRID + cx)] == owner) {
                ++run;
                cx += sense * step[0];
                cy += sense * step[1];
            }
        }
        if (run >= 5)
            return true;
    }
    return false;
}

} // namespace kelmo::referee
