// The openings files' reader: lines of offsets around the centre read as squares
// in move order, the layouts managers write all accepted, and every line that
// would set a game up from a position nobody chose refused with its number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "openings.h"
#include "support/temp_dir.h"

namespace kelmo {
namespace {

constexpr int at(int x, int y) { return y * referee::GRID + x; }

TEST(Openings, OffsetsAroundTheCentreAreReadInMoveOrderInEveryLayout) {
    const std::vector<int> expected = {at(9, 13), at(7, 8), at(13, 7)};
    const char* const layouts[] = {
        "-1,3, -3,-2, 3,-3",      // commas between the pairs, as the shared files have them
        "-1,3 -3,-2 3,-3",        // blanks between the pairs
        "  -1,3,-3,-2,3,-3\t",    // commas only, blanks round the line
        "-1,3, -3,-2, 3,-3\r",    // a Windows line end
    };
    for (const char* line : layouts) {
        std::vector<int> squares;
        EXPECT_TRUE(openings::parseLine(line, squares)) << '"' << line << '"';
        EXPECT_EQ(squares, expected) << '"' << line << '"';
    }
    std::vector<int> corners;
    ASSERT_TRUE(openings::parseLine("-10,-10 9,9", corners));
    EXPECT_EQ(corners, (std::vector<int>{at(0, 0), at(19, 19)}));
}

TEST(Openings, LinesThatAreNotOpeningsAreRefused) {
    const char* const refused[] = {
        "",             // nothing
        "1,2, 3",       // a stone without its row
        "1,2, 3,x",     // not a number
        "1,2, 3,4x",    // trailing text on a number
        "1.5,2",        // not a whole number
        "10,0",         // past the right edge (x 20): wrapping would put it on the next row
        "0,-11",        // above the top edge
        "1,1 0,0 1,1",  // the same square twice
    };
    for (const char* line : refused) {
        std::vector<int> squares = {1};
        EXPECT_FALSE(openings::parseLine(line, squares)) << '"' << line << '"';
    }
}

TEST(Openings, AFileIsReadPastBlanksAndCommentsAndABadLineIsNamed) {
    test::TempDir dir;
    const std::string path = dir.file("openings.txt");
    test::writeFile(path, "# balanced\r\n0,0, 1,1\r\n\r\n   \n  # two stones\n-1,0 0,-1 1,0\n");
    std::vector<std::vector<int>> read;
    std::string error;
    ASSERT_TRUE(openings::readFile(path, read, error)) << error;
    EXPECT_EQ(read, (std::vector<std::vector<int>>{{at(10, 10), at(11, 11)}, {at(9, 10), at(10, 9), at(11, 10)}}));

    test::writeFile(path, "0,0, 1,1\n\n0,0, 1\n2,2\n");
    EXPECT_FALSE(openings::readFile(path, read, error));
    EXPECT_EQ(error, path + ":3: not an opening: 0,0, 1");

    EXPECT_FALSE(openings::readFile(dir.file("missing.txt"), read, error));
    EXPECT_EQ(error, "cannot read " + dir.file("missing.txt"));
}

} // namespace
} // namespace kelmo
