// The grid's "x,y" notation both ways, as the bench tools write BOARD and TURN
// lines and read replies: every square reads back as itself, the column comes
// first, and text that is not exactly a square on the grid is refused.
#include <gtest/gtest.h>

#include <string>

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
    const char* const refused[] = {"", "3", "3,", "20,0", "0,20", "-1,4", "4,-1", "3,4,1", "3,4 ", "3;4", "x,y"};
    int square = -1;
    for (const char* text : refused)
        EXPECT_FALSE(referee::parseMoveSquare(text, square)) << '"' << text << '"';
}

} // namespace
} // namespace kelmo
