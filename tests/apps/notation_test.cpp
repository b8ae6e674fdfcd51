// The grid's "x,y" notation both ways, as the bench tools write BOARD and TURN
// lines and read replies and move lists: every square reads back as itself, the
// column comes first, and text that is not exactly a square on the grid, or a
// list naming a square twice, is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "referee.h"

namespace kelmo {
namespace {

TEST(Notation, EverySquareReadsBackAsItselfColumnFirst) {
    EXPECT_EQ(referee::squareText(19), "19,0");
    EXPECT_EQ(referee::squareText(19 * referee::GRID), "0,19");
    EXPECT_EQ(referee::squareText(7 * referee::GRID + 12), "12,7");
    for (int square = 0; square < referee::GRID * referee::GRID; ++square) {
        int back = -1;
        ASSERT_TRUE(referee::parseMoveSquare(referee::squareText(square), back)) << square;
        EXPECT_EQ(back, square);
    }
}

TEST(Notation, TextThatIsNotExactlyASquareIsRefused) {
    const char* const refused[] = {"", "3", "3,", "22,0", "0,22", "-1,4", "4,-1", "3,4,1", "3,4 ", "3;4", "x,y"};
    int square = -1;
    for (const char* text : refused)
        EXPECT_FALSE(referee::parseMoveSquare(text, square)) << '"' << text << '"';
}

TEST(Notation, AMoveListReadsInOrderAndNamesEachSquareOnce) {
    std::vector<int> moves = {7};
    ASSERT_TRUE(referee::parseMoveList("  10,10\t11,9 0,19 21,20 ", moves));
    EXPECT_EQ(moves, (std::vector<int>{10 * referee::GRID + 10, 9 * referee::GRID + 11, 19 * referee::GRID,
                                       20 * referee::GRID + 21}));
    ASSERT_TRUE(referee::parseMoveList("", moves));
    EXPECT_TRUE(moves.empty());
    const char* const refused[] = {"10,10 11,9 10,10", "10,10 11,9,", "10,10 | best 3,3", "10,10 22,1"};
    for (const char* text : refused)
        EXPECT_FALSE(referee::parseMoveList(text, moves)) << '"' << text << '"';
}

} // namespace
} // namespace kelmo
