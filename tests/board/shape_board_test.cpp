// ShapeBoard: line classes against the engine's threat tables, shapes of small
// positions, keys, squares in play, the orderings' one-pass square values, and the
// incremental bookkeeping against a plain recomputation along seeded random games
// with undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/shape_board.h"
#include "board/threat_tables.h"
#include "plain_segment.h"
#include "support/board_diagram.h"

namespace kelmo {
namespace {

ShapeBoard boardFrom(std::string_view diagram, int sideToMove, int originX, int originY) {
    std::vector<Stone> stones;
    std::string error;
    EXPECT_TRUE(test::parseProDiagram(diagram, originX, originY, stones, error)) << error;
    ShapeBoard board;
    board.setUp(stones, sideToMove);
    return board;
}

// Every code's class says what the engine's tables say in their own terms:
// moves to five and moves to a winning line (five or two five squares).
TEST(ShapeBoardClasses, AgreeWithThreatTablesOnEveryCode) {
    for (int code = 2; code < LINE_CODE_NB; ++code) {
        const int toFive = movesToFive(code), toWin = movesToWin(code);
        LineClass expected;
        if (toFive == 6)
            expected = LINE_DEAD;
        else if (toFive == 0)
            expected = LINE_FIVE;
        else if (toFive == 1)
            expected = toWin == 0 ? LINE_OPEN_FOUR : LINE_FOUR;
        else if (toFive == 2)
            expected = toWin == 1 ? LINE_THREE : LINE_CLOSED_THREE;
        else if (toFive == 3)
            expected = toWin == 2 ? LINE_OPEN_TWO : LINE_TWO;
        else
            expected = LINE_ONE;
        LineClass actual = classOfCode(code);
        if (actual == LINE_DOUBLE_FOUR)
            actual = LINE_OPEN_FOUR;  // the tables do not tell the two apart
        EXPECT_EQ(actual, expected) << "code " << code;
    }
}

TEST(ShapeBoardClasses, OfSegments) {
    const struct {
        const char* segment;
        LineClass expected;
    } cases[] = {
        {"XXXXX", LINE_FIVE},         {"XXXXXX", LINE_FIVE},        {".XXXX.", LINE_OPEN_FOUR},
        {"X.XXX.X", LINE_DOUBLE_FOUR}, {"XX.XX.XX", LINE_DOUBLE_FOUR}, {".XXXX", LINE_FOUR},
        {"XX.XX", LINE_FOUR},          {"..XXX..", LINE_THREE},       {".X.XX.", LINE_THREE},
        {".XXX.", LINE_CLOSED_THREE},  {"XXX..", LINE_CLOSED_THREE},  {"X.X.X", LINE_CLOSED_THREE},
        {"..XX..", LINE_OPEN_TWO},     {"XX...", LINE_TWO},           {"....X....", LINE_ONE},
        {"XXXX", LINE_DEAD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classOfCode(test::plainCode(c.segment)), c.expected) << c.segment;
}

// Shapes of one square for one player in small positions on an otherwise empty
// board. 'x' is player 1, 'o' player 0.
TEST(ShapeBoardShapes, OfSmallPositions) {
    const struct {
        const char* name;
        const char* diagram;
        int originX, originY;
        int x, y, player;
        Shape expected;
    } cases[] = {
        {"five", "x x x x .", 5, 10, 9, 10, 1, SHAPE_FIVE},
        {"overline counts as five", "x x . x x x", 5, 10, 7, 10, 1, SHAPE_FIVE},
        {"open four", ". x x x . .", 5, 10, 9, 10, 1, SHAPE_OPEN_FOUR},
        {"four blocked at one end", "o x x x . .", 5, 10, 9, 10, 1, SHAPE_FOUR},
        {"two fours in one line", "x . x . x . x", 5, 10, 8, 10, 1, SHAPE_FOUR_FOUR},
        {"fours in two lines", R"(
            . . . . o
            . . . . x
            . . . . x
            o x x x .
            . . . . x
            . . . . .)", 5, 7, 9, 10, 1, SHAPE_FOUR_FOUR},
        {"four and open three", R"(
            . . . . .
            . . . . .
            . . . . .
            o x x x .
            . . . . x
            . . . . x
            . . . . .
            . . . . .)", 5, 7, 9, 10, 1, SHAPE_FOUR_THREE},
        {"double open three", R"(
            . . . . . .
            . . . . . .
            . . . . . .
            . . x x . .
            . . . . x .
            . . . . x .
            . . . . . .
            . . . . . .)", 5, 7, 9, 10, 1, SHAPE_THREE_THREE},
        {"broken three", ". x x . . .", 5, 10, 9, 10, 1, SHAPE_THREE},
        {"three blocked at one end is not open", "o x x . . .", 5, 10, 8, 10, 1, SHAPE_CLOSED_THREE},
        {"three walled in five cells is not open", ". x x . . o", 0, 10, 3, 10, 1, SHAPE_CLOSED_THREE},
        {"three against the edge is not open", "x x . . .", 0, 10, 2, 10, 1, SHAPE_CLOSED_THREE},
        {"one cell before the edge keeps a three open", ". x x . . .", 0, 10, 3, 10, 1, SHAPE_THREE},
        {"four against the far edge", ". x x x .", 15, 10, 19, 10, 1, SHAPE_FOUR},
        {"diagonal open four", R"(
            x . . .
            . x . .
            . . x .
            . . . .
            . . . . .)", 6, 6, 9, 9, 1, SHAPE_OPEN_FOUR},
        {"anti-diagonal open four", R"(
            . . . x
            . . x .
            . x . .
            . . . .
            . . . . .)", 7, 6, 7, 9, 1, SHAPE_OPEN_FOUR},
        {"player 0's open four", ". o o o . .", 5, 10, 9, 10, 0, SHAPE_OPEN_FOUR},
        {"the other player's stones give nothing", ". o o o . .", 5, 10, 9, 10, 1, SHAPE_NONE},
        {"walled in: no five fits", "o x x . o", 5, 10, 8, 10, 1, SHAPE_NONE},
        {"open two", ". . x . . .", 5, 10, 8, 10, 1, SHAPE_OPEN_TWO},
        {"two open twos", R"(
            . . . . . .
            . . . . . .
            . . . . . .
            . . . x . .
            . . . . . .
            . . . . x .
            . . . . . .)", 5, 7, 9, 10, 1, SHAPE_TWO_TWO},
    };
    for (const auto& c : cases) {
        const ShapeBoard board = boardFrom(c.diagram, 0, c.originX, c.originY);
        EXPECT_EQ(board.shape(proSquareOf(c.x, c.y), c.player), c.expected) << c.name;
        EXPECT_EQ(board.checkConsistency(), nullptr) << c.name;
    }
}

TEST(ShapeBoardShapes, ListsHoldTheSquaresOfEachShape) {
    // An open three of x: four squares make a four of it, two of them an open four.
    const ShapeBoard board = boardFrom(". . x x x . .", 0, 5, 10);
    EXPECT_EQ(board.count(1, SHAPE_OPEN_FOUR), 2);
    EXPECT_EQ(board.count(1, SHAPE_FOUR), 2);
    EXPECT_EQ(board.countAtLeast(1, SHAPE_FOUR), 4);
    EXPECT_EQ(board.countAtLeast(0, SHAPE_FOUR), 0);
    std::vector<int> open(board.squares(1, SHAPE_OPEN_FOUR).begin(), board.squares(1, SHAPE_OPEN_FOUR).end());
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<int>{proSquareOf(6, 10), proSquareOf(10, 10)}));
}

TEST(ShapeBoardKeys, FollowStonesAndSideNotOrder) {
    ShapeBoard a, b;
    for (int s : {proSquareOf(10, 10), proSquareOf(11, 10), proSquareOf(10, 11), proSquareOf(10, 9)})
        a.play(s);
    for (int s : {proSquareOf(10, 11), proSquareOf(10, 9), proSquareOf(10, 10), proSquareOf(11, 10)})
        b.play(s);
    EXPECT_EQ(a.key(), b.key());
    const std::uint64_t before = a.key();
    a.playNull();
    EXPECT_NE(a.key(), before);
    EXPECT_EQ(a.sideToMove(), 1);
    a.undo();
    EXPECT_EQ(a.key(), before);
    while (a.historyLength())
        a.undo();
    EXPECT_EQ(a.key(), 0u);
    EXPECT_EQ(a.stoneCount(), 0);

    // The same stones set up with player 1 to move key like the played board after a null move.
    const Stone stones[] = {{proSquareOf(10, 10), 0}, {proSquareOf(10, 11), 0}, {proSquareOf(11, 10), 1}, {proSquareOf(10, 9), 1}};
    ShapeBoard c;
    c.setUp(stones, 1);
    b.playNull();
    EXPECT_EQ(c.key(), b.key());
}

TEST(ShapeBoardSetUp, ASquareNamedTwiceKeepsTheLaterStone) {
    const Stone stones[] = {{proSquareOf(10, 10), 0}, {proSquareOf(11, 10), 1}, {proSquareOf(10, 10), 1}};
    ShapeBoard board;
    board.setUp(stones, 0);
    EXPECT_EQ(board.owner(proSquareOf(10, 10)), 1);
    EXPECT_EQ(board.stoneCount(), 2);
    EXPECT_EQ(board.checkConsistency(), nullptr);
}

TEST(ShapeBoardInPlay, SquaresWithinTwoAlongTheLines) {
    ShapeBoard board;
    EXPECT_EQ(board.inPlayCount(), 0);
    board.play(proSquareOf(10, 10));
    EXPECT_EQ(board.inPlayCount(), 16);
    EXPECT_TRUE(board.isInPlay(proSquareOf(12, 12)));
    EXPECT_FALSE(board.isInPlay(proSquareOf(11, 12)));  // a knight's move away
    board.undo();
    board.play(0);  // a corner: three directions, two cells each
    EXPECT_EQ(board.inPlayCount(), 6);
    EXPECT_EQ(board.checkConsistency(), nullptr);
}

// Seeded random games: after every play, undo and null move everything kept
// incrementally equals the plain recomputation. Moves favour the squares in
// play so that lines fill up, with some anywhere so that the edges see stones.
// Smaller boards too: their wall must read as the edge in every line.
TEST(ShapeBoardIncremental, MatchesPlainRecomputationAlongRandomGames) {
    struct Run {
        int size;
        unsigned seeds;
    };
    for (const Run run : {Run{20, 12}, Run{15, 6}, Run{10, 4}, Run{19, 3}, Run{12, 3}, Run{22, 6}, Run{21, 4}})
    for (unsigned seed = 1; seed <= run.seeds; ++seed) {
        std::mt19937 rng(seed);
        ShapeBoard board;
        board.resize(run.size);
        // Values per class key for the pattern sums to follow (none on odd seeds: the board's default).
        std::vector<PatternValue> values(CLASS_KEY_NB, PatternValue{0, 0});
        for (int key = 1; key < CLASS_KEY_NB; ++key)
            values[key] = {static_cast<std::int16_t>(rng() % 201 - 100), static_cast<std::int16_t>(rng() % 201 - 100)};
        if (seed % 2 == 0)
            board.setPatternValues(values.data());
        std::vector<std::uint64_t> keys;
        int steps = 0;
        while (steps < 220 && board.stoneCount() < run.size * run.size * 3 / 4) {
            ++steps;
            const unsigned roll = rng() % 10;
            if (roll == 0 && board.historyLength() > 0) {
                board.undo();
                keys.pop_back();
                ASSERT_EQ(board.key(), keys.empty() ? 0u : keys.back()) << "seed " << seed;
            } else if (roll == 1 && board.historyLength() + 1 < ShapeBoard::MAX_HISTORY) {
                board.playNull();
                keys.push_back(board.key());
            } else {
                int square;
                if (board.inPlayCount() > 0 && roll < 8)
                    square = board.inPlay()[rng() % board.inPlayCount()];
                else
                    do
                        square = static_cast<int>(rng() % PRO_SQUARE_NB);
                    while (!board.isEmpty(square));
                board.play(square);
                keys.push_back(board.key());
            }
            const char* fault = board.checkConsistency();
            ASSERT_EQ(fault, nullptr) << fault << " (size " << run.size << ", seed " << seed << ", step " << steps << ")";
        }
        while (board.historyLength() > 0) {
            board.undo();
            ASSERT_EQ(board.checkConsistency(), nullptr) << "seed " << seed;
        }
        EXPECT_EQ(board.key(), 0u);
    }
}

// An empty 15 x 15 board under the rule, black the first player.
std::unique_ptr<ShapeBoard> smallBoard(Rule rule) {
    auto board = std::make_unique<ShapeBoard>();
    board->resize(15);
    board->setRule(rule, 0);
    return board;
}

// A stone of the side to move on an empty square the generator picks.
void playRandomStone(ShapeBoard& board, std::mt19937& rng) {
    int square;
    do
        square = static_cast<int>(rng() % PRO_SQUARE_NB);
    while (!board.isEmpty(square));
    board.play(square);
}

// A stone's effect on a square's shape, read without playing it, is what
// playing it gives: for every pair of empty squares and both players' stones,
// under each rule, in crowded positions of random games (where renju's black
// shapes can grow when a stone takes one of two fours away).
TEST(ShapeBoardShapeWith, IsWhatPlayingTheStoneGivesUnderEveryRule) {
    for (const Rule rule : {Rule::FREESTYLE, Rule::STANDARD, Rule::RENJU, Rule::CARO})
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed);
            auto board = smallBoard(rule);
            for (int stones = 0; stones < 70; ++stones)
                playRandomStone(*board, rng);
            int checked = 0;
            for (int stone = 0; stone < PRO_SQUARE_NB; ++stone) {
                if (!board->isEmpty(stone) || rng() % 4 != 0)
                    continue;
                for (int stonePlayer = 0; stonePlayer < PLAYER_NB; ++stonePlayer) {
                    Shape predicted[PRO_SQUARE_NB][PLAYER_NB];
                    for (int s = 0; s < PRO_SQUARE_NB; ++s)
                        for (int p = 0; p < PLAYER_NB; ++p)
                            if (board->isEmpty(s) && s != stone)
                                predicted[s][p] = board->shapeWith(s, p, stone, stonePlayer);
                    const bool pass = board->sideToMove() != stonePlayer;
                    if (pass)
                        board->playNull();
                    board->play(stone);
                    for (int s = 0; s < PRO_SQUARE_NB; ++s)
                        for (int p = 0; p < PLAYER_NB; ++p)
                            if (board->isEmpty(s)) {
                                ASSERT_EQ(predicted[s][p], board->shape(s, p))
                                    << "rule " << static_cast<int>(rule) << " seed " << seed << " square " << s
                                    << " player " << p << " stone " << stone << " of " << stonePlayer;
                                ++checked;
                            }
                    board->undo();
                    if (pass)
                        board->undo();
                }
            }
            EXPECT_GT(checked, 10000);
        }
}

