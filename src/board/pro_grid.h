// The pro brain's grid: its boards (N x N for N up to 22) lie in the top-left
// corner of a 22 x 22 grid, the rest of which is wall. The exact brain keeps
// the 20 x 20 numbering of types.h; nothing numbered on one grid may be read
// on the other, so the names here carry the PRO prefix.
#pragma once

#include "board/types.h"

namespace kelmo {

// A pro square is y * PRO_GRID + x for column x and row y, each 0..PRO_GRID-1.
constexpr int PRO_GRID = 22;
constexpr int PRO_SQUARE_NB = PRO_GRID * PRO_GRID;

constexpr int proSquareOf(int x, int y) { return y * PRO_GRID + x; }
constexpr int proColumnOf(int square) { return square % PRO_GRID; }
constexpr int proRowOf(int square) { return square / PRO_GRID; }

// The board a game is played on until told otherwise: 20 x 20, as managers
// expect without a word about it.
constexpr int PRO_DEFAULT_SIZE = 20;

// The steps of types.h's four directions, in the same order, on this grid.
constexpr int PRO_DIRECTION_STEP[DIRECTION_NB] = {1, PRO_GRID, PRO_GRID + 1, PRO_GRID - 1};

} // namespace kelmo
