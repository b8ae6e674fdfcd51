// The game records kelmo-match writes and kelmo-pro-bench --fit reads: a
// written line reads back as its stones, lines that are not games are refused,
// and a file is read past blanks, comments and Windows line ends with the lines
// that are not games counted rather than fatal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_records.h"
#include "support/temp_dir.h"

namespace kelmo {
namespace {

constexpr int at(int x, int y) { return y * referee::GRID + x; }

TEST(GameRecords, AWrittenLineReadsBackAsItsStones) {
    const std::vector<int> stones = {at(10, 10), at(0, 0), at(19, 0), at(0, 19), at(11, 10)};
    const std::string line = records::format(3, 2, 'B', "A wins", stones);
    EXPECT_EQ(line, "game 3 opening 2 first B: A wins | 10,10 0,0 19,0 0,19 11,10");
    std::vector<int> read;
    ASSERT_TRUE(records::parse(line, read));
    EXPECT_EQ(read, stones);
}

TEST(GameRecords, LinesThatAreNotGamesAreRefused) {
    const char* const refused[] = {
        "",
        "game 1 opening 1 first A: A wins |",          // no stones
        "game 1 opening 1 first A: A wins | 3,3 3,3",  // a square twice
        "game 1 opening 1 first A: A wins | 3,3 22,1", // off the grid
        "game 1 opening 1 first A: A wins | 3,3 4",    // not a square
        "game 1 opening 1 first A: A wins 3,3 4,4",    // no bar before the stones
        "A scored 50.0 of 100 | 3,3",                  // not a game line
    };
    std::vector<int> moves;
    for (const char* line : refused)
        EXPECT_FALSE(records::parse(line, moves)) << line;
}

TEST(GameRecords, AFileIsReadPastBlanksAndCommentsAndLinesThatAreNotGamesAreCounted) {
    test::TempDir dir;
    const std::string path = dir.file("games.txt");
    test::writeFile(path, "# two brains at 1 s\r\n"
                          "game 1 opening 1 first A: A wins | 10,10 11,11\r\n"
                          "\r\n"
                          "A scored 1.0 of 1\n"
                          "game 2 opening 1 first B: B wins | 10,10 11,11 12,12\n"
                          "game 3 opening 2 first A: draw | 10,10 11,");
    std::vector<std::vector<int>> games;
    int refused = -1;
    std::string error;
    ASSERT_TRUE(records::readFile(path, games, refused, error)) << error;
    EXPECT_EQ(games, (std::vector<std::vector<int>>{{at(10, 10), at(11, 11)}, {at(10, 10), at(11, 11), at(12, 12)}}));
    EXPECT_EQ(refused, 2);  // the score line and the game cut off mid-square

    EXPECT_FALSE(records::readFile(dir.file("missing.txt"), games, refused, error));
    EXPECT_EQ(error, "cannot read " + dir.file("missing.txt"));
}

} // namespace
} // namespace kelmo