// The orderings' one-pass value of a square is the two players' values weighed 2 to 1, on every square
// (stones and walls 0) of positions with lines of every class, both players' turns, under every rule.
TEST(ShapeBoardValues, PairValueIsTwiceThePlayersValuePlusTheOpponents) {
    for (const Rule rule : {Rule::FREESTYLE, Rule::STANDARD, Rule::RENJU, Rule::CARO})
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed);
            auto board = smallBoard(rule);
            int fours = 0;
            for (int stones = 0; stones < 90; ++stones) {
                for (int s = 0; s < PRO_SQUARE_NB; ++s)
                    for (int p = 0; p < PLAYER_NB; ++p) {
                        ASSERT_EQ(board->pairValue(s, p), 2 * board->squareValue(s, p) + board->squareValue(s, 1 - p))
                            << "rule " << static_cast<int>(rule) << " seed " << seed << " square " << s;
                        fours += board->isEmpty(s) && isFourShape(board->shape(s, p));
                    }
                playRandomStone(*board, rng);
            }
            EXPECT_GT(fours, 0) << "no four anywhere: the strong classes went unchecked";
        }
}

// A pattern is the class key's four classes without their order: every key
// of the same classes in another order has the pattern, and the 495 multisets
// of nine reduced classes are told apart.
TEST(ShapeBoardPatterns, AreTheClassesWithoutTheirDirections) {
    std::vector<int> seen(PATTERN_NB, 0);
    for (int key = 0; key < CLASS_KEY_NB; ++key) {
        const int pattern = patternOfKey(key);
        ASSERT_GE(pattern, 0);
        ASSERT_LT(pattern, PATTERN_NB);
        ++seen[pattern];
        const int d[4] = {key / 729, key / 81 % 9, key / 9 % 9, key % 9};
        EXPECT_EQ(patternOfKey(d[3] * 729 + d[1] * 81 + d[2] * 9 + d[0]), pattern) << key;
        EXPECT_EQ(patternOfKey(d[1] * 729 + d[2] * 81 + d[3] * 9 + d[0]), pattern) << key;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
    EXPECT_EQ(seen[0], 1);  // only the key of no line at all
}

// The pattern score takes the side to move's squares at their `own` values and
// the opponent's at their `opponent` values, and follows the side: a pass
// swaps who is who.
TEST(ShapeBoardPatterns, ScoreWeighsEachSideByItsRole) {
    std::vector<PatternValue> values(CLASS_KEY_NB, PatternValue{1, 100});
    values[0] = {0, 0};
    const ShapeBoard fixture = boardFrom(R"(
        . . . . . .
        . x x . . .
        . . . . o .
        . . . . . .)", 0, 8, 8);
    auto board = std::make_unique<ShapeBoard>(fixture);
    board->setPatternValues(values.data());
    int squares[PLAYER_NB] = {};
    for (int s = 0; s < PRO_SQUARE_NB; ++s)
        for (int p = 0; p < PLAYER_NB; ++p)
            squares[p] += board->isEmpty(s) && board->classKey(s, p) != 0;
    ASSERT_GT(squares[0], 0);
    ASSERT_GT(squares[1], 0);
    EXPECT_EQ(board->patternScore(), squares[0] + 100 * squares[1]);
    board->playNull();
    EXPECT_EQ(board->patternScore(), squares[1] + 100 * squares[0]);
    board->undo();
    board->setPatternValues(nullptr);
    EXPECT_EQ(board->patternScore(), 0);
}

// A search that pauses the sums (the threat searches) and takes back all it
// played leaves them as the position's own, and once the pause ends they follow
// the stones again: checked against a board set up afresh with the same values.
TEST(ShapeBoardPatterns, SumsPausedForASearchComeBackWithItsPosition) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        std::vector<PatternValue> values(CLASS_KEY_NB, PatternValue{0, 0});
        for (int key = 1; key < CLASS_KEY_NB; ++key)
            values[key] = {static_cast<std::int16_t>(rng() % 201 - 100), static_cast<std::int16_t>(rng() % 201 - 100)};
        auto board = std::make_unique<ShapeBoard>();
        board->setPatternValues(values.data());
        std::vector<Stone> stones;
        auto playSomewhere = [&](ShapeBoard& b) {
            const int square = b.inPlayCount() > 0 ? b.inPlay()[rng() % b.inPlayCount()] : b.centre();
            b.play(square);
            return square;
        };
        auto freshScore = [&] {
            auto fresh = std::make_unique<ShapeBoard>();
            fresh->setUp(stones, board->sideToMove());
            fresh->setPatternValues(values.data());
            return fresh->patternScore();
        };
        for (int i = 0; i < 12; ++i) {
            const int player = board->sideToMove();
            stones.push_back(Stone{playSomewhere(*board), player});
        }
        const int before = board->patternScore();
        ASSERT_EQ(before, freshScore()) << "seed " << seed;
        {
            const ShapeBoard::SumsPaused paused(*board);
            const int start = board->historyLength();
            for (int step = 0; step < 40; ++step) {
                if (rng() % 3 == 0 && board->historyLength() > start)
                    board->undo();
                else if (rng() % 5 == 0)
                    board->playNull();
                else
                    playSomewhere(*board);
            }
            while (board->historyLength() > start)
                board->undo();
        }
        EXPECT_EQ(board->patternScore(), before) << "seed " << seed;
        ASSERT_EQ(board->checkConsistency(), nullptr) << "seed " << seed;
        for (int i = 0; i < 6; ++i) {
            const int player = board->sideToMove();
            stones.push_back(Stone{playSomewhere(*board), player});
            ASSERT_EQ(board->checkConsistency(), nullptr) << "seed " << seed << ", stone " << i;
            EXPECT_EQ(board->patternScore(), freshScore()) << "seed " << seed << ", stone " << i;
        }
    }
}

