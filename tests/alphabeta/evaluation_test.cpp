// The static evaluation, with the learned pattern values and without: blind to the board's orientation,
// ranking the side to move's threats above the same threats of the opponent, and within its limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "alphabeta/evaluation.h"
#include "alphabeta/pattern_values.h"
#include "board/shape_board.h"
#include "support/board_diagram.h"

namespace kelmo {
namespace {

// The board these tests play on: a new board's 20 x 20.
constexpr int SIZE = 20;

// The eight symmetries of the square board.
int transform(int square, int symmetry) {
    int x = proColumnOf(square), y = proRowOf(square);
    if (symmetry & 1)
        x = SIZE - 1 - x;
    if (symmetry & 2)
        y = SIZE - 1 - y;
    if (symmetry & 4)
        std::swap(x, y);
    return proSquareOf(x, y);
}

std::vector<Stone> diagramStones(const char* diagram, int originX, int originY) {
    std::vector<Stone> stones;
    std::string error;
    EXPECT_TRUE(test::parseProDiagram(diagram, originX, originY, stones, error)) << error;
    return stones;
}

// Middle-game positions with threes, fours and broken shapes near an edge, where an orientation fault in the
// line classes or the counts would show.
const char* const POSITIONS[] = {
    R"(
        . . . . . . . .
        . o x x . x . .
        . . o o x . . .
        . . x o o . . .
        . o . x o . . .
        . . . . x o . .
        . . . . . . . .
    )",
    R"(
        x o . . . . .
        o x x x . o .
        . o . o x . .
        . . o . . x .
        . x . . o . .
    )",
};

// The evaluation with the learned values and tempo (learned.patterns 1), and the shapes alone.
struct Flavour {
    const char* what;
    const PatternValue* values;
    int tempo;
};
const PatternValueTable LEARNED = learnedPatternValues();
const Flavour FLAVOURS[] = {{"shapes alone", nullptr, 0}, {"learned", LEARNED.data(), LEARNED_TEMPO}};

int evaluateAs(ShapeBoard& board, const Flavour& flavour) {
    board.setPatternValues(flavour.values);
    return evaluate(board, EVAL_WEIGHTS, flavour.tempo);
}

TEST(Evaluation, TheSameUnderEveryRotationAndMirror) {
    for (const Flavour& flavour : FLAVOURS)
        for (const char* diagram : POSITIONS)
            for (int originX : {0, 6})
                for (int side = 0; side < 2; ++side) {
                    const std::vector<Stone> stones = diagramStones(diagram, originX, 1);
                    ShapeBoard board;
                    board.setUp(stones, side);
                    const int reference = evaluateAs(board, flavour);
                    for (int symmetry = 1; symmetry < 8; ++symmetry) {
                        std::vector<Stone> turned = stones;
                        for (Stone& s : turned)
                            s.square = transform(s.square, symmetry);
                        ShapeBoard other;
                        other.setUp(turned, side);
                        EXPECT_EQ(evaluateAs(other, flavour), reference) << flavour.what << ", symmetry "
                            << symmetry << ", side " << side << ", origin " << originX;
                    }
                }
}

TEST(Evaluation, AThreatCountsMoreForTheSideThatMovesNext) {
    // Player 1 has an open three, player 0 an open three of the same make elsewhere: the side to move
    // can make its open four first, so each side, to move, sees the position in its favour.
    const std::vector<Stone> stones = diagramStones(R"(
        . . . . . . . . . .
        . x x x . . o o o .
        . . . . . . . . . .
    )", 4, 8);
    ShapeBoard board;
    for (const Flavour& flavour : FLAVOURS)
        for (int side = 0; side < 2; ++side) {
            board.setUp(stones, side);
            EXPECT_GT(evaluateAs(board, flavour), 0) << flavour.what << ", side " << side;
        }
}

TEST(Evaluation, StaysWithinItsLimitFarBelowMateScores) {
    // Many open threes of one player: the sum is capped, so no evaluation is ever taken for a mate.
    std::vector<Stone> stones;
    for (int row = 1; row < SIZE; row += 2)
        for (int x : {2, 3, 4, 12, 13, 14})
            stones.push_back({proSquareOf(x, row), 1});
    ShapeBoard board;
    for (const Flavour& flavour : FLAVOURS) {
        board.setUp(stones, 1);
        EXPECT_LE(evaluateAs(board, flavour), EVAL_LIMIT) << flavour.what;
        EXPECT_FALSE(isMateScore(evaluateAs(board, flavour))) << flavour.what;
        board.setUp(stones, 0);
        EXPECT_GE(evaluateAs(board, flavour), -EVAL_LIMIT) << flavour.what;
        EXPECT_FALSE(isMateScore(evaluateAs(board, flavour))) << flavour.what;
    }
}

// The learned values at a share of their fitted size: the fit itself at 100, nothing at 0 (the shapes alone
// on every position), and at a large share each value held at the edge of its range on its own side of 0
// rather than wrapped to the other.
TEST(LearnedValues, TakeTheirShareOfTheFitWithoutWrapping) {
    const PatternValueTable full = learnedPatternValues(100);
    const PatternValueTable none = learnedPatternValues(0);
    const PatternValueTable huge = learnedPatternValues(1000000);
    int saturated = 0;
    for (int key = 1; key < CLASS_KEY_NB; ++key) {
        const int pattern = patternOfKey(key);
        ASSERT_EQ(full[key].own, LEARNED_OWN[pattern]) << "key " << key;
        ASSERT_EQ(full[key].opponent, LEARNED_OPPONENT[pattern]) << "key " << key;
        ASSERT_EQ(none[key].own, 0) << "key " << key;
        ASSERT_EQ(none[key].opponent, 0) << "key " << key;
        for (auto [fitted, big] : {std::pair{full[key].own, huge[key].own},
                                   std::pair{full[key].opponent, huge[key].opponent}}) {
            if (fitted >= 4 || fitted <= -4) {
                ASSERT_EQ(big, fitted > 0 ? INT16_MAX : INT16_MIN) << "key " << key << ", fitted " << fitted;
                ++saturated;
            }
        }
    }
    EXPECT_GT(saturated, 0);

    const Flavour shapes{"shapes alone", nullptr, 0};
    const Flavour scaledToNothing{"learned at 0 %", none.data(), 0};
    for (const char* diagram : POSITIONS)
        for (int side = 0; side < 2; ++side) {
            ShapeBoard board;
            board.setUp(diagramStones(diagram, 3, 1), side);
            const int alone = evaluateAs(board, shapes);
            EXPECT_EQ(evaluateAs(board, scaledToNothing), alone) << "side " << side;
        }
}

} // namespace
} // namespace kelmo
