// Renju positions for black, with what a stone of black's on the '*' square does:
// the cases that tell a real three from a false one, fours in one line and across
// two, fives and overlines beside other shapes. Both the referee's tests and the
// engine's rule tests judge them, so that the two readings of renju answer alike.
#pragma once

#include <vector>

#include "referee_rules.h"

namespace kelmo::test {

// Renju, black to play the '*' square of a diagram set up at (x, y) on 15 x 15.
struct RenjuCase {
    const char* what;
    const char* diagram;
    referee::Verdict verdict;  // Forbidden, Win or Play
    int x = 3, y = 3;
};

inline const std::vector<RenjuCase>& renjuCases() {
    static const std::vector<RenjuCase> cases = {
        {"double three", R"(
            . . . . . . .
            . . . . X . .
            . . . . X . .
            . . X X * . .
            . . . . . . .
            . . . . . . .)",
         referee::Verdict::Forbidden},
        {"a three closed at one end is no three", R"(
            . . . . . . .
            . . . . X . .
            . . . . X . .
            . O X X * . .
            . . . . . . .
            . . . . . . .)",
         referee::Verdict::Play},
        {"a three against the edge is no three", R"(
            . . X . . .
            . . X . . .
            X X * . . .
            . . . . . .
            . . . . . .)",
         referee::Verdict::Play, 0, 3},
        {"a square off the edge it is a three", R"(
            . . . X . .
            . . . X . .
            . X X * . .
            . . . . . .
            . . . . . .)",
         referee::Verdict::Forbidden, 0, 3},
        {"split three and three", R"(
            . . . . . . .
            . . . . X . .
            . . . . X . .
            . X . X * . .
            . . . . . . .
            . . . . . . .)",
         referee::Verdict::Forbidden},
        {"a split three closed at one end is no three", R"(
            . . . . . . .
            . . . . X . .
            . . . . X . .
            O X . X * . .
            . . . . . . .
            . . . . . . .)",
         referee::Verdict::Play},
        // Each straight four this row could become would have a black stone past an
        // end, so its five would be six: no three.
        {"a three whose fours would all be overlines", R"(
            . . . . . . . . .
            . . . . . X . . .
            . . . . . X . . .
            X . . X X * . . X
            . . . . . . . . .
            . . . . . . . . .)",
         referee::Verdict::Play, 2, 3},
        {"the same three with room on one side", R"(
            . . . . . . . . .
            . . . . . X . . .
            . . . . . X . . .
            X . . X X * . . .
            . . . . . . . . .
            . . . . . . . . .)",
         referee::Verdict::Forbidden, 2, 3},
        {"four and three", R"(
            . . . . . . .
            . . . . X . .
            . . . . X . .
            . X X X * . .
            . . . . . . .
            . . . . . . .)",
         referee::Verdict::Play},
        {"a straight four is a single four", ". X X * X . .", referee::Verdict::Play},
        // The row's four was there before the stone; only the column's is its own.
        {"a four already in the row is not this stone's", R"(
            . . . . . . X
            . . . . . . X
            . . . . . . X
            X X X X . . *
            . . . . . . .)",
         referee::Verdict::Play},
        {"double four across two lines", R"(
            . . . . X . .
            . . . . X . .
            . . . . X . .
            . X X X * . .
            . . . . . . .)",
         referee::Verdict::Forbidden},
        {"double four in one line, X.XXX.X", "X . X * X . X", referee::Verdict::Forbidden},
        {"double four in one line, XXX.X.XXX", "X X X . * . X X X", referee::Verdict::Forbidden},
        {"double four in one line, XX.XX.XX", "X X . * X . X X", referee::Verdict::Forbidden},
        {"one of the two fives would be six: a single four", "X . X * X . X X", referee::Verdict::Play},
        {"five that is also a double four", R"(
            . . . . . . . .
            . X . . X . . .
            . . X . X . . .
            . . . X X . . .
            . . X X * X X .
            . . . . . . . .)",
         referee::Verdict::Win},
        {"six that is also a double four", R"(
            . . . . . . . .
            . X . . X . . .
            . . X . X . . .
            . . . X X . . .
            . . X X * X X X
            . . . . . . . .)",
         referee::Verdict::Forbidden},
        {"overline in one line with a three in another", R"(
            . . . . . .
            . . X . . .
            . . X . . .
            X X * X X X
            . . . . . .
            . . . . . .)",
         referee::Verdict::Forbidden},
        // The row's three becomes a straight four only through the square right of
        // '*', and black's stone there would make six in its column: a false three
        // beside a real one.
        {"a real three and a false one: its four square is an overline", R"(
            . . . . . X . .
            . . . . X X . .
            . . . . X X . .
            O . X X * . . .
            . . . . . X . .
            . . . . . X . .
            . . . . . . . .)",
         referee::Verdict::Play},
        {"the same with that square making five: two real threes", R"(
            . . . . . X . .
            . . . . X X . .
            . . . . X X . .
            O . X X * . . .
            . . . . . X . .
            . . . . . . . .
            . . . . . . . .)",
         referee::Verdict::Forbidden},
        // The row's four square (right of '*') would be a double three itself: its
        // column three is real, and its anti-diagonal three is real through its far
        // square (the near one would be a double four). So the row's three is false.
        {"the four square is a double three: a false three", R"(
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . X . . X . .
            . . . . X . X . . .
            O . X X * . . . . .
            . . . . . X . . . .
            . . . . . X . . . .
            . . . . . . . . . .)",
         referee::Verdict::Play, 2, 1},
        {"the four square makes a single three: two real threes", R"(
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . . . . . . .
            . . . . X . . . . .
            . . . . X . X . . .
            O . X X * . . . . .
            . . . . . X . . . .
            . . . . . X . . . .
            . . . . . . . . . .)",
         referee::Verdict::Forbidden, 2, 1},
        // Three levels: the far square of the four square's anti-diagonal three is an
        // overline (column 8), so that three is false, the four square has one three
        // only and may be played, and the row's three is real again.
        {"the four square's own three is false: two real threes", R"(
            . . . . . . . . . .
            . . . . . . . . X .
            . . . . . . . . X .
            . . . . . . . . X .
            . . . . . . . . X .
            . . . . . . . . . .
            . . . . X . . X X .
            . . . . X . X . . .
            O . X X * . . . . .
            . . . . . X . . . .
            . . . . . X . . . .
            . . . . . . . . . .)",
         referee::Verdict::Forbidden, 2, 1},
    };
    return cases;
}

} // namespace kelmo::test