// The edge of a smaller board blocks like the edge of the grid: four stones
// against it make a four, where on the whole grid the same stones make an open
// four; no square past it is ever in play or listed.
TEST(ShapeBoardSize, TheWallOfASmallerBoardIsItsEdge) {
    const std::vector<Stone> stones = {{proSquareOf(12, 7), 1}, {proSquareOf(13, 7), 1}, {proSquareOf(14, 7), 1},
                                       {proSquareOf(3, 3), 0},  {proSquareOf(4, 4), 0}};
    struct Case {
        int size;
        Shape atEleven;  // player 1's shape on (11, 7)
        int centre;
    };
    for (const Case c : {Case{20, SHAPE_OPEN_FOUR, proSquareOf(10, 10)}, Case{15, SHAPE_FOUR, proSquareOf(7, 7)}}) {
        ShapeBoard board;
        board.resize(c.size);
        board.setUp(stones, 0);
        EXPECT_EQ(board.shape(proSquareOf(11, 7), 1), c.atEleven) << "size " << c.size;
        EXPECT_EQ(board.centre(), c.centre);
        for (std::int16_t s : board.inPlay())
            EXPECT_TRUE(board.onBoard(proColumnOf(s), proRowOf(s))) << "size " << c.size << " square " << s;
        EXPECT_EQ(board.checkConsistency(), nullptr);
    }
    // A stone set up past the board is left out, and the wall is no empty square.
    ShapeBoard board;
    board.resize(15);
    const std::vector<Stone> outside = {{proSquareOf(15, 2), 1}, {proSquareOf(2, 2), 0}};
    board.setUp(outside, 1);
    EXPECT_EQ(board.stoneCount(), 1);
    EXPECT_FALSE(board.isEmpty(proSquareOf(15, 2)));
    EXPECT_EQ(board.owner(proSquareOf(19, 19)), ShapeBoard::WALL);
    EXPECT_EQ(board.checkConsistency(), nullptr);
}

} // namespace
} // namespace kelmo
